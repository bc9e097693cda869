// Whole BACKINT listings, read from a file as the BACKINT output file is: the
// BID list and the file list of one BID.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "browser/bidlist.h"
#include "browser/rnv_int.h"
#include "tests/fuzz/fuzz-check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file in memory, kept for every input.
    static FILE* in = fdopen(memfd_create("listing", 0), "r");
    FUZZ_CHECK(in != nullptr);
    const int fd = fileno(in);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

    lseek(fd, 0, SEEK_SET);
    BIDNode* list = nullptr;
    FUZZ_CHECK(readBIDListing(in, &list) == LISTING_READ);
    for (const BIDNode* node = list; node; node = node->next) {
        FUZZ_CHECK(std::strlen(node->bid) <= BID_TEXT_MAX);
        FUZZ_CHECK(node->level >= -1 && node->level <= 1);
    }
    freeBIDList(list);

    lseek(fd, 0, SEEK_SET);
    BIDNode* bid = newBIDNode("QASBKPA0MITVFG1S");
    FUZZ_CHECK(bid != nullptr);
    FUZZ_CHECK(readFileListing(in, bid) == LISTING_READ);
    FUZZ_CHECK(countFiles(bid) == countFileList(bid->files));
    freeBIDList(bid);
    return 0;
}
