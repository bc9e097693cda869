// Build-time check of the message catalog sources.
//
// catcheck --table <inserts.tsv> <source.msg>...
//
// Refuses (exit status 1, one line per fault on standard error) a message
// whose identifier is not a prefix, four or five digits and a severity letter;
// whose body does not begin with the printf marker (octal 001) or the
// pre-parsed marker (octal 020); that uses "%n" or positional conversions; or
// whose conversions do not match the inserts its callers pass, as the table
// lists them. A pre-parsed body carries its own insert types, which must
// match the table in argument order as well.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nls/nlsformat.h"

namespace {

// One rejected item: where names the file or file:line, and what says what is wrong with it.
struct Fault {
    std::string where;
    std::string what;
};

// Every check appends here in the order found, and main prints the list only at the end, so a run
// reports all faults instead of stopping at the first.
std::vector<Fault> faults;

void fault(const std::string& where, const std::string& what) {
    faults.push_back({where, what});
}

// Size class of an insert type: a caller's int fits %d, %u, %x and %c alike.
std::string sizeClass(const std::string& type) {
    // Types in one class count as the same, so a row of "d" matches a conversion giving "u", while
    // "ld" and "d" fall in different classes and do not. Any other type becomes "?" plus itself
    // and so matches only that same string.
    if (type == "d" || type == "u" || type == "c")
        return "int";
    if (type == "ld" || type == "lu")
        return "long";
    if (type == "lld" || type == "llu")
        return "long long";
    if (type == "f")
        return "double";
    if (type == "s")
        return "text";
    if (type == "ls")
        return "wide text";
    return "?" + type;
}

// Gives a space-separated list for the fault text, e.g. {"s","d"} gives "s d"; an empty list gives
// "(none)" so a message with no inserts reads clearly.
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v)
        out += (out.empty() ? "" : " ") + s;
    return out.empty() ? "(none)" : out;
}

// The ten insert types a table row may name, the same ones sizeClass sorts into classes.
bool knownType(const std::string& t) {
    static const char* const known[] = {"s", "d", "u", "ld", "lu", "lld", "llu", "c", "f", "ls"};
    for (const char* k : known)
        if (t == k)
            return true;
    return false;
}

// Fills table from rows "<number> TAB <types>", skipping blank lines and lines starting with '#'.
// A bad row is recorded as a fault and skipped, so reading goes on; the result is false only when
// the file cannot be opened.
bool readTable(const char* path, std::map<long, std::vector<std::string>>& table) {
    std::ifstream in(path);
    if (!in) {
        fault(path, "cannot read the insert table");
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        std::string where = std::string(path) + ":" + std::to_string(lineNo);
        size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            fault(where, "a row is <number> TAB <insert types>");
            continue;
        }
        char* end = nullptr;
        // The number must run right up to the tab: "12\ts d" passes, while "12x\ts" and "0\t" do
        // not.
        long number = std::strtol(line.c_str(), &end, 10);
        if (end != line.c_str() + tab || number <= 0) {
            fault(where, "bad message number");
            continue;
        }
        std::vector<std::string> types;
        std::istringstream words(line.substr(tab + 1));
        std::string w;
        while (words >> w) {
            // "-" stands for no insert, so "17\t-" records message 17 with an empty list.
            if (w == "-")
                continue;
            // An unknown type is faulted but still kept, so the message's own comparison reports
            // it too.
            if (!knownType(w))
                fault(where, "unknown insert type '" + w + "'");
            types.push_back(w);
        }
        // A second row for the same number is faulted and replaces the first.
        if (table.count(number))
            fault(where, "message " + std::to_string(number) + " has two rows");
        table[number] = types;
    }
    return true;
}

// The message text as gencat stores it.
bool decodeGencat(const std::string& src, std::string& out, std::string& error) {
    // Turns a catalog line's escapes into the bytes they stand for, returning false with error set
    // when the text cannot be stored. A backslash before any other character keeps just that
    // character.
    out.clear();
    for (size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= src.size()) {
            error = "a backslash ends the line";
            return false;
        }
        char e = src[i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'b':
            out += '\b';
            break;
        case 'r':
            out += '\r';
            break;
        case 'f':
            out += '\f';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Up to three octal digits are taken: "\0101" gives byte 8 followed by a literal '1'.
            if (e >= '0' && e <= '7') {
                int v = 0, n = 0;
                while (n < 3 && i < src.size() && src[i] >= '0' && src[i] <= '7') {
                    v = v * 8 + (src[i] - '0');
                    ++i;
                    ++n;
                }
                // The loop stopped one past the last digit, and the outer for steps forward again.
                --i;
                // A zero byte would cut the stored text short, so it is refused rather than
                // stored.
                if (v == 0) {
                    error = "an octal escape of zero ends the text";
                    return false;
                }
                out += (char)v;
            } else {
                out += e;
            }
        }
    }
    return true;
}

