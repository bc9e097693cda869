// Executable lookup, command forms and the three calls that work through
// output files: the BID list, the file list of one BID, and delete.
#include "browser/rnv_int.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/rnv_process.h"
#include "browser/settings.h"
#include "neb-system.h"

namespace {

BackintFatalHook fatalHook = nullptr;

std::string executablePath;
std::string hanaArguments; // " -u 'SID' " on SAP HANA, else empty

// Set by getBID and reused by getFilesForBID.
const char* backintFunction = "inquire_detail";

bool isCandidate(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Owned by root or by the user who started the program, and writable by
// nobody else.
bool isTrusted(const struct stat& st) {
    return (st.st_uid == 0 || st.st_uid == getuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A candidate named relative to the current directory ("./name", or one of a
// PATH entry such as "." or "bin/tools"): started in /tmp or another shared
// directory, root would run whatever another user put there. It is used only
// when none of the current directory, every directory from there down to the
// file's ("bin", then "bin/tools": a writable "bin" lets another user replace
// "tools") and the file can have been placed or changed by another user.
bool isTrustedInCurrentDirectory(const std::string& path) {
    struct stat st;
    if (stat(".", &st) != 0 || !isTrusted(st))
        return false;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (stat(path.substr(0, slash).c_str(), &st) != 0 || !isTrusted(st))
            return false;
    }
    return stat(path.c_str(), &st) == 0 && isTrusted(st);
}

// The same, with the debug line of a candidate passed over.
bool isUsableInCurrentDirectory(const std::string& path) {
    if (isTrustedInCurrentDirectory(path))
        return true;
    debugLine("skipping '%s': the current directory, a directory on the way to the file, or the "
              "file is not owned by root or the user, or is writable by others\n",
              path.c_str());
    return false;
}

// Blank, tab, line feed, carriage return, vertical tab, form feed: the
// separators of the listing's words. 0x09-0x0d and 0x20 in one test.
inline bool isBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// Next blank-separated word at or after *pos within [0, length).
inline bool nextWord(const char* line, std::size_t length, std::size_t* pos, const char** word,
                     std::size_t* wordLength) {
    std::size_t i = *pos;
    while (i < length && isBlank(line[i]))
        ++i;
    if (i >= length)
        return false;
    std::size_t start = i;
    while (i < length && !isBlank(line[i]))
        ++i;
    *word = line + start;
    *wordLength = i - start;
    *pos = i;
    return true;
}

// The debug mode's listing of one temporary file on standard error: false when
// the file is missing.
bool dumpFile(const std::string& path) {
    ReadFile f = openForReading(path);
    if (!f)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        debugText(buffer, n);
    debugText("\n", 1);
    return true;
}

// The call's standard error, line by line, as debug output.
void debugErrorOutput(const RnvTempDir& temp) {
    if (!debugEnabled)
        return;
    std::string text = errorOutput(temp);
    if (!text.empty())
        debugText(text.data(), text.size());
}

} // namespace

std::string shellQuote(std::string_view value) {
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '\'';
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

void setBackintFatalHook(BackintFatalHook hook) {
    fatalHook = hook;
}

void backintFatal(const std::string& text, const std::string& diagnostics) {
    if (fatalHook) {
        fatalHook(text);
        throw ProgramExit(2, std::string(), diagnostics);
    }
    throw ProgramExit(2, text + "\n", diagnostics);
}

bool findInPath(const char* name, std::string& result) {
    if (!name)
        return false;
    std::string candidate = std::string("./") + name;
    if (isCandidate(candidate) && isUsableInCurrentDirectory(candidate)) {
        result = candidate;
        return true;
    }
    std::string pathValue;
    if (!environmentValue("PATH", pathValue))
        return false;
    const char* entry = pathValue.c_str();
    while (true) {
        const char* end = std::strchr(entry, ':');
        std::size_t length = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        if (length) {
            candidate.assign(entry, length);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (isCandidate(candidate) &&
                (candidate[0] == '/' || isUsableInCurrentDirectory(candidate))) {
                result = candidate;
                return true;
            }
        }
        if (!end)
            break;
        entry = end + 1;
    }
    return false;
}

const std::string& backintPath() {
    return executablePath;
}

void setBackintPath(const std::string& path) {
    executablePath = path;
}

int initBackintCommands() {
    std::string found;
    bool ok = false;
    std::string chosen;
    if (environmentValue("DORVAN_BACKINT", chosen)) {
        // A path is the file the user named: put behind "./" or a PATH entry
        // it would name another one ("/opt/x" as "./opt/x" in the current
        // directory).
        if (chosen.find('/') != std::string::npos) {
            ok = isCandidate(chosen);
            if (ok)
                found = chosen;
        } else {
            ok = findInPath(chosen.c_str(), found);
        }
    } else if (applicationType == APPTYPE_ORACLE) {
        ok = findInPath("qvdora", found);
    } else if (applicationType == APPTYPE_HANA) {
        found = hanaBackintPath;
        ok = true;
    } else {
        ok = findInPath("backint", found);
    }
    if (!ok)
        return 0;
    executablePath = found;
    hanaArguments.clear();
    if (applicationType == APPTYPE_HANA) {
        NEB_CString sid = NEB_System::getenv("SAPSYSTEMNAME"); // empty when unset
        hanaArguments = " -u " + shellQuote(std::string_view(sid.data(), sid.length())) + " ";
        debugLine("add HANA args '%s'\n", hanaArguments.c_str());
    }
    std::string form = shellQuote(executablePath) + hanaArguments + " -p " +
                       shellQuote(profilePath) +
                       " -f <function> -i <input> -o <output> > /dev/null";
    debugLine("backint call '%s'\n", form.c_str());
    return 1;
}

std::string listCommand(const char* function, const std::string& inputName,
                        const std::string& outputName) {
    return shellQuote(executablePath) + hanaArguments + " -p " + shellQuote(profilePath) + " -f " +
           shellQuote(function ? function : "") + " -i " + shellQuote(inputName) + " -o " +
           shellQuote(outputName) + " > /dev/null";
}

std::string restoreCommand(const char* function, const std::string& inputName) {
    return shellQuote(executablePath) + " -p " + shellQuote(profilePath) + " -f " +
           shellQuote(function ? function : "") + " -i " + shellQuote(inputName);
}

std::string restoreQVDCommand(const char* function, const char* bid) {
    return shellQuote(executablePath) + " -p " + shellQuote(profilePath) + " -f " +
           shellQuote(function ? function : "") + " -b " + shellQuote(bid ? bid : "");
}

int runBackintCommand(const std::string& command, const std::string& errorPath) {
    BackintChild child;
    if (!child.start(command, errorPath, false))
        return -1;
    return exitStatusOf(child.wait());
}

int CallBackint(const char* function, std::string_view inputText, RnvTempDir& temp) {
    if (!temp.writeInput(inputText))
        return -1;
    std::string command = listCommand(function, temp.inputPath(), temp.outputPath());
    debugLine("rnv_int  CallBackint()  Commandline: %s\n", command.c_str());
    int status = runBackintCommand(command, temp.errorPath());
    debugErrorOutput(temp);
    if (debugEnabled) {
        debugLine("Inputfile:\n");
        if (!dumpFile(temp.inputPath())) {
            debugLine("inputfile doesn't exist");
            return -1;
        }
        debugLine("Outputfile:\n");
        if (!dumpFile(temp.outputPath())) {
            debugLine("outputfile doesn't exist");
            temp.removeInput();
            return -1;
        }
        debugLine("rnv_int  CallBackint()  Unlinking %s\n", temp.inputPath().c_str());
    }
    temp.removeInput();
    return status;
}

std::string errorOutput(const RnvTempDir& temp) {
    constexpr std::size_t limit = 64 * 1024;
    std::string text;
    ReadFile f = temp.ok() ? openForReading(temp.errorPath()) : ReadFile(nullptr, &std::fclose);
    if (!f)
        return text;
    char buffer[4096];
    std::size_t n;
    while (text.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        text.append(buffer, n);
    if (text.size() > limit)
        text.resize(limit);
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    return visibleLines(text.data(), text.size());
}

RnvLine parseBIDLine(const char* line, std::size_t length, BIDNode** made, bool first) {
    *made = nullptr;
    if (length < 2 || line[0] != '#' || line[1] != 'B')
        return RNV_LINE_IGNORED;
    std::size_t pos = 0;
    const char* tag;
    std::size_t tagLength;
    const char* bid;
    std::size_t bidLength;
    nextWord(line, length, &pos, &tag, &tagLength);
    if (!nextWord(line, length, &pos, &bid, &bidLength))
        return RNV_LINE_REFUSED;
    if (bidLength > BID_TEXT_MAX || std::memchr(bid, '\0', bidLength)) {
        if (debugEnabled)
            debugLine("BID word of %zu characters refused\n", bidLength);
        return RNV_LINE_REFUSED;
    }
    char bidText[BID_TEXT_MAX + 1];
    std::memcpy(bidText, bid, bidLength);
    bidText[bidLength] = '\0';

    long sequence = 0;
    const char* word;
    std::size_t wordLength;
    if (nextWord(line, length, &pos, &word, &wordLength)) {
        // plain decimal digits are read here; other forms (sign, "0x", a
        // leading "0" for octal) by strtol on a copy of the word, since the
        // line need not end after it
        std::size_t i = 0;
        if (wordLength < 10 && word[0] >= '1' && word[0] <= '9') {
            while (i < wordLength && word[i] >= '0' && word[i] <= '9')
                sequence = sequence * 10 + (word[i++] - '0');
        }
        if (i < wordLength)
            sequence = std::strtol(std::string(word, wordLength).c_str(), nullptr, 0);
        if (sequence > INT32_MAX)
            sequence = INT32_MAX;
        if (sequence < INT32_MIN)
            sequence = INT32_MIN;
    }
    int level = -1;
    const char* levelWord = "";
    std::size_t levelLength = 0;
    if (nextWord(line, length, &pos, &levelWord, &levelLength) && levelLength == 6 &&
        std::memcmp(levelWord, "level", 5) == 0) {
        if (levelWord[5] == '0')
            level = 0;
        else if (levelWord[5] == '1')
            level = 1;
    }
    BIDNode* node = newBIDNode(bidText);
    if (!node)
        return RNV_LINE_NO_MEMORY;
    node->sequence = static_cast<int32_t>(sequence);
    node->level = level;
    if (debugEnabled) {
        std::string tagText(tag, tagLength > 23 ? 23 : tagLength);
        std::string levelText(levelWord, levelLength);
        if (first)
            debugLine("tmp '%s' bid '%s' version '%i' incr'%i'\n", tagText.c_str(), node->bid,
                      node->sequence, node->level);
        else
            debugLine("tmp '%s' bid '%s' version '%i' parsed'%s' incr'%i'\n", tagText.c_str(),
                      node->bid, node->sequence, levelText.c_str(), node->level);
    }
    *made = node;
    return RNV_LINE_TAKEN;
}

namespace {

struct FileFields {
    const char* name;
    std::size_t nameLength;
    const char* date;
    std::size_t dateLength;
    const char* time;
    std::size_t timeLength;
};

RnvLine splitFileLine(const char* line, std::size_t length, const char* bid, std::size_t bidLength,
                      FileFields* f) {
    if (length < 2 || line[0] != '#' || line[1] != 'B')
        return RNV_LINE_IGNORED;
    if (bidLength != 16 || length < 24 || std::memcmp(line + 8, bid, 16) != 0)
        return RNV_LINE_IGNORED;
    if (length <= 25)
        return RNV_LINE_REFUSED; // no room for a name
    const char* rest = line + 25;
    std::size_t restLength = length - 25;
    if (const char* tab = static_cast<const char*>(std::memchr(rest, '\t', restLength))) {
        std::size_t nameLength = static_cast<std::size_t>(tab - rest);
        if (nameLength == 0)
            return RNV_LINE_REFUSED;
        *f = {rest, nameLength, tab + 1, restLength - nameLength - 1, "", 0};
        return RNV_LINE_TAKEN;
    }
    if (restLength <= 20)
        return RNV_LINE_REFUSED;
    std::size_t nameLength = restLength - 20;
    const char* stamp = rest + nameLength + 1;
    std::size_t pos = 0;
    *f = {rest, nameLength, "", 0, "", 0};
    if (nextWord(stamp, 19, &pos, &f->date, &f->dateLength))
        nextWord(stamp, 19, &pos, &f->time, &f->timeLength);
    return RNV_LINE_TAKEN;
}

// The characters of the duplicate test: up to 16, ending early at the text's
// end (compared like strncmp over 16 characters).
std::size_t keyLength(const char* text, std::size_t length) {
    std::size_t n = 0;
    while (n < 16 && n < length && text[n] != '\0')
        ++n;
    return n;
}

std::string_view keyOf(const BIDNode* node) {
    return std::string_view(node->bid, keyLength(node->bid, sizeof node->bid));
}

// The BIDs of the list by their keys: open addressing with linear probing,
// one node pointer a slot, kept at most half full.
class BIDKeys {
public:
    explicit BIDKeys(std::size_t expected) : mSlots(capacityFor(expected), nullptr) {}
    bool contains(std::string_view key) const {
        std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(key)&mask; mSlots[i]; i = (i + 1) & mask)
            if (keyOf(mSlots[i]) == key)
                return true;
        return false;
    }
    void insert(BIDNode* node) {
        if ((mUsed + 1) * 2 > mSlots.size()) {
            std::vector<BIDNode*> old(mSlots.size() * 2, nullptr);
            old.swap(mSlots);
            mUsed = 0;
            for (BIDNode* n : old)
                if (n)
                    insert(n);
        }
        std::string_view key = keyOf(node);
        std::size_t mask = mSlots.size() - 1;
        std::size_t i = std::hash<std::string_view>{}(key)&mask;
        for (; mSlots[i]; i = (i + 1) & mask)
            if (keyOf(mSlots[i]) == key)
                return; // the first node answers for its key
        mSlots[i] = node;
        ++mUsed;
    }

private:
    static std::size_t capacityFor(std::size_t expected) {
        std::size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        return capacity;
    }
    std::vector<BIDNode*> mSlots;
    std::size_t mUsed = 0;
};

} // namespace

RnvLine parseFileLine(const char* line, std::size_t length, const char* bid, FileNode** made) {
    *made = nullptr;
    FileFields f;
    RnvLine status = splitFileLine(line, length, bid, bid ? std::strlen(bid) : 0, &f);
    if (status != RNV_LINE_TAKEN)
        return status;
    FileNode* node = newFileNode(f.name, f.nameLength, f.date, f.dateLength, f.time, f.timeLength);
    if (!node)
        return RNV_LINE_NO_MEMORY;
    *made = node;
    return RNV_LINE_TAKEN;
}

namespace {

// Hands every line of the file (whole up to maxLine, NUL-terminated) to `take`:
// LISTING_READ at the end, LISTING_MALFORMED for a line too long or a read
// error, or the first other result of `take`.
template <typename Take> int forEachLine(FILE* in, std::size_t maxLine, Take take) {
    LineReader reader(fileno(in), maxLine);
    char* line;
    std::size_t length;
    for (;;) {
        LineReader::Result got = reader.next(line, length);
        if (got == LineReader::END)
            return LISTING_READ;
        if (got != LineReader::LINE)
            return LISTING_MALFORMED;
        int result = take(line, length);
        if (result != LISTING_READ)
            return result;
    }
}

} // namespace

int readBIDListing(FILE* in, BIDNode** out, std::size_t maxLine) {
    *out = nullptr;
    BIDNode* last = nullptr;
    // The duplicate test without a list walk. Listings normally come in BID
    // order: while every key is above all keys before it, none can be a
    // duplicate. The first key out of order fills a hash table from the list
    // so far, and the table answers from then on.
    bool ordered = true;
    std::string_view highest;
    std::unique_ptr<BIDKeys> seen;

    return forEachLine(in, maxLine, [&](const char* line, std::size_t length) {
        if (debugEnabled)
            debugLine("read buf: '%s'\n", line);
        if (length < 2 || line[0] != '#' || line[1] != 'B')
            return LISTING_READ;
        if (debugEnabled)
            debugLine("is BID \n");
        const char* keyStart = line + (length > 8 ? 8 : length);
        std::string_view key(keyStart, length > 8 ? keyLength(keyStart, length - 8) : 0);
        if (last) {
            if (ordered && key <= highest) {
                ordered = false;
                // sized once for the whole listing (a BID line takes some 40 bytes)
                struct stat st;
                std::size_t expected = fstat(fileno(in), &st) == 0 && st.st_size > 0
                                           ? static_cast<std::size_t>(st.st_size) / 40
                                           : 0;
                seen = std::make_unique<BIDKeys>(expected);
                for (BIDNode* node = *out; node; node = node->next)
                    seen->insert(node);
            }
            if (!ordered && seen->contains(key))
                return LISTING_READ;
        }
        BIDNode* node;
        RnvLine status = parseBIDLine(line, length, &node, last == nullptr);
        if (status == RNV_LINE_NO_MEMORY)
            return LISTING_NO_MEMORY;
        if (status != RNV_LINE_TAKEN)
            return LISTING_READ;
        if (ordered) {
            if (!last || keyOf(node) > highest)
                highest = keyOf(node);
        } else {
            seen->insert(node);
        }
        if (last)
            last->next = node;
        else
            *out = node;
        last = node;
        return LISTING_READ;
    });
}

int readFileListing(FILE* in, BIDNode* bid, std::size_t maxLine) {
    std::size_t bidLength = std::strlen(bid->bid);
    return forEachLine(in, maxLine, [&](const char* line, std::size_t length) {
        FileFields f;
        if (splitFileLine(line, length, bid->bid, bidLength, &f) != RNV_LINE_TAKEN)
            return LISTING_READ;
        if (!addFile(bid, f.name, f.nameLength, f.date, f.dateLength, f.time, f.timeLength))
            return LISTING_NO_MEMORY;
        return LISTING_READ;
    });
}

int countDeleteConfirmations(FILE* in, const char* bid, std::size_t maxLine) {
    std::string confirmation = std::string("#DELETED ") + (bid ? bid : "");
    int count = 0;
    int result = forEachLine(in, maxLine, [&](const char* line, std::size_t) {
        if (std::strncmp(line, confirmation.c_str(), 25) == 0)
            ++count;
        return LISTING_READ;
    });
    return result == LISTING_READ ? count : -1;
}

namespace {

ReadFile openOutput(const RnvTempDir& temp) {
    return openForReading(temp.outputPath());
}

// One listing call: runs BACKINT with the function and the input text and
// hands its output file to read. A failed call, an output file that cannot be
// read whole or a read that ran out of memory ends the program (the lists
// cannot go on without their data), after undo has dropped what the read
// built.
template <typename Read, typename Undo>
void runListing(const char* function, const char* input, const char* caller, Read read, Undo undo) {
    RnvTempDir temp;
    if (CallBackint(function, input, temp) != 0) {
        debugLine("rnv_int  %s  Unlinking %s\n", caller, temp.outputPath().c_str());
        std::string diagnostics = errorOutput(temp);
        temp.remove();
        backintFatal(ZELO_MSG(ZELO_BACKINT_FAILED), diagnostics);
    }
    int result = LISTING_MALFORMED;
    if (ReadFile f = openOutput(temp))
        result = read(f.get());
    debugLine("rnv_int  %s  Unlinking %s\n", caller, temp.outputPath().c_str());
    std::string diagnostics = errorOutput(temp);
    temp.remove();
    if (result != LISTING_READ) {
        undo();
        backintFatal(result == LISTING_NO_MEMORY ? ZELO_MSG(ZELO_MALLOC_FAILED)
                                                 : ZELO_MSG(ZELO_TMP_FILE_ERROR),
                     diagnostics);
    }
}

} // namespace

void getBID(BIDNode** out) {
    *out = nullptr;
    backintFunction = "inquire_detail";
    runListing(
        backintFunction, "#NULL", "getBID()", [out](FILE* f) { return readBIDListing(f, out); },
        [out] {
            freeBIDList(*out);
            *out = nullptr;
        });
}

void getFilesForBID(BIDNode* bid) {
    if (!bid)
        return;
    clearFiles(bid);
    runListing(
        backintFunction, bid->bid, "getFilesForBID()",
        [bid](FILE* f) { return readFileListing(f, bid); }, [bid] { clearFiles(bid); });
}

int deleteBID(const char* bid) {
    RnvTempDir temp;
    if (CallBackint("delete", bid ? bid : "", temp) != 0) {
        debugLine("rnv_int  deleteBID()  Unlinking %s\n", temp.outputPath().c_str());
        return -1;
    }
    ReadFile f = openOutput(temp);
    if (!f)
        return -1;
    int count = countDeleteConfirmations(f.get(), bid);
    debugLine("rnv_int  deleteBID()  Unlinking %s\n", temp.outputPath().c_str());
    return count;
}
