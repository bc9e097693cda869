#include "neb-process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "neb-exithook.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalparameterexception.h"
#include "neb-illegalstateexception.h"
#include "neb-nlswrapper.h"
#include "neb-reporter.h"
#include "neb-stacktracemark.h"
#include "neb-system.h"

#define NEB_SYS_TRACE_UNIT "neb-process"
#include "neb-systemtrace.h"

static NEB_ExitHook nebExitHook;

namespace {

const char* const kUnit = "neb-process";

// Writing to a child that has gone raises SIGPIPE, whose default action ends
// the whole program. For the length of a write or a close the signal is
// blocked in this thread, and one it raised is taken back before the mask is
// restored, so the failure arrives as EPIPE; a SIGPIPE that was pending
// already is left for its owner. The process's signal dispositions are not
// touched.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&mPipe);
        sigaddset(&mPipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        mWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &mPipe, &mOld);
    }
    ~SigpipeBlock() {
        if (!mWasPending) {
            const int saved = errno;
            sigset_t pending;
            sigemptyset(&pending);
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
                struct timespec none = {0, 0};
                while (sigtimedwait(&mPipe, nullptr, &none) < 0 && errno == EINTR) {
                }
            }
            errno = saved;
        }
        pthread_sigmask(SIG_SETMASK, &mOld, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t mPipe;
    sigset_t mOld;
    bool mWasPending;
};

int closePipe(FILE* handle) {
    SigpipeBlock block;
    return ::pclose(handle);
}

// Room offered to one read: what a pipe holds at most.
const size_t kReadChunk = 65536;

} // namespace

// --- NEB_Process::Exception -------------------------------------------------

NEB_Process::Exception::Exception(const NEB_CString& command, const NEB_ErrnoException& cause)
    : NEB_Exception(1) {
    NEB_WString text = NEB_NlsWrapper_getMessage(7535, "RNV7535W", cause.getErrorNumber(),
                                                 cause.getErrorText().toCString().data());
    text += NEB_WString(command);
    text += L'\n';
    setText(text);
}

NEB_Process::Exception::~Exception() {}

NEB_Process::Exception* NEB_Process::Exception::clone() const {
    return new Exception(*this);
}

void NEB_Process::Exception::raise() const {
    throw Exception(*this);
}

// --- NEB_Process ------------------------------------------------------------

NEB_Process::NEB_Process(const NEB_CString& command, int mode, bool logCommand, bool traceCommand)
    : NEB_Process(command, NEB_System::maskSecrets(command), mode, logCommand, traceCommand) {}

NEB_Process::NEB_Process(const NEB_CString& command, const NEB_CString& shownCommand, int mode,
                         bool logCommand, bool traceCommand)
    : mCommand(command), mShownCommand(shownCommand), mHandle(nullptr), mMode(mode), mRc(-1),
      mClosed(false), mStart(0), mScanned(0) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "NEB_Process(mode=" << mode << ")");
    if (traceCommand)
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "cmd='" << mShownCommand.data() << "'");
    if (logCommand)
        NEB_Reporter::reportInfo(NEB_NlsWrapper_getMessage(7536, "RNV7536I", mShownCommand.data()));
    // "e": the parent's end of the pipe is not inherited by other children,
    // which would otherwise keep it open and hide the end of the output.
    const char* type = mode == PROCESS_READ ? "re" : mode == PROCESS_WRITE ? "we" : nullptr;
    if (type == nullptr)
        throw NEB_IllegalParameterException(NEB_System::numberToString(mode),
                                            NEB_WString("PROCESS_READ"), NEB_CString(kUnit),
                                            __LINE__, 0);
    errno = 0;
    mHandle = ::popen(command.data(), type);
    const int err = errno;
    NEB_SYS_TRACE(NEB_DefaultTrace::ALL, "mHandle"
                                             << "=" << static_cast<const void*>(mHandle));
    if (mHandle == nullptr)
        throw Exception(mShownCommand, NEB_ErrnoException(kUnit, __LINE__, err, 0));
}

NEB_Process::~NEB_Process() {
    if (!mClosed && mHandle != nullptr)
        closePipe(mHandle);
}

NEB_Process& NEB_Process::operator=(const NEB_Process& other) {
    if (this == &other)
        return *this;
    throw NEB_IllegalAccessException(NEB_CString(kUnit), __LINE__, 0);
}

