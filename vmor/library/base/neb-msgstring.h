// A wide message text that remembers the catalog number it came from (-1 when
// no text was found) and the context given when the message wrapper was
// opened.
#ifndef NEB_MSGSTRING_H
#define NEB_MSGSTRING_H

#include "neb-wstring.h"

class NEB_MsgString : public NEB_WString {
public:
    NEB_MsgString(const NEB_WString& text, int number, const void* context);
    NEB_MsgString(const NEB_MsgString& other);
    NEB_MsgString(const NEB_MsgString& other, const NEB_WString& appended);
    // A null text appends nothing.
    NEB_MsgString(const NEB_MsgString& other, const wchar_t* appended);
    virtual ~NEB_MsgString();

    // Copies the number and shares the text; the target keeps its context.
    NEB_MsgString& operator=(const NEB_MsgString& other);

    virtual bool isInstanceOf(const NEB_WString& className) const;
    virtual NEB_WString getClassName() const;

    int getNumber() const { return mNumber; }
    const void* getContext() const { return mpContext; }

private:
    int mNumber;
    const void* mpContext;
};

#endif
