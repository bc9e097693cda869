/*
 * Keeps a message buffer's storage in units of 1024 bytes: the constructor allocates at least
 * eight zeroed units, and reserve grows by whole 8192-byte blocks, zeroing the new room, or drops
 * all data when growth fails.
 */
#include "nls/nlsbuffer.h"

#include <cstdlib>
#include <cstring>

#include "unx/psstr.h"

nlsBuffer::nlsBuffer(size_t units) : data_(nullptr), units_(0), length_(0) {
    if (units < 8)
        units = 8;
    data_ = calloc(units, 1024);
    if (data_)
        units_ = units;
}

nlsBuffer::~nlsBuffer() {
    free(data_);
}

void nlsBuffer::reserve(size_t bytes) {
    if (data_ && units_ * 1024 >= bytes)
        return;
    // Example: bytes 10000 gives blocks 2, so 16384 bytes and units_ 16.
    size_t blocks = bytes / 8192 + 1;
    void* grown = realloc(data_, blocks * 8192);
    if (!grown) {
        free(data_);
        data_ = nullptr;
        units_ = 0;
        return;
    }
    /* New room is zeroed so that a text is always terminated. */
    memset(static_cast<char*>(grown) + units_ * 1024, 0, blocks * 8192 - units_ * 1024);
    data_ = grown;
    units_ = blocks * 8;
}
