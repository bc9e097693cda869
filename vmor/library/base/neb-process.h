// One shell command run as a child process on a pipe: either its standard
// output is read line by line, or lines are written to its standard input.
//
// Read mode: construct, getLine until isClosed(), then getRc. Write mode:
// construct, putLine as often as needed, then getRc, which closes the pipe.
// The destructor closes a pipe still open and waits for the child.
#ifndef NEB_PROCESS_H
#define NEB_PROCESS_H

#include <cstddef>
#include <cstdio>

#include "neb-cstring.h"
#include "neb-errnoexception.h"
#include "neb-exception.h"
#include "neb-growingbuffer.h"

class NEB_Process {
public:
    enum Mode { PROCESS_READ = 0, PROCESS_WRITE = 1 };

    // A failure of the pipe: message RNV7535W (error number and text of the
    // cause), then the command line and a line feed. Code 1, so its message
    // carries the call stack.
    class Exception : public NEB_Exception {
    public:
        Exception(const NEB_CString& command, const NEB_ErrnoException& cause);
        Exception(const Exception& other) = default;
        ~Exception() override;
        Exception* clone() const override;
        [[noreturn]] void raise() const override;
    };

    // Starts the command with the shell. logCommand reports it (RNV7536I) to
    // the installed reporter; traceCommand writes it to the trace. A mode
    // other than PROCESS_READ and PROCESS_WRITE: NEB_IllegalParameterException.
    // The trace, the report and the exceptions show the command with the
    // values of its secret options masked (NEB_System::maskSecrets).
    NEB_Process(const NEB_CString& command, int mode, bool logCommand, bool traceCommand);
    // As above, showing shownCommand in place of the command: for a caller
    // that masked its secrets before it quoted the command line.
    NEB_Process(const NEB_CString& command, const NEB_CString& shownCommand, int mode,
                bool logCommand, bool traceCommand);
    virtual ~NEB_Process();
    NEB_Process(const NEB_Process&) = delete;
    // Only an assignment to itself is allowed (NEB_IllegalAccessException).
    virtual NEB_Process& operator=(const NEB_Process& other);

    // The next line of output with its line feed (the last one may have
    // none). At the end of the output the pipe is closed and the empty text
    // comes back, also on every later call.
    NEB_CString getLine();
    // Writes the line and a line feed. A child that is gone gives a
    // NEB_Process::Exception, never a SIGPIPE; after getRc closed the pipe:
    // NEB_IllegalStateException.
    void putLine(const NEB_CString& line);
    // Read mode: the exit code, the signal number of a killed child, or -1
    // when closing failed; only once the output was read to its end. Write
    // mode: closes the pipe and gives the raw wait status.
    int getRc();

    bool isClosed() const { return mClosed; }
    int getMode() const { return mMode; }
    const NEB_CString& getCommand() const { return mCommand; }

private:
    enum Fill { MORE, END, STALLED };
    // Appends what the child wrote next to mBuffer: MORE, END of the output,
    // or STALLED when nothing can be read now.
    Fill fill();
    // The buffered text up to end, which leaves the buffer.
    NEB_CString takeLine(size_t end);
    // At the end of the output: closes the pipe and keeps the wait status.
    void close();

    NEB_CString mCommand;
    // What traces, reports and exceptions show of mCommand.
    NEB_CString mShownCommand;
    FILE* mHandle;
    int mMode;
    int mRc;
    bool mClosed;
    // Output read but not yet handed out: mBuffer from mStart on; the bytes
    // from mScanned on have not been searched for a line feed yet.
    NEB_GrowingBuffer mBuffer;
    size_t mStart;
    size_t mScanned;
};

#endif
