// One BACKINT listing line of exactly the bytes given, as BID line and as
// file line: a read past those bytes is found by the address sanitizer.
#include <cstdint>
#include <cstring>

#include "browser/bidlist.h"
#include "browser/rnv_int.h"
#include "tests/fuzz/fuzz-check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* line = reinterpret_cast<const char*>(data);
    for (bool first : {false, true}) {
        BIDNode* node = nullptr;
        RnvLine status = parseBIDLine(line, size, &node, first);
        FUZZ_CHECK((status == RNV_LINE_TAKEN) == (node != nullptr));
        if (node) {
            FUZZ_CHECK(std::strlen(node->bid) <= BID_TEXT_MAX);
            FUZZ_CHECK(node->level >= -1 && node->level <= 1);
        }
        freeBIDList(node);
    }
    FileNode* file = nullptr;
    RnvLine status = parseFileLine(line, size, "QASBKPA0MITVFG1S", &file);
    FUZZ_CHECK((status == RNV_LINE_TAKEN) == (file != nullptr));
    freeFileList(file);
    return 0;
}
