#include "browser/app.h"

#ifdef DORVAN_WITH_NEB_BASE
#include <iostream>

#include "neb-exithook.h"

static NEB_ExitHook mainExitHook;
#endif

int main(int argc, char** argv) {
    return dorvanMain(argc, argv);
}
