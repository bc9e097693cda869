// Started by the catalog test through a symbolic link: finds its catalog
// directory the way the program does, opens the real catalog there and shows
// the text of a failing file operation.
#include <cstdio>

#include "neb-exception.h"
#include "neb-file.h"
#include "neb-nlswrapper.h"
#include "neb-stacktracemark.h"
#include "neb-system.h"

int main(int argc, char** argv) {
    NEB_StackTraceMark::init();
    NEB_System::setArgs(argc, argv);
    try {
        NEB_CString path = NEB_System::getExecutableDir();
        path += "/";
        path += NEB_System::basename(NEB_CString(NEB_System::getArg(0)), NEB_CString());
        NEB_CString catalogDir = NEB_System::dirname(NEB_File::getRealPath(path, false));
        std::printf("dir=%s\n", catalogDir.data());
        NEB_NlsWrapper_init("qbxzev.cat", catalogDir.data(), false, nullptr);
        NEB_File::getRealPath(NEB_CString(argc > 1 ? argv[1] : "/nonexistent/x"), false);
        std::printf("no failure\n");
    } catch (const NEB_Exception& e) {
        std::printf("message=%s\n", e.getMessage().toCString().data());
    }
    return 0;
}
