/* Buffer of narrow (multibyte) message text. */
#ifndef NLS_NLSCHARBUFFER_H
#define NLS_NLSCHARBUFFER_H

#include "nls/nlsbuffer.h"

/* Narrow buffer: isNarrow reports 1 and text views the storage as char. */
class nlsCharBuffer : public nlsBuffer {
public:
    /* The size is in 1024-byte units; the base constructor raises it to at least eight. */
    explicit nlsCharBuffer(size_t units) : nlsBuffer(units) {}
    int isNarrow() const override { return 1; }
    size_t append(const char* text, size_t n) override;
    size_t appendWide(const wchar_t* text, size_t n) override;
    /* Null after a failed allocation or growth, so callers check it first. */
    const char* text() const { return static_cast<const char*>(data_); }
};

#endif
