// The byte and wide strings against the standard strings: the input is a
// program of operations on one string and its model, with copies that share
// the block. After each step the texts agree, every copy still holds what it
// held, and the text read through a constant string is terminated.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz-check.h"
#include "vmor/library/base/neb-cstring.h"
#include "vmor/library/base/neb-wstring.h"

namespace {

class Program {
public:
    Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    size_t number(size_t limit) { return limit == 0 ? 0 : (byte() | byte() << 8) % limit; }
    // A short piece of the input, NUL bytes left out (the operations that take
    // a NUL-terminated text see it whole).
    std::string text() {
        size_t n = byte() % 24;
        std::string out;
        while (n-- > 0 && !done()) {
            char c = static_cast<char>(byte());
            if (c != '\0')
                out.push_back(c);
        }
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

int sign(long long v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The text read through a constant string, with its terminator.
template <class S, class Std> void checkSame(const S& s, const Std& model) {
    using Ch = typename Std::value_type;
    FUZZ_CHECK(s.length() == model.size());
    const Ch* text = s.data();
    FUZZ_CHECK(Std(text, s.length()) == model);
    FUZZ_CHECK(text[s.length()] == Ch(0));
}

template <class Std> Std fromText(const std::string& bytes) {
    return Std(bytes.begin(), bytes.end());
}

// One string class against its standard model. Ch is the character type; the
// texts of the program are widened byte by byte for the wide class.
template <class S, class Std> void run(Program& p) {
    using Ch = typename Std::value_type;
    S s;
    Std model;
    std::vector<std::pair<S, Std>> copies;
    while (!p.done()) {
        switch (p.byte() % 14) {
        case 0: {
            Std t = fromText<Std>(p.text());
            s.append(t.c_str());
            model += t;
            break;
        }
        case 1: {
            Ch c = static_cast<Ch>(p.byte());
            s.append(c);
            model.push_back(c);
            break;
        }
        case 2: {
            Std t = fromText<Std>(p.text());
            size_t pos = p.number(model.size() + 1);
            s.insert(pos, t.c_str());
            model.insert(pos, t);
            break;
        }
        case 3:
            // A position inside the text: erasing past its end truncates
            // there, which the wide string refuses at the very end.
            if (!model.empty()) {
                size_t pos = p.number(model.size());
                size_t n = p.number(model.size() + 2);
                s.erase(pos, n);
                model.erase(pos, n);
            }
            break;
        case 4:
            if (!model.empty()) {
                size_t n = p.number(model.size());
                s.truncate(n);
                model.resize(n);
            }
            break;
        case 5: {
            Std t = fromText<Std>(p.text());
            s = t.c_str();
            model = t;
            break;
        }
        case 6: {
            Std t = fromText<Std>(p.text());
            s.prepend(t.c_str());
            model.insert(0, t);
            break;
        }
        case 7:
            if (copies.size() < 8)
                copies.emplace_back(s, model);
            break;
        case 8: {
            size_t pos = p.number(model.size() + 1);
            size_t n = p.number(model.size() - pos + 1);
            checkSame(s.substring(pos, n), model.substr(pos, n));
            break;
        }
        case 9: {
            Std needle = fromText<Std>(p.text());
            size_t from = p.number(model.size() + 1);
            size_t found = model.find(needle, from);
            FUZZ_CHECK(s.indexOf(needle.c_str(), from) ==
                       (found == Std::npos ? -1 : static_cast<std::int64_t>(found)));
            break;
        }
        case 10: {
            Ch c = static_cast<Ch>(p.byte());
            size_t found = model.rfind(c);
            FUZZ_CHECK(s.lastIndexOf(c) ==
                       (found == Std::npos ? -1 : static_cast<std::int64_t>(found)));
            break;
        }
        case 11: {
            Std other = fromText<Std>(p.text());
            // The empty text orders first; otherwise the bytes or characters
            // decide, then the length.
            FUZZ_CHECK(sign(s.compare(S(other.c_str()))) == sign(model.compare(other)));
            break;
        }
        case 12: {
            Std what = fromText<Std>(p.text());
            Std with = fromText<Std>(p.text());
            if (!what.empty()) {
                Std expected;
                size_t from = 0;
                for (size_t k = model.find(what); k != Std::npos; k = model.find(what, from)) {
                    expected += model.substr(from, k - from) + with;
                    from = k + what.size();
                }
                expected += model.substr(from);
                checkSame(s.replaceAll(S(what.c_str()), S(with.c_str())), expected);
            }
            break;
        }
        case 13: {
            S copy(s);
            copy.append(static_cast<Ch>('x'));
            checkSame(s, model);
            break;
        }
        }
        checkSame(s, model);
        for (const auto& copy : copies)
            checkSame(copy.first, copy.second);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Program program(data + 1, size - 1);
    if (data[0] % 2 == 0)
        run<NEB_CString, std::string>(program);
    else
        run<NEB_WString, std::wstring>(program);
    return 0;
}
