// Scoped call-stack mark. A function that wants to appear in an exception's
// call stack opens one as its first statement:
//     NEB_StackTraceMark mark("neb-file", __LINE__, NEB_DefaultTrace::APPLICATION_MIN);
// The marks of a thread form a chain of frames in thread-local storage; every
// exception captures that chain as text. Marks also write entry and exit
// lines into the default trace at their level, and with DEADLOCK_MIN tracing
// they watch for threads that opened no mark for more than 4 seconds.
//
// NEB_StackTraceMark::init must run before marks are used; marks opened
// before it do nothing.
#ifndef NEB_STACKTRACEMARK_H
#define NEB_STACKTRACEMARK_H

#include <pthread.h>
#include <time.h>

#include "neb-cstring.h"

class NEB_StackTraceMark {
public:
    struct Frame {
        const char* file;
        int line;
        bool lastPushed;
        bool active;
        Frame* child;
        Frame* parent;
        NEB_CString* text;
    };

    struct ThreadWatch {
        time_t lastSeen;
        ThreadWatch* prev;
        ThreadWatch* next;
        Frame* root;
        pthread_t thread;
    };

    // Receiver of a dump, innermost frame first.
    class Dump {
    public:
        virtual void frame(const char* file, int line, const NEB_CString* text, bool active) = 0;
        virtual void noCallstack() = 0;
        virtual ~Dump() {}
    };

    // Collects a dump as text, one line per frame.
    class DumpImpl : public Dump {
    public:
        void frame(const char* file, int line, const NEB_CString* text, bool active) override;
        void noCallstack() override;
        ~DumpImpl() override;
        void addLine(const NEB_CString& line);
        NEB_CString getText() const { return mText; }

    private:
        NEB_CString mText;
    };

    NEB_StackTraceMark(const char* file, int line, unsigned int level);
    // A mark that shows text in the call stack; writes no trace lines.
    NEB_StackTraceMark(const NEB_CString& text, const char* file, int line);
    ~NEB_StackTraceMark();

    NEB_StackTraceMark(const NEB_StackTraceMark&) = delete;
    NEB_StackTraceMark& operator=(const NEB_StackTraceMark&) = delete;

    static void init();
    static void cleanup();
    // Seconds a watched thread may stay silent before it is reported (4 unless
    // set; tests shorten it).
    static void setWatchInterval(time_t seconds);
    static void dump(Dump& receiver);
    static void dumpChain(Frame* start, Dump& receiver);
    // The calling thread's call stack, innermost first, each line ending in a
    // line feed; "NO CALLSTACK AVAILABLE" when there is none.
    static NEB_CString getStackTrace();
    static void resync(Frame*& saved);
    static void restore(Frame*& saved);

private:
    // The frame takes text (may be null) over once it is pushed; a watched
    // thread's frames change only under the trace mutex, text included.
    void push(const char* file, int line, NEB_CString* text = nullptr);
    void pop();

    unsigned int mTraceLevel;
    // Whether this mark pushed a frame (marks opened before init do not).
    bool mPushed;
};

#endif
