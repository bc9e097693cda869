/*
 * Starts a shell command as a child in its own process group, with standard input on /dev/null,
 * standard error in a newly created file and, optionally, standard output on a pipe. It then waits
 * for the child and turns the wait status into an exit code. LineReader reads a descriptor such as
 * that pipe in 64 KiB chunks and hands out lines in place from one buffer. Lines over its limit
 * are cut and the rest of each is dropped. Waits and interrupted reads call cancelPoint, and the
 * destructor kills and reaps a child that was never waited for.
 */
#include "browser/rnv_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "browser/signals.h"

namespace {

constexpr std::size_t CHUNK = 64 * 1024;

} // namespace

BackintChild::~BackintChild() {
    closePipe();
    if (mPid > 0) {
        // The group first, so commands the shell started die too; then the child itself, in case
        // its group was never set up.
        kill(-mPid, SIGKILL);
        kill(mPid, SIGKILL);
        // Retries only on EINTR, so the killed child is reaped and leaves no zombie.
        while (waitpid(mPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void BackintChild::closePipe() {
    if (mPipe >= 0) {
        close(mPipe);
        mPipe = -1;
    }
}

bool BackintChild::start(const std::string& command, const std::string& errorPath, bool toPipe) {
    int errorFd =
        open(errorPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (errorFd < 0)
        return false;
    int fds[2] = {-1, -1};
    if (toPipe && pipe2(fds, O_CLOEXEC) != 0) {
        close(errorFd);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Close-on-exec like every descriptor of the program: dup2 clears the
        // flag on the copy only, so a descriptor that already is standard
        // input keeps it unless it is cleared here.
        int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull == STDIN_FILENO) {
            fcntl(devNull, F_SETFD, 0);
        } else if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            close(devNull);
        }
        if (toPipe)
            dup2(fds[1], STDOUT_FILENO);
        dup2(errorFd, STDERR_FILENO);
        // An ignored SIGPIPE would stay ignored across exec, so the command gets the default back.
        std::signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails: 127 is the shell's code for a command that could not run,
        // and _exit skips the parent's exit handlers.
        _exit(127);
    }
    // The parent drops its write end; otherwise the reader would never see end of file.
    close(errorFd);
    if (toPipe)
        close(fds[1]);
    if (pid < 0) {
        if (toPipe)
            close(fds[0]);
        return false;
    }
    // Also here: the child may not have run yet when a cancel kills its group.
    setpgid(pid, pid);
    mPid = pid;
    if (toPipe)
        mPipe = fds[0];
    return true;
}

int BackintChild::wait() {
    closePipe();
    if (mPid <= 0)
        return -1;
    int status = -1;
    // Other errors give -1; an interrupted wait reaches the cancel point and waits again.
    while (waitpid(mPid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
        cancelPoint();
    }
    mPid = -1;
    return status;
}

int exitStatusOf(int waitStatus) {
    if (waitStatus == -1)
        return -1;
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// A limit of 0 becomes 1, so a long line always has bytes to return.
LineReader::LineReader(int fd, std::size_t maxLine) : mFd(fd), mMaxLine(maxLine ? maxLine : 1) {
    mBuffer.resize(CHUNK + 1);
}

long LineReader::fill() {
    if (mAtEnd)
        return 0;
    // Room for a whole chunk and the terminating NUL behind the bytes held.
    if (mStart > 0) {
        // Unread bytes move to the front, so the buffer grows only by what is still held.
        std::memmove(mBuffer.data(), mBuffer.data() + mStart, mEnd - mStart);
        mEnd -= mStart;
        mStart = 0;
    }
    if (mBuffer.size() < mEnd + CHUNK + 1)
        mBuffer.resize(mEnd + CHUNK + 1);
    for (;;) {
        ssize_t n = read(mFd, mBuffer.data() + mEnd, CHUNK);
        if (n > 0) {
            mEnd += static_cast<std::size_t>(n);
            return n;
        }
        if (n == 0) {
            mAtEnd = true;
            return 0;
        }
        if (errno != EINTR)
            return -1;
        cancelPoint();
    }
}

LineReader::Result LineReader::next(char*& line, std::size_t& length) {
    std::size_t scanned = 0; // bytes behind mStart known to hold no line feed
    for (;;) {
        char* begin = mBuffer.data() + mStart;
        std::size_t held = mEnd - mStart;
        // The search starts behind the bytes already scanned, so each byte is searched once
        // however often the buffer refills.
        auto* found = static_cast<char*>(std::memchr(begin + scanned, '\n', held - scanned));
        if (found) {
            std::size_t lineLength = static_cast<std::size_t>(found - begin);
            mStart += lineLength + 1;
            // This line feed ends the rest of a long line, which is dropped.
            if (mSkipping) {
                mSkipping = false;
                scanned = 0;
                continue;
            }
            line = begin;
            if (lineLength > mMaxLine) {
                begin[mMaxLine] = '\0';
                length = mMaxLine;
                return LONG_LINE;
            }
            *found = '\0';
            length = lineLength;
            return LINE;
        }
        if (mSkipping) {
            // Nothing of a long line's rest is kept.
            mStart = mEnd = 0;
        } else if (held > mMaxLine) {
            begin[mMaxLine] = '\0';
            line = begin;
            length = mMaxLine;
            mStart = mEnd;
            mSkipping = true;
            return LONG_LINE;
        }
        scanned = mEnd - mStart;
        long n = fill();
        if (n < 0)
            return FAILED;
        if (n == 0) {
            held = mEnd - mStart;
            if (held == 0) {
                mSkipping = false;
                return END;
            }
            // The last line, without a line feed.
            begin = mBuffer.data() + mStart;
            // fill left room for this NUL behind the last bytes read.
            begin[held] = '\0';
            line = begin;
            length = held;
            mStart = mEnd;
            return LINE;
        }
    }
}
