// The private temporary directory of one BACKINT call.
//
// Each call gets a directory of its own from mkdtemp (mode 0700, under TMPDIR
// or /tmp); its input file is created exclusively inside it and the output
// file is named inside it, so no other user can guess, pre-create or swap
// either name. The destructor removes both files and the directory. Every live
// directory is also registered, so that a fatal box or Ctrl-C, which leave
// through exit() without unwinding, still remove it (backintCleanup).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class RnvTempDir {
public:
    RnvTempDir();
    ~RnvTempDir();
    RnvTempDir(const RnvTempDir&) = delete;
    RnvTempDir& operator=(const RnvTempDir&) = delete;

    // False when the directory could not be made.
    bool ok() const { return !dir_.empty(); }
    const std::string& dir() const { return dir_; }
    const std::string& inputPath() const { return input_; }
    const std::string& outputPath() const { return output_; }

    // Creates the input file exclusively (mode 0600) and writes `text` into it
    // exactly: true on success.
    bool writeInput(std::string_view text);
    // Opens the input file exclusively for writing line by line; none on failure.
    FILE* openInput();
    void removeInput();
    void removeOutput();
    // Removes both files and the directory now; the object is then empty.
    void remove();

    // Removes every directory still registered; safe to call more than once.
    static void removeAll();

private:
    std::string dir_;
    std::string input_;
    std::string output_;
};
