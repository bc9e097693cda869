/*
 * Clone and raise copy the whole NEB_MsgCatException, so both keep the derived type behind
 * NEB_Exception.
 */
#include "neb-msgcatexception.h"

#include "neb-exithook.h"

static NEB_ExitHook sExitHook;

NEB_MsgCatException::~NEB_MsgCatException() {}

NEB_MsgCatException* NEB_MsgCatException::clone() const {
    return new NEB_MsgCatException(*this);
}

void NEB_MsgCatException::raise() const {
    throw NEB_MsgCatException(*this);
}
