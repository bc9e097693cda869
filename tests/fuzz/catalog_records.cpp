// Catalog message records: the text catgets would give is parsed into a cache
// entry (or refused as corrupted), and its body is formatted into the narrow
// and the wide buffer with the same typed inserts. Where both results are
// plain ASCII and short enough for either buffer's limits, the wide one is
// the narrow one widened.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nls/amsgrtrv.h"
#include "nls/nlsformat.h"
#include "tests/fuzz/fuzz-check.h"

namespace {

const std::string kLongText(300, 'L');
const std::wstring kLongWideText(300, L'L');
const char* const kTexts[] = {"", "text", "%s%n", "two words", kLongText.c_str()};
const wchar_t* const kWideTexts[] = {L"", L"text", L"%s%n", L"two words", kLongWideText.c_str()};
const int kInts[] = {0,    1,    -1,    7,       65,      127,        255,
                     4096, 4097, -4097, INT_MAX, INT_MIN, 1000000000, -1000000000};
const double kDoubles[] = {0.0, -1.5, 3.25, 1e308, -1e-308, DBL_MAX, NAN, INFINITY};

// Insert values from fixed tables, chosen by a generator seeded from the
// record, so that both formatting runs get the same sequence.
class TableInserts : public nlInsertSource {
public:
    explicit TableInserts(uint32_t seed) : state_(seed) {}
    int takeInt() override { return pick(kInts); }
    long takeLong() override {
        return static_cast<long>(takeInt()) * (next() % 2 ? 1 : 4294967296L);
    }
    long long takeLongLong() override { return takeLong(); }
    double takeDouble() override { return pick(kDoubles); }
    long double takeLongDouble() override { return takeDouble(); }
    const char* takeText() override { return pick(kTexts); }
    const wchar_t* takeWideText() override { return pick(kWideTexts); }
    const void* takePointer() override { return kTexts[1]; }

private:
    template <class T, size_t N> T pick(const T (&values)[N]) { return values[next() % N]; }
    uint32_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 8;
    }
    uint32_t state_;
};

void quiet(const char*) {}

bool isAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0 || c > 0x7f)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlsRepository* repository = nlGetRepository();
    for (nlOutputWriter& slot : repository->outputSlots)
        slot = quiet; // the reports of corrupted records
    const std::string record(reinterpret_cast<const char*>(data), size);
    nlsMsgEntry* entry = nlMakeEntry(repository, 1, record.c_str());
    if (!entry)
        return 0;
    const char* text = nlEntryText(entry);
    size_t length = entry->length;
    FUZZ_CHECK(length <= NL_MAX_LOADED_TEXT);
    FUZZ_CHECK(std::strlen(entry->tag) <= 14);
    if (nlSeverityKeepsId(entry->severity)) {
        size_t id = length < 9 ? length : 9;
        text += id;
        length -= id;
    }
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        seed = (seed ^ data[i]) * 16777619u;

    nlsCharBuffer narrow(8);
    TableInserts narrowInserts(seed);
    nlOrderInsert(repository, &narrow, text, length, narrowInserts);
    nlsWcharBuffer wide(8);
    TableInserts wideInserts(seed);
    nlOrderInsert(repository, &wide, text, length, wideInserts);
    free(entry);

    const std::string narrowText = narrow.text() ? narrow.text() : "";
    const std::wstring wideText = wide.text() ? wide.text() : L"";
    const std::wstring widened(narrowText.begin(), narrowText.end());
    if (narrowText.size() < 4000 && isAscii(widened) && isAscii(wideText))
        FUZZ_CHECK(wideText == widened);
    return 0;
}
