/* Growable text buffer that receives a formatted message; the narrow and the
 * wide buffer derive from it. */
#ifndef NLS_NLSBUFFER_H
#define NLS_NLSBUFFER_H

#include <cstddef>
#include <cstdint>
#include <cwchar>

class nlsBuffer {
public:
    nlsBuffer() : data_(nullptr), units_(0), length_(0) {}
    explicit nlsBuffer(size_t units);
    virtual ~nlsBuffer();
    nlsBuffer(const nlsBuffer&) = delete;
    nlsBuffer& operator=(const nlsBuffer&) = delete;

    virtual int isNarrow() const = 0;
    /* Appends n characters of narrow text (n 0: the whole text). */
    virtual size_t append(const char* text, size_t n) = 0;
    virtual size_t appendWide(const wchar_t* text, size_t n) = 0;

    void* data() const { return data_; }
    uint64_t length() const { return length_; }
    uint64_t units() const { return units_; }
    /* Room for at least this many bytes; a failed growth leaves no data. */
    void reserve(size_t bytes);

protected:
    void* data_;
    uint64_t units_;
    uint64_t length_;
};

#endif
