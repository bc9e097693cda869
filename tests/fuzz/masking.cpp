// The masking of secrets in command lines. Any text: masking twice changes
// nothing, and the words and the breaks between them stay where they were.
// A command line built from the input: plain words and secrets in every form
// the masking knows, each word quoted in pieces (none, '...', "..."), joined
// by blanks and shell operators. The shell reads the masked line as the same
// words, every value replaced by "***" and every other word byte for byte as
// it was.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz-check.h"
#include "vmor/library/base/neb-cstring.h"
#include "vmor/library/base/neb-system.h"

namespace {

std::string masked(const std::string& line) {
    const NEB_CString shown = NEB_System::maskSecrets(NEB_CString(line.data(), line.size()));
    return std::string(shown.data(), shown.length());
}

bool isBreak(char c) {
    return c == ' ' || c == '\t' || c == '\r' || (c != '\0' && std::strchr(";&|()<>`\n", c));
}

// A line as the shell splits it: words and the runs of blanks and operators
// between them, each with its bytes, and each word with the text the shell
// makes of it.
struct Token {
    bool word;
    std::string raw;
    std::string plain;
};

std::vector<Token> split(const std::string& line, char& quote) {
    std::vector<Token> tokens;
    quote = 0;
    for (size_t at = 0; at < line.size();) {
        const char c = line[at];
        const bool word = quote != 0 || !isBreak(c);
        if (tokens.empty() || tokens.back().word != word)
            tokens.push_back(Token{word, "", ""});
        Token& t = tokens.back();
        size_t next = at + 1;
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                t.plain += c;
        } else if (c == '\\' && at + 1 < line.size() &&
                   (quote == 0 || std::strchr("$`\"\\\n", line[at + 1]) != nullptr)) {
            t.plain += line[at + 1];
            next = at + 2;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                t.plain += c;
        } else if (word && (c == '\'' || c == '"')) {
            quote = c;
        } else if (word) {
            t.plain += c;
        }
        t.raw.append(line, at, next - at);
        at = next;
    }
    return tokens;
}

