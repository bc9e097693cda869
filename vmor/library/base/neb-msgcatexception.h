// A message-catalog problem of the message wrapper: the repository could not
// be opened, or a message was asked for before the wrapper was opened.
#ifndef NEB_MSGCATEXCEPTION_H
#define NEB_MSGCATEXCEPTION_H

#include "neb-exception.h"

class NEB_MsgCatException : public NEB_Exception {
public:
    explicit NEB_MsgCatException(const NEB_MsgString& msg) : NEB_Exception(msg, 0, 3) {}
    NEB_MsgCatException(const NEB_MsgCatException& other) = default;
    NEB_MsgCatException& operator=(const NEB_MsgCatException& other) = default;
    ~NEB_MsgCatException() override;

    NEB_MsgCatException* clone() const override;
    [[noreturn]] void raise() const override;
};

#endif
