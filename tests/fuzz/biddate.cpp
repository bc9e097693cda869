// Backup-ID dates: every 16-character BID gives a terminated date text of at
// most 24 characters; any other length gives 2 and an empty text.
#include <cstdint>
#include <cstring>
#include <string>

#include "browser/biddate.h"
#include "tests/fuzz/fuzz-check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bid(reinterpret_cast<const char*>(data), size);
    char out[BID_DATE_TEXT_SIZE + 8];
    std::memset(out, 'x', sizeof out);
    int rc = decodeBIDDate(bid.c_str(), out);
    const size_t length = std::strlen(bid.c_str());
    if (length == 16) {
        FUZZ_CHECK(rc == 0);
        FUZZ_CHECK(std::memchr(out, '\0', BID_DATE_TEXT_SIZE) != nullptr);
    } else {
        FUZZ_CHECK(rc == 2);
        FUZZ_CHECK(out[0] == '\0');
    }
    FUZZ_CHECK(out[BID_DATE_TEXT_SIZE] == 'x'); // nothing written past the field
    return 0;
}