// Checks one decoded message and records at most one fault for it; each failing check returns, so
// later checks see only text that passed the earlier ones.
void checkMessage(const std::string& where, long number, const std::string& text,
                  const std::map<long, std::vector<std::string>>& table) {
    for (unsigned char c : text)
        if (c >= 0x80) {
            fault(where, "the English catalog is 7-bit ASCII");
            return;
        }
    // Identifier: three-letter prefix, four or five digits, severity letter, blank.
    size_t i = 0;
    // Nine bytes is the shortest form: three letters, four digits, a letter and a blank, as in
    // "ABC1234E ".
    bool idOk = text.size() >= 9;
    for (; idOk && i < 3; ++i)
        if (!((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
            idOk = false;
    size_t digits = 0;
    while (idOk && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (idOk && (digits < 4 || digits > 5))
        idOk = false;
    // strchr also finds the terminating null, so without the explicit test a zero byte would pass
    // as a severity letter.
    if (idOk && (i >= text.size() || !std::strchr("ZTRKIWESL", text[i]) || text[i] == 0))
        idOk = false;
    if (idOk && (i + 1 >= text.size() || text[i + 1] != ' '))
        idOk = false;
    if (!idOk) {
        fault(where, "message " + std::to_string(number) +
                         ": the identifier is not a prefix, four or five digits, a severity letter "
                         "and a blank");
        return;
    }
    // The body starts after the severity letter and its blank; in "ABC1234E \001x", i is 7 and the
    // body is "\001x".
    std::string body = text.substr(i + 2);
    if (body.empty() || (body[0] != '\001' && body[0] != '\020')) {
        fault(where, "message " + std::to_string(number) +
                         ": the body does not begin with the printf marker \\001 or the pre-parsed "
                         "marker \\020");
        return;
    }

    std::vector<std::string> got;
    if (body[0] == '\001') {
        // Scanning starts after the marker and resumes where each scanned conversion ends, so a
        // '%' inside a conversion is not scanned twice.
        for (size_t p = body.find('%', 1); p != std::string::npos; p = body.find('%', p)) {
            nlConversion c;
            int n = nlScanConversion(body.c_str() + p, &c);
            if (n < 0) {
                fault(where, "message " + std::to_string(number) + ": malformed conversion at '" +
                                 body.substr(p, 6) + "'");
                return;
            }
            if (c.positional) {
                fault(where,
                      "message " + std::to_string(number) + ": positional conversions are refused");
                return;
            }
            if (c.conversion == 'n') {
                fault(where, "message " + std::to_string(number) + ": %n is refused");
                return;
            }
            p += (size_t)n;
            // "%%" prints a percent sign and takes no insert.
            if (c.conversion == '%')
                continue;
            // Each '*' width or precision takes an int insert before the converted value, so it
            // counts as a "d" ahead of the conversion's own type.
            for (int s = 0; s < c.stars; ++s)
                got.push_back("d");
            const char* t = nlConversionInsertType(&c);
            if (!t) {
                fault(where, "message " + std::to_string(number) +
                                 ": a conversion that takes no insert type of the table");
                return;
            }
            got.push_back(t);
        }
    } else {
        // Decode as the loader does and let the runtime's own check judge it.
        std::string decoded = body;
        // The marker byte is cleared and 0x10 bytes become zero: in positions 2 to 4 only where
        // the flag byte at position 1 has bit 8, 4 or 2 set respectively, and in every later
        // position always.
        decoded[0] = 0;
        unsigned char flags = decoded.size() > 1 ? (unsigned char)decoded[1] : 0;
        const unsigned char bits[3] = {8, 4, 2};
        for (size_t k = 2; k <= 4 && k < decoded.size(); ++k)
            if (decoded[k] == 0x10 && (flags & bits[k - 2]))
                decoded[k] = 0;
        for (size_t k = 5; k < decoded.size(); ++k)
            if (decoded[k] == 0x10)
                decoded[k] = 0;
        nlPreparsedBody parsed;
        // The full decoded size is passed, so the zero bytes just written stay part of the body.
        if (nlCheckBody(decoded.c_str(), decoded.size(), &parsed) != NL_BODY_PREPARSED) {
            fault(where,
                  "message " + std::to_string(number) + ": the pre-parsed body is malformed");
            return;
        }
        // Inserts are gathered in parsed.order, which is argument order, so they line up with the
        // table's listing of what callers pass.
        for (unsigned k = 0; k < parsed.count; ++k) {
            unsigned d = parsed.order[k];
            nlConversion c;
            nlScanConversion(parsed.descriptor[d].conversion, &c);
            for (int s = 0; s < c.stars; ++s)
                got.push_back("d");
            got.push_back(nlConversionInsertType(&c));
        }
    }

    // A message without a table row is compared with an empty list, so it passes only if its body
    // takes no insert.
    std::vector<std::string> want;
    auto row = table.find(number);
    if (row != table.end())
        want = row->second;
    // The counts must agree and each position must fall in the same size class; e.g. table "d s"
    // against conversions "u s" passes, while "s d" does not.
    bool same = want.size() == got.size();
    for (size_t k = 0; same && k < want.size(); ++k)
        same = sizeClass(want[k]) == sizeClass(got[k]);
    if (!same)
        fault(where, "message " + std::to_string(number) + ": the conversions take " + join(got) +
                         " but the callers pass " + join(want));
}

// Reads one catalog source line by line and sends each message line through decodeGencat and
// checkMessage. seen is shared across all sources, so a number defined twice anywhere is caught.
void checkSource(const char* path, const std::map<long, std::vector<std::string>>& table,
                 std::map<long, std::string>& seen) {
    // Binary mode, so no byte of a line is translated on read.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fault(path, "cannot read the catalog source");
        return;
    }
    std::string line;
    int lineNo = 0;
    bool sawSet = false;
    while (std::getline(in, line)) {
        ++lineNo;
        // Faults name the line the message starts on, even when the message continues over several
        // lines.
        std::string where = std::string(path) + ":" + std::to_string(lineNo);
        int firstLine = lineNo;
        // A trailing backslash joins the next line, but a trailing pair of backslashes is an
        // escaped backslash and ends the line. At end of file the backslash is dropped and the
        // text read so far is used.
        while (!line.empty() && line.back() == '\\' &&
               (line.size() < 2 || line[line.size() - 2] != '\\')) {
            std::string more;
            line.pop_back();
            if (!std::getline(in, more))
                break;
            ++lineNo;
            line += more;
        }
        (void)firstLine;
        if (line.empty())
            continue;
        if (line[0] == '$') {
            // "$set 1" must be followed by nothing or a blank, so "$set 10" and "$set 2" are both
            // faulted.
            if (line.compare(0, 4, "$set") == 0) {
                sawSet = true;
                if (line.compare(0, 6, "$set 1") != 0 ||
                    (line.size() > 6 && line[6] != ' ' && line[6] != '\t'))
                    fault(where, "messages live in set 1");
            } else if (line.compare(0, 2, "$ ") != 0 && line != "$" &&
                       line.compare(0, 2, "$\t") != 0) {
                // Any "$" line other than "$set" and the comment forms "$", "$ " and "$\t" is
                // refused.
                fault(where, "only comments and \"$set 1\" are expected");
            }
            continue;
        }
        // This fault is raised for each message line before the first $set, yet the line is still
        // checked.
        if (!sawSet)
            fault(where, "the source must begin with \"$set 1\"");
        size_t sp = line.find(' ');
        char* end = nullptr;
        // The number must be followed directly by the first blank, so strtol's end pointer has to
        // land on it.
        long number = std::strtol(line.c_str(), &end, 10);
        if (sp == std::string::npos || end != line.c_str() + sp || number <= 0) {
            fault(where, "a message line is <number> <ID> <body>");
            continue;
        }
        // The first definition wins; a repeat is faulted with the first one's location and is not
        // checked.
        if (seen.count(number)) {
            fault(where,
                  "message " + std::to_string(number) + " is also defined at " + seen[number]);
            continue;
        }
        seen[number] = where;
        std::string text, error;
        if (!decodeGencat(line.substr(sp + 1), text, error)) {
            fault(where, "message " + std::to_string(number) + ": " + error);
            continue;
        }
        checkMessage(where, number, text, table);
    }
}

} // namespace

// Exits with status 2 for wrong usage, 1 when any fault was recorded, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--table") != 0) {
        std::fputs("usage: catcheck --table <inserts.tsv> <source.msg>...\n", stderr);
        return 2;
    }
    std::map<long, std::vector<std::string>> table;
    // A table that cannot be read leaves a fault, so the run ends with status 1, but the sources
    // are still checked.
    readTable(argv[2], table);
    std::map<long, std::string> seen;
    for (int i = 3; i < argc; ++i)
        checkSource(argv[i], table, seen);
    // All faults are printed together after every file has been read, in the order they were
    // found.
    for (const auto& f : faults)
        std::cerr << f.where << ": " << f.what << "\n";
    return faults.empty() ? 0 : 1;
}
