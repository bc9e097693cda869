// The BACKINT listing parsers: one line of exactly the bytes given (a read
// past them is found by the address sanitizer), then the same bytes as a
// whole listing read through a stream.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "browser/bidlist.h"
#include "browser/rnv_int.h"
#include "tests/fuzz/fuzz-check.h"

namespace {

const char kBid[] = "QASBKPA0MITVFG1S";

void checkBIDNode(const BIDNode* node) {
    FUZZ_CHECK(std::strlen(node->bid) <= BID_TEXT_MAX);
    FUZZ_CHECK(node->level >= -1 && node->level <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* line = reinterpret_cast<const char*>(data);
    for (bool first : {false, true}) {
        BIDNode* node = nullptr;
        RnvLine status = parseBIDLine(line, size, &node, first);
        FUZZ_CHECK((status == RNV_LINE_TAKEN) == (node != nullptr));
        if (node)
            checkBIDNode(node);
        freeBIDList(node);
    }
    FileNode* file = nullptr;
    RnvLine status = parseFileLine(line, size, kBid, &file);
    FUZZ_CHECK((status == RNV_LINE_TAKEN) == (file != nullptr));
    freeFileList(file);

    if (size == 0)
        return 0;
    // The listings as the BACKINT output file gives them.
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!in)
        return 0;
    BIDNode* list = nullptr;
    FUZZ_CHECK(readBIDListing(in, &list) == 0);
    for (const BIDNode* node = list; node; node = node->next)
        checkBIDNode(node);
    freeBIDList(list);

    rewind(in);
    BIDNode* bid = newBIDNode(kBid);
    FUZZ_CHECK(bid != nullptr);
    FUZZ_CHECK(readFileListing(in, bid) == 0);
    FUZZ_CHECK(countFiles(bid) == countFileList(bid->files));
    freeBIDList(bid);
    fclose(in);
    return 0;
}
