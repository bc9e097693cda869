// Path texts. The textual normalisation gives the same text in both widths,
// changes nothing the second time, keeps a relative path relative, drops "."
// components and keeps ".." only in front of a relative path. The file-system
// normalisation keeps a relative path relative too.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz-check.h"
#include "vmor/library/base/neb-file.h"
#include "vmor/library/base/neb-system.h"

namespace {

std::string text(const NEB_CString& s) {
    return std::string(s.data(), s.length());
}

std::string narrowed(const NEB_WString& s) {
    return text(s.toCString());
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024)
        return 0;
    std::string path(reinterpret_cast<const char*>(data), size);
    path.resize(std::strlen(path.c_str())); // the path as a C text

    const std::string normal = text(NEB_System::normalizePath(NEB_CString(path.c_str())));
    FUZZ_CHECK(narrowed(NEB_System::normalizePath(NEB_WString(path.c_str()))) == normal);
    FUZZ_CHECK(text(NEB_System::normalizePath(NEB_CString(normal.c_str()))) == normal);
    const bool absolute = !path.empty() && path[0] == '/';
    FUZZ_CHECK(normal.empty() || (normal[0] == '/') == absolute);
    if (!normal.empty() && normal != "/") {
        bool leading = !absolute;
        for (const std::string& part : components(absolute ? normal.substr(1) : normal)) {
            FUZZ_CHECK(!part.empty() && part != ".");
            if (part != "..")
                leading = false;
            FUZZ_CHECK(part != ".." || leading);
        }
    }

    const std::string checked = text(NEB_File::normalizePath(NEB_CString(path.c_str())));
    if (!absolute)
        FUZZ_CHECK(checked.empty() || checked[0] != '/');

    NEB_System::dirname(NEB_CString(path.c_str()));
    NEB_System::basename(NEB_CString(path.c_str()), NEB_CString(".x"));
    return 0;
}
