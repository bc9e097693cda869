/* Buffer of wide message text (wchar_t, four bytes a character). */
#ifndef NLS_NLSWCHARBUFFER_H
#define NLS_NLSWCHARBUFFER_H

#include "nls/nlsbuffer.h"

class nlsWcharBuffer : public nlsBuffer {
public:
    explicit nlsWcharBuffer(size_t units) : nlsBuffer(units) {}
    int isNarrow() const override { return 0; }
    size_t append(const char* text, size_t n) override;
    size_t appendWide(const wchar_t* text, size_t n) override;
    const wchar_t* text() const { return static_cast<const wchar_t*>(data_); }
};

#endif