NEB_Process::Fill NEB_Process::fill() {
    const int fd = ::fileno(mHandle);
    for (;;) {
        ssize_t n = ::read(fd, mBuffer.spare(kReadChunk), kReadChunk);
        if (n > 0) {
            mBuffer.commit(static_cast<size_t>(n));
            return MORE;
        }
        if (n == 0)
            return END;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return STALLED;
        throw Exception(mShownCommand, NEB_ErrnoException(kUnit, __LINE__, errno, 0));
    }
}

void NEB_Process::close() {
    mClosed = true;
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, "eof reached -> close pipe");
    FILE* handle = mHandle;
    mHandle = nullptr;
    mRc = closePipe(handle);
    if (mRc == -1)
        throw Exception(mShownCommand, NEB_ErrnoException(kUnit, __LINE__, errno, 0));
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, "mRc"
                                                         << "=" << mRc);
}

NEB_CString NEB_Process::getLine() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MAX);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MAX, "getLine()");
    if (mMode != PROCESS_READ)
        throw NEB_IllegalStateException(NEB_CString(kUnit), __LINE__, 0);
    if (mClosed)
        return NEB_CString();
    // The output is read in large chunks and each byte is searched once, so
    // a line of any length costs time in proportion to its length.
    Fill state = MORE;
    for (;;) {
        if (mScanned < mBuffer.size()) {
            const char* base = mBuffer.data();
            const void* feed = std::memchr(base + mScanned, '\n', mBuffer.size() - mScanned);
            if (feed != nullptr)
                return takeLine(static_cast<size_t>(static_cast<const char*>(feed) - base) + 1);
        }
        mScanned = mBuffer.size();
        state = fill();
        if (state != MORE)
            break;
    }
    // The end of the output, or a read that cannot go on now: what is left,
    // without a line feed.
    NEB_CString rest = takeLine(mBuffer.size());
    if (state == END)
        close();
    return rest;
}

NEB_CString NEB_Process::takeLine(size_t end) {
    NEB_CString line(mBuffer.data() + mStart, end - mStart);
    mStart = mScanned = end;
    if (mStart == mBuffer.size()) {
        mBuffer.clear();
        mStart = mScanned = 0;
    } else if (mStart >= kReadChunk && mStart * 2 >= mBuffer.size()) {
        // Lines handed out leave the buffer once they are most of it.
        mBuffer.consume(mStart);
        mScanned -= mStart;
        mStart = 0;
    }
    return line;
}

void NEB_Process::putLine(const NEB_CString& line) {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "putLine");
    if (mMode != PROCESS_WRITE || mClosed)
        throw NEB_IllegalStateException(NEB_CString(kUnit), __LINE__, 0);
    SigpipeBlock block;
    // Written through at once, so a child that has gone is reported here and
    // not by a later close.
    const size_t length = line.length();
    if ((length > 0 && ::fwrite(line.data(), 1, length, mHandle) != length) ||
        ::fputc('\n', mHandle) == EOF || ::fflush(mHandle) != 0)
        throw Exception(mShownCommand, NEB_ErrnoException(kUnit, __LINE__, errno, 0));
}

int NEB_Process::getRc() {
    NEB_StackTraceMark mark(kUnit, __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "getRc()");
    if (mMode == PROCESS_WRITE) {
        if (!mClosed) {
            mClosed = true;
            FILE* handle = mHandle;
            mHandle = nullptr;
            mRc = closePipe(handle);
        }
        return mRc;
    }
    if (!mClosed)
        throw NEB_IllegalStateException(NEB_CString(kUnit), __LINE__, 0);
    const int s = mRc;
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "mRc"
                                                         << "=" << s);
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "tmpRc"
                                                         << "=" << (s >> 8));
    int result;
    const int low = s & 0x7f;
    if (low == 0) {
        result = (s >> 8) & 0xff;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "terminated with rc = " << result);
    } else if (low != 0x7f) {
        result = low;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "terminated with signal = " << result);
    } else if ((s & 0xff) == 0x7f) {
        result = (s >> 8) & 0xff;
        NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "stopped with signal = " << result);
    } else {
        // A failed close (-1) ends here and stays -1.
        result = s >> 8;
    }
    NEB_SYS_TRACE(NEB_DefaultTrace::APPLICATION_MIN, "tmpRc"
                                                         << "=" << result);
    return result;
}
