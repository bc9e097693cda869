// The private temporary directory of one BACKINT call.
//
// Each call gets a directory of its own from mkdtemp (mode 0700, under TMPDIR
// or /tmp); its input file is created exclusively inside it and the output
// and error files are named inside it, so no other user can guess, pre-create
// or swap any of them. The destructor removes the files and the directory, on
// every way out, also when the program is ending.
#ifndef BROWSER_RNV_TEMPDIR_H
#define BROWSER_RNV_TEMPDIR_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// A file opened for reading, closed with its owner.
using ReadFile = std::unique_ptr<FILE, int (*)(FILE*)>;
// The file opened for reading (close-on-exec); empty when it cannot be.
ReadFile openForReading(const std::string& path);

// A file written by the program, owned: closed on every way out. Every write
// and the close are checked, so a full disk never cuts a request silently.
class WrittenFile {
public:
    WrittenFile() = default;
    explicit WrittenFile(FILE* file) : mFile(file) {}
    ~WrittenFile();
    WrittenFile(WrittenFile&& other) noexcept : mFile(other.mFile), mError(other.mError) {
        other.mFile = nullptr;
    }
    WrittenFile& operator=(WrittenFile&&) = delete;
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;

    bool isOpen() const { return mFile != nullptr; }
    FILE* get() const { return mFile; }
    // Writes the bytes as they are; a failure is remembered.
    void write(std::string_view text);
    void flush();
    // Closes the file: true when it was open and every write and the close
    // succeeded.
    bool close();
    // The errno of the first failure (0: none seen).
    int error() const { return mError; }

private:
    void failed();

    FILE* mFile = nullptr;
    int mError = 0;
};

class RnvTempDir {
public:
    RnvTempDir();
    ~RnvTempDir();
    RnvTempDir(const RnvTempDir&) = delete;
    RnvTempDir& operator=(const RnvTempDir&) = delete;

    // False when the directory could not be made.
    bool ok() const { return !mDir.empty(); }
    const std::string& dir() const { return mDir; }
    const std::string& inputPath() const { return mInput; }
    const std::string& outputPath() const { return mOutput; }
    // Where the executable's standard error goes.
    const std::string& errorPath() const { return mError; }

    // Creates the input file exclusively (mode 0600) and writes `text` into it
    // exactly: true on success.
    bool writeInput(std::string_view text);
    // Opens the input file exclusively for writing line by line (not open on
    // failure).
    WrittenFile openInput();
    void removeInput();
    // Removes the files and the directory now; the object is then empty.
    void remove();

private:
    std::string mDir;
    std::string mInput;
    std::string mOutput;
    std::string mError;
};

#endif
