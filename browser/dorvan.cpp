/*
 * Entry point: passes the arguments to dorvanMain and returns its result.
 */
#include "browser/app.h"

#include <iostream>

#include "neb-exithook.h"

static NEB_ExitHook mainExitHook;

int main(int argc, char** argv) {
    return dorvanMain(argc, argv);
}
