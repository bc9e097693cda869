// Executable lookup, command forms and the three calls that work through
// output files: the BID list, the file list of one BID, and delete.
#include "browser/rnv_int.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/app.h"
#include "browser/terminal.h"
#include "neb-system.h"

namespace {

std::string executablePath;
std::string hanaArguments; // " -u 'SID' " on SAP HANA, else empty

// Set by getBID and reused by getFilesForBID.
const char* backintFunction = "inquire_detail";

bool isCandidate(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

const char* profileText() {
    return profilePath ? profilePath : "";
}

// Strips the newline that ends a line read by getline.
size_t chomp(char* line, ssize_t read) {
    size_t length = static_cast<size_t>(read);
    if (length && line[length - 1] == '\n')
        line[--length] = '\0';
    return length;
}

// Blank, tab, line feed, carriage return, vertical tab, form feed: the
// separators of the listing's words. 0x09-0x0d and 0x20 in one test.
inline bool isBlank(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// Next blank-separated word at or after *pos within [0, length).
inline bool nextWord(const char* line, size_t length, size_t* pos, const char** word,
                     size_t* wordLength) {
    size_t i = *pos;
    while (i < length && isBlank(line[i]))
        ++i;
    if (i >= length)
        return false;
    size_t start = i;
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
    FILE* f = fopen(path.c_str(), "re");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        fwrite(buffer, 1, n, stderr);
    fclose(f);
    fputc('\n', stderr);
    return true;
}

FILE* openOutput(const RnvTempDir& temp) {
    return fopen(temp.outputPath().c_str(), "re");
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

bool environmentValue(const char* name, std::string& value) {
    value.clear();
    if (!name || !NEB_System::isEnvSet(name))
        return false;
    NEB_CString text = NEB_System::getenv(name);
    value.assign(text.data(), text.length());
    return true;
}

bool findInPath(const char* name, std::string& result) {
    if (!name)
        return false;
    std::string candidate = std::string("./") + name;
    if (isCandidate(candidate)) {
        result = candidate;
        return true;
    }
    std::string pathValue;
    if (!environmentValue("PATH", pathValue))
        return false;
    const char* entry = pathValue.c_str();
    while (true) {
        const char* end = strchr(entry, ':');
        size_t length = end ? static_cast<size_t>(end - entry) : strlen(entry);
        if (length) {
            candidate.assign(entry, length);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (isCandidate(candidate)) {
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
        ok = findInPath(chosen.c_str(), found);
        // An absolute or relative path given by the user is also taken as it
        // stands; the lookup alone never finds it.
        if (!ok && chosen.find('/') != std::string::npos && isCandidate(chosen)) {
            found = chosen;
            ok = true;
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
                       shellQuote(profileText()) +
                       " -f <function> -i <input> -o <output> > /dev/null";
    debugLine("backint call '%s'\n", form.c_str());
    return 1;
}

std::string listCommand(const char* function, const std::string& inputName,
                        const std::string& outputName) {
    return shellQuote(executablePath) + hanaArguments + " -p " + shellQuote(profileText()) +
           " -f " + shellQuote(function ? function : "") + " -i " + shellQuote(inputName) + " -o " +
           shellQuote(outputName) + " > /dev/null";
}

std::string restoreCommand(const char* function, const std::string& inputName) {
    return shellQuote(executablePath) + " -p " + shellQuote(profileText()) + " -f " +
           shellQuote(function ? function : "") + " -i " + shellQuote(inputName);
}

std::string restoreQVDCommand(const char* function, const char* bid) {
    return shellQuote(executablePath) + " -p " + shellQuote(profileText()) + " -f " +
           shellQuote(function ? function : "") + " -b " + shellQuote(bid ? bid : "");
}

int CallBackint(const char* function, std::string_view inputText, RnvTempDir& temp) {
    if (!temp.writeInput(inputText))
        return -1;
    std::string command = listCommand(function, temp.inputPath(), temp.outputPath());
    debugLine("rnv_int  CallBackint()  Commandline: %s\n", command.c_str());
    fflush(stdout);
    int status = runBackintCommand(command);
    if (debugEnabled) {
        fputs("Inputfile:\n", stderr);
        if (!dumpFile(temp.inputPath())) {
            fputs("inputfile doesn't exist", stderr);
            return -1;
        }
        fputs("Outputfile:\n", stderr);
        if (!dumpFile(temp.outputPath())) {
            fputs("outputfile doesn't exist", stderr);
            temp.removeInput();
            return -1;
        }
        debugLine("rnv_int  CallBackint()  Unlinking %s\n", temp.inputPath().c_str());
    }
    temp.removeInput();
    return status;
}

RnvLine parseBIDLine(const char* line, size_t length, BIDNode** made, bool first) {
    *made = nullptr;
    if (length < 2 || line[0] != '#' || line[1] != 'B')
        return RNV_LINE_IGNORED;
    size_t pos = 0;
    const char* tag;
    size_t tagLength;
    const char* bid;
    size_t bidLength;
    nextWord(line, length, &pos, &tag, &tagLength);
    if (!nextWord(line, length, &pos, &bid, &bidLength))
        return RNV_LINE_REFUSED;
    if (bidLength > BID_TEXT_MAX || memchr(bid, '\0', bidLength)) {
        if (debugEnabled)
            debugLine("BID word of %zu characters refused\n", bidLength);
        return RNV_LINE_REFUSED;
    }
    char bidText[BID_TEXT_MAX + 1];
    memcpy(bidText, bid, bidLength);
    bidText[bidLength] = '\0';

    long sequence = 0;
    const char* word;
    size_t wordLength;
    if (nextWord(line, length, &pos, &word, &wordLength)) {
        // plain decimal digits are read here; other forms (sign, "0x", a
        // leading "0" for octal) by strtol on a copy of the word, since the
        // line need not end after it
        size_t i = 0;
        if (wordLength < 10 && word[0] >= '1' && word[0] <= '9') {
            while (i < wordLength && word[i] >= '0' && word[i] <= '9')
                sequence = sequence * 10 + (word[i++] - '0');
        }
        if (i < wordLength)
            sequence = strtol(std::string(word, wordLength).c_str(), nullptr, 0);
        if (sequence > INT32_MAX)
            sequence = INT32_MAX;
        if (sequence < INT32_MIN)
            sequence = INT32_MIN;
    }
    int level = -1;
    const char* levelWord = "";
    size_t levelLength = 0;
    if (nextWord(line, length, &pos, &levelWord, &levelLength) && levelLength == 6 &&
        memcmp(levelWord, "level", 5) == 0) {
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
    size_t nameLength;
    const char* date;
    size_t dateLength;
    const char* time;
    size_t timeLength;
};

RnvLine splitFileLine(const char* line, size_t length, const char* bid, size_t bidLength,
                      FileFields* f) {
    if (length < 2 || line[0] != '#' || line[1] != 'B')
        return RNV_LINE_IGNORED;
    if (bidLength != 16 || length < 24 || memcmp(line + 8, bid, 16) != 0)
        return RNV_LINE_IGNORED;
    if (length <= 25)
        return RNV_LINE_REFUSED; // no room for a name
    const char* rest = line + 25;
    size_t restLength = length - 25;
    if (const char* tab = static_cast<const char*>(memchr(rest, '\t', restLength))) {
        size_t nameLength = static_cast<size_t>(tab - rest);
        if (nameLength == 0)
            return RNV_LINE_REFUSED;
        *f = {rest, nameLength, tab + 1, restLength - nameLength - 1, "", 0};
        return RNV_LINE_TAKEN;
    }
    if (restLength <= 20)
        return RNV_LINE_REFUSED;
    size_t nameLength = restLength - 20;
    const char* stamp = rest + nameLength + 1;
    size_t pos = 0;
    *f = {rest, nameLength, "", 0, "", 0};
    if (nextWord(stamp, 19, &pos, &f->date, &f->dateLength))
        nextWord(stamp, 19, &pos, &f->time, &f->timeLength);
    return RNV_LINE_TAKEN;
}

// The characters of the duplicate test: up to 16, ending early at the text's
// end (compared like strncmp over 16 characters).
size_t keyLength(const char* text, size_t length) {
    size_t n = 0;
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
    explicit BIDKeys(size_t expected) : slots_(capacityFor(expected), nullptr) {}
    bool contains(std::string_view key) const {
        size_t mask = slots_.size() - 1;
        for (size_t i = std::hash<std::string_view>{}(key)&mask; slots_[i]; i = (i + 1) & mask)
            if (keyOf(slots_[i]) == key)
                return true;
        return false;
    }
    void insert(BIDNode* node) {
        if ((used_ + 1) * 2 > slots_.size()) {
            std::vector<BIDNode*> old(slots_.size() * 2, nullptr);
            old.swap(slots_);
            used_ = 0;
            for (BIDNode* n : old)
                if (n)
                    insert(n);
        }
        std::string_view key = keyOf(node);
        size_t mask = slots_.size() - 1;
        size_t i = std::hash<std::string_view>{}(key)&mask;
        for (; slots_[i]; i = (i + 1) & mask)
            if (keyOf(slots_[i]) == key)
                return; // the first node answers for its key
        slots_[i] = node;
        ++used_;
    }

private:
    static size_t capacityFor(size_t expected) {
        size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        return capacity;
    }
    std::vector<BIDNode*> slots_;
    size_t used_ = 0;
};

} // namespace

RnvLine parseFileLine(const char* line, size_t length, const char* bid, FileNode** made) {
    *made = nullptr;
    FileFields f;
    RnvLine status = splitFileLine(line, length, bid, bid ? strlen(bid) : 0, &f);
    if (status != RNV_LINE_TAKEN)
        return status;
    FileNode* node = newFileNode(f.name, f.nameLength, f.date, f.dateLength, f.time, f.timeLength);
    if (!node)
        return RNV_LINE_NO_MEMORY;
    *made = node;
    return RNV_LINE_TAKEN;
}

int readBIDListing(FILE* in, BIDNode** out) {
    *out = nullptr;
    BIDNode* last = nullptr;
    // The duplicate test without a list walk. Listings normally come in BID
    // order: while every key is above all keys before it, none can be a
    // duplicate. The first key out of order fills a hash table from the list
    // so far, and the table answers from then on.
    bool ordered = true;
    std::string_view highest;
    std::unique_ptr<BIDKeys> seen;

    char* line = nullptr;
    size_t capacity = 0;
    ssize_t read;
    int result = 0;
    while ((read = getline(&line, &capacity, in)) != -1) {
        size_t length = chomp(line, read);
        if (debugEnabled)
            debugLine("read buf: '%s'\n", line);
        if (length < 2 || line[0] != '#' || line[1] != 'B')
            continue;
        if (debugEnabled)
            debugLine("is BID \n");
        const char* keyStart = line + (length > 8 ? 8 : length);
        std::string_view key(keyStart, length > 8 ? keyLength(keyStart, length - 8) : 0);
        if (last) {
            if (ordered && key <= highest) {
                ordered = false;
                // sized once for the whole listing (a BID line takes some 40 bytes)
                struct stat st;
                size_t expected = fstat(fileno(in), &st) == 0 && st.st_size > 0
                                      ? static_cast<size_t>(st.st_size) / 40
                                      : 0;
                seen = std::make_unique<BIDKeys>(expected);
                for (BIDNode* node = *out; node; node = node->next)
                    seen->insert(node);
            }
            if (!ordered && seen->contains(key))
                continue;
        }
        BIDNode* node;
        RnvLine status = parseBIDLine(line, length, &node, last == nullptr);
        if (status == RNV_LINE_NO_MEMORY) {
            result = -1;
            break;
        }
        if (status != RNV_LINE_TAKEN)
            continue;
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
    }
    free(line);
    return result;
}

int readFileListing(FILE* in, BIDNode* bid) {
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t read;
    int result = 0;
    size_t bidLength = strlen(bid->bid);
    while ((read = getline(&line, &capacity, in)) != -1) {
        size_t length = chomp(line, read);
        FileFields f;
        if (splitFileLine(line, length, bid->bid, bidLength, &f) != RNV_LINE_TAKEN)
            continue;
        if (!addFile(bid, f.name, f.nameLength, f.date, f.dateLength, f.time, f.timeLength)) {
            result = -1;
            break;
        }
    }
    free(line);
    return result;
}

int countDeleteConfirmations(FILE* in, const char* bid) {
    std::string confirmation = std::string("#DELETED ") + (bid ? bid : "");
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t read;
    int count = 0;
    while ((read = getline(&line, &capacity, in)) != -1) {
        chomp(line, read);
        if (strncmp(line, confirmation.c_str(), 25) == 0)
            ++count;
    }
    free(line);
    return count;
}

namespace {

// One listing call: runs BACKINT with the function and the input text and
// hands its output file to read. A failed call, an unreadable output file or
// a read that ran out of memory ends the program (the lists cannot go on
// without their data), after undo has dropped what the read built.
template <typename Read, typename Undo>
void runListing(const char* function, const char* input, const char* caller, Read read,
                Undo undo) {
    RnvTempDir temp;
    if (CallBackint(function, input, temp) != 0) {
        debugLine("rnv_int  %s  Unlinking %s\n", caller, temp.outputPath().c_str());
        temp.remove();
        fatalError(ZELO_MSG(ZELO_BACKINT_FAILED));
    }
    FILE* f = openOutput(temp);
    if (!f) {
        temp.remove();
        fatalError(ZELO_MSG(ZELO_TMP_FILE_ERROR));
    }
    int result = read(f);
    fclose(f);
    debugLine("rnv_int  %s  Unlinking %s\n", caller, temp.outputPath().c_str());
    temp.remove();
    if (result < 0) {
        undo();
        fatalError(ZELO_MSG(ZELO_MALLOC_FAILED));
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
    FILE* f = openOutput(temp);
    if (!f)
        return -1;
    int count = countDeleteConfirmations(f, bid);
    fclose(f);
    debugLine("rnv_int  deleteBID()  Unlinking %s\n", temp.outputPath().c_str());
    return count;
}
