// One run of the BACKINT executable as a child process, and the reading of
// what it writes, line by line with a bound on the line length.
#ifndef BROWSER_RNV_PROCESS_H
#define BROWSER_RNV_PROCESS_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// A command run through the shell, in a process group of its own, with its
// standard input on /dev/null, so a Ctrl-C on the terminal reaches only the
// program, and with its standard error in a file: nothing it prints can land
// on the full screen. Waiting is a safe point (a cancel ends the program
// there). An object that still holds a running child when it is destroyed
// (the program is ending) kills the child's process group and reaps it.
class BackintChild {
public:
    BackintChild() = default;
    ~BackintChild();
    BackintChild(const BackintChild&) = delete;
    BackintChild& operator=(const BackintChild&) = delete;

    // Starts the command; its standard error goes to `errorPath` (created
    // exclusively, mode 0600), its standard output to a pipe when `toPipe`.
    // False when it could not be started.
    bool start(const std::string& command, const std::string& errorPath, bool toPipe);
    // The read end of the output pipe (-1 without one).
    int output() const { return mPipe; }
    // Closes the pipe and waits for the end of the child: its wait status, or
    // -1 when there is no child to wait for.
    int wait();

private:
    void closePipe();

    pid_t mPid = -1;
    int mPipe = -1;
};

// The exit status of a wait status: the child's code, 128 + the signal that
// ended it, or -1.
int exitStatusOf(int waitStatus);

// Lines of a file or a pipe, each whole up to `maxLine` bytes, whatever its
// length; memory stays bounded by that limit. A read interrupted by a signal
// reaches the safe point and goes on.
class LineReader {
public:
    // The longest line taken whole: 16 MiB.
    static constexpr std::size_t MAX_LINE = 16u << 20;

    enum Result {
        LINE,      // a line, without its line feed
        LONG_LINE, // a line longer than maxLine: its first maxLine bytes; the
                   // rest up to the line feed is passed over
        END,       // no more input
        FAILED     // a read error
    };

    explicit LineReader(int fd, std::size_t maxLine = MAX_LINE);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, NUL-terminated (it may hold further NUL bytes), valid
    // until the next call.
    Result next(char*& line, std::size_t& length);
    // Bytes held for lines now, for the memory bound's tests.
    std::size_t capacity() const { return mBuffer.capacity(); }

private:
    // Reads more into the buffer: bytes read, 0 at the end, -1 on an error.
    long fill();

    int mFd;
    std::size_t mMaxLine;
    std::vector<char> mBuffer;
    std::size_t mStart = 0; // first byte not yet handed out
    std::size_t mEnd = 0;   // end of the bytes read
    bool mSkipping = false; // passing over the rest of a long line
    bool mAtEnd = false;
};

#endif