class Program {
public:
    Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    size_t pick(size_t count) { return byte() % count; }
    template <size_t N> const char* pick(const char* const (&list)[N]) { return list[pick(N)]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

const char* const kSecretNames[] = {
    "password",   "PGPASSWORD",    "MYSQL_PWD", "AWS_SECRET_ACCESS_KEY",
    "api-key",    "client-secret", "passwd",    "pass",
    "pwd",        "Key",           "TOKEN",     "credentials",
    "db_Password"};

// Words that hold a secret's name only inside another, or no value.
const char* const kPlainWords[] = {
    "--passive",      "keyboard=1",   "monkey=x", "keyring=y", "-pPlain9", "-p",
    "--verbose",      "/mnt/a",       "-o",       "ro,uid=0",  "a:b",      "user=alice",
    "https://host/p", "http://a@h/x", "x%y",      "pwd",       "password", "key",
    "echo",           "--",           "sec=ntlm", "{}",        "a=b"};

const char* const kBreaks[] = {" ", "  ",  "\t", ";", " ; ", "|",  " || ", "&&", "&",
                               ">", " < ", "(",  ")", " ( ", ") ", "\n",   "`"};

// Bytes the shell takes as they are outside quotes.
bool isBare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./:%@=,+-", c) != nullptr;
}

// The text as one shell word, in pieces, each bare, in single quotes (as
// quoteShellWord quotes) or in double quotes.
std::string quoted(Program& p, const std::string& text) {
    std::string raw;
    for (size_t at = 0; at < text.size();) {
        const size_t length = 1 + p.pick(text.size() - at);
        const std::string piece = text.substr(at, length);
        at += length;
        bool bare = true;
        for (char c : piece)
            bare = bare && isBare(c);
        switch (p.pick(bare ? 3 : 2)) {
        case 0:
            raw += '\'';
            for (char c : piece)
                raw += c == '\'' ? std::string("'\\''") : std::string(1, c);
            raw += '\'';
            break;
        case 1:
            raw += '"';
            for (char c : piece) {
                if (std::strchr("$`\"\\", c) != nullptr)
                    raw += '\\';
                raw += c;
            }
            raw += '"';
            break;
        default:
            raw += piece;
        }
    }
    return raw;
}

struct Word {
    std::string text;
    // The value inside the text, empty for a word without one.
    std::string value;
};

// A secret in one of its forms: its words.
std::vector<Word> secret(Program& p, const std::string& value) {
    const std::string name = p.pick(kSecretNames);
    const std::string dashes = p.pick(2) == 0 ? "-" : "--";
    switch (p.pick(12)) {
    case 0:
        return {{name + (p.pick(2) == 0 ? "=" : ":") + value, value}};
    case 1:
        return {{dashes + name + "=" + value, value}};
    case 2:
        return {{dashes + name, ""}, {value, value}};
    case 3:
        return {{name, ""}, {"=", ""}, {value, value}};
    case 4:
        return {{"\"" + name + "\": \"" + value + "\"", value}};
    case 5:
        return {{"{\"n\":1, \"" + name + "\":\"" + value + "\"}", value}};
    case 6:
        return {{p.pick(2) == 0 ? "username=backup%" + value : "user=DOM/admin%" + value, value}};
    case 7:
        return {{"-U", ""}, {"admin%" + value, value}};
    case 8:
        return {{"-u", ""}, {"a:" + value, value}};
    case 9:
        return {{(p.pick(2) == 0 ? "https://a:" : "ftp://b:") + value + "@host/p", value}};
    case 10:
        return {{"-o" + name + "=" + value + ",ro", value}};
    default:
        return {{"-o", ""}, {"uid=0," + name + "=" + value + ",ro", value}};
    }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Any text: the breaks between words and the quoting stay, and masking twice
// changes nothing.
void checkAnyText(const std::string& line) {
    const std::string shown = masked(line);
    FUZZ_CHECK(masked(shown) == shown);
    char quoteIn = 0;
    char quoteOut = 0;
    const std::vector<Token> in = split(line, quoteIn);
    const std::vector<Token> out = split(shown, quoteOut);
    FUZZ_CHECK(quoteIn == quoteOut);
    FUZZ_CHECK(in.size() == out.size());
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        FUZZ_CHECK(in[i].word == out[i].word);
        FUZZ_CHECK(in[i].word || in[i].raw == out[i].raw);
    }
}

void checkBuiltLine(Program& p) {
    std::string line;
    std::vector<Word> words;
    std::vector<std::string> raws;
    for (int count = 0; !p.done() && count < 40; ++count) {
        if (!line.empty()) {
            const std::string between = p.pick(kBreaks);
            line += between;
            raws.push_back(between);
        }
        std::vector<Word> piece;
        switch (p.pick(3)) {
        case 0:
            piece = {{p.pick(kPlainWords), ""}};
            break;
        case 1: {
            std::string text;
            for (size_t n = 1 + p.pick(8); n > 0; --n)
                text += "abcdefghijklmnopqrstuvwxyz0123456789./_"[p.pick(39)];
            piece = {{text, ""}};
            break;
        }
        default: {
            std::string value = "QX" + std::to_string(count);
            for (size_t n = p.pick(5); n > 0; --n)
                value += static_cast<char>('A' + p.pick(26));
            piece = secret(p, value);
        }
        }
        for (size_t i = 0; i < piece.size(); ++i) {
            if (i > 0) {
                line += ' ';
                raws.push_back(" ");
            }
            const std::string raw = quoted(p, piece[i].text);
            line += raw;
            raws.push_back(raw);
            words.push_back(piece[i]);
        }
    }
    const std::string shown = masked(line);
    FUZZ_CHECK(masked(shown) == shown);
    char quote = 0;
    const std::vector<Token> out = split(shown, quote);
    FUZZ_CHECK(quote == 0);
    FUZZ_CHECK(out.size() == raws.size());
    if (out.size() != raws.size())
        return;
    for (size_t i = 0, w = 0; i < out.size(); ++i) {
        if (!out[i].word) {
            FUZZ_CHECK(out[i].raw == raws[i]);
            continue;
        }
        const Word& expected = words[w++];
        if (expected.value.empty()) {
            FUZZ_CHECK(out[i].raw == raws[i]);
        } else {
            std::string plain = expected.text;
            replaceAll(plain, expected.value, "***");
            FUZZ_CHECK(out[i].plain == plain);
            FUZZ_CHECK(out[i].raw.find(expected.value) == std::string::npos);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    checkAnyText(std::string(reinterpret_cast<const char*>(data), size));
    Program program(data, size);
    checkBuiltLine(program);
    return 0;
}
