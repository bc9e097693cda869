/*
 * Keeps, for each thread, a chain of frames in three thread-local slots: the root, the current
 * frame and an optional watch record. Marks push a frame on construction and pop it on
 * destruction. A popped frame stays allocated below its parent and is reused by the next push at
 * that depth, and the whole chain is freed when the root mark pops. lastPushed flags let dumpChain
 * start from the frame pushed last, so a dump taken after marks have closed still lists them,
 * shown as inactive. With DEADLOCK_MIN tracing, a thread's record sits in a ring shared under the
 * trace mutex; each push of a watched thread moves it to the head and reports threads silent past
 * the interval.
 */
#include "neb-stacktracemark.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-threadlocalhelper.h"

static NEB_ExitHook sExitHook;

typedef NEB_StackTraceMark::Frame Frame;
typedef NEB_StackTraceMark::ThreadWatch ThreadWatch;

namespace {

// Created by init and deleted by cleanup; marks check all three through keysReady before touching
// them.
std::atomic<NEB_ThreadLocalHelper*> spRootKey{nullptr};
std::atomic<NEB_ThreadLocalHelper*> spCurrentKey{nullptr};
std::atomic<NEB_ThreadLocalHelper*> spWatchKey{nullptr};
// Set by init and cleared by cleanup; only dump reads it, answering noCallstack while it is 0.
std::atomic<int> sEnabled{0};

// The watch ring, under the trace mutex. Following next leads from less to
// more recently active records; head's next is the least recently active.
ThreadWatch* spHead = nullptr;
// The record most recently reported as timed out.
ThreadWatch* spCursor = nullptr;

// Seconds of silence after which a watched thread is reported.
std::atomic<time_t> sSilence{4};

// True only between init and cleanup; currentFrame, watchRecord and setCurrent assume it holds.
bool keysReady() {
    return spRootKey.load() != nullptr && spCurrentKey.load() != nullptr &&
           spWatchKey.load() != nullptr;
}

Frame* currentFrame() {
    return static_cast<Frame*>(spCurrentKey.load()->get());
}

ThreadWatch* watchRecord() {
    return static_cast<ThreadWatch*>(spWatchKey.load()->get());
}

void setCurrent(Frame* frame) {
    spCurrentKey.load()->set(frame);
}

// The thread id in hexadecimal, through unsigned long, for the watchdog's lines.
NEB_CString hexThread(pthread_t thread) {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(thread));
    return NEB_CString(text);
}

// The cursor stays on a record that is still reported, or goes.
void leaveCursor(ThreadWatch* record) {
    // prev is the record reported just before this one; when prev is the head, the record was the
    // least recently active, and a null cursor makes the next scan start again at head's next.
    if (spCursor == record)
        spCursor = record->prev == spHead ? nullptr : record->prev;
}

// With a single record the ring empties; otherwise the neighbours are spliced together and, if the
// head leaves, its prev (the next most recently active) becomes head.
void unlink(ThreadWatch* record) {
    if (record->next == record) {
        spHead = nullptr;
        spCursor = nullptr;
        return;
    }
    record->prev->next = record->next;
    record->next->prev = record->prev;
    if (spHead == record)
        spHead = record->prev;
}

// Links record between the old head and the least recently active record and makes it head, so
// head's next stays the least recently active; an empty ring gets a one-record loop.
void insertAtHead(ThreadWatch* record) {
    if (spHead == nullptr) {
        record->prev = record->next = record;
    } else {
        record->prev = spHead;
        record->next = spHead->next;
        spHead->next->prev = record;
        spHead->next = record;
    }
    spHead = record;
}

// Watchdog steps after the record went to the head: note a thread that
// speaks again, then report every thread silent for too long, once. The
// reports are diagnostics: one that fails (no memory for its text) is left
// out, and the mark that ran the watchdog is still pushed and later popped.
void watch(ThreadWatch* record) noexcept {
    // Read once, so a concurrent setWatchInterval cannot change the bound halfway through.
    const time_t silence = sSilence.load();
    time_t now = time(nullptr);
    // The thread had been silent past the bound and so may have been reported; this line notes
    // that it resumed.
    if (record->lastSeen < now - silence && NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL)) {
        try {
            NEB_CString text("CONTINUING THREAD ");
            text.append(hexThread(record->thread));
            NEB_DefaultTrace::writeLine(NEB_DefaultTrace::ALL, "neb-stacktracemark", 167, text);
        } catch (...) {
        }
    }
    record->lastSeen = now;
    if (spHead == spCursor)
        return;
    time_t then = time(nullptr);
    // The ring is ordered by lastSeen from head's next to head, so the scan from just after the
    // cursor stops at the first record recent enough. Example: bound 4, lastSeen 100, 102 and 109
    // (head), time 109: the threshold is 105, so 100 and 102 are reported and 109 ends the loop.
    ThreadWatch* silent = spCursor != nullptr ? spCursor->next : spHead->next;
    while (silent->lastSeen < then - silence) {
        try {
            NEB_StackTraceMark::DumpImpl dump;
            // Reads another thread's frames; watched threads change theirs only under the trace
            // mutex, which every caller of watch holds.
            NEB_StackTraceMark::dumpChain(silent->root, dump);
            if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL)) {
                std::ostream& out =
                    NEB_DefaultTrace::getStream(NEB_DefaultTrace::ALL, "neb-stacktracemark", 118);
                NEB_CString thread = hexThread(silent->thread);
                NEB_CString stack = dump.getText();
                out << "TIMEOUT FOR THREAD " << thread.data() << std::endl;
                out.write(stack.data(), static_cast<std::streamsize>(stack.length())) << std::endl;
            }
        } catch (...) {
        }
        // The cursor passes the record even when its report failed, so each silent record is
        // reported once until it moves to the head again.
        spCursor = silent;
        if (silent == spHead)
            break;
        silent = silent->next;
    }
}

// Moves the calling thread's record to the head and runs the watchdog.
void revisit(ThreadWatch* record) noexcept {
    // The cursor leaves the record before it moves, so the record is reported again only after a
    // new silence.
    leaveCursor(record);
    unlink(record);
    insertAtHead(record);
    watch(record);
}

} // namespace

void NEB_StackTraceMark::init() {
    NEB_ThreadLocalHelper* expected = nullptr;
    for (std::atomic<NEB_ThreadLocalHelper*>* key : {&spRootKey, &spCurrentKey, &spWatchKey}) {
        if (key->load() != nullptr)
            continue;
        // Each slot is made only if missing; when two threads race, the loser of the
        // compare-exchange deletes its own helper, so a slot is set once.
        NEB_ThreadLocalHelper* made = new NEB_ThreadLocalHelper(NEB_ThreadLocalHelper::PLAIN);
        expected = nullptr;
        if (!key->compare_exchange_strong(expected, made))
            delete made;
    }
    sEnabled.store(1);
}

void NEB_StackTraceMark::setWatchInterval(time_t seconds) {
    sSilence.store(seconds);
}

void NEB_StackTraceMark::cleanup() {
    sEnabled.store(0);
    // Disabling first makes dump answer noCallstack; the slots are then deleted and set null, so
    // keysReady turns false and later marks and destructors do nothing.
    for (std::atomic<NEB_ThreadLocalHelper*>* key : {&spRootKey, &spCurrentKey, &spWatchKey})
        delete key->exchange(nullptr);
}

NEB_StackTraceMark::NEB_StackTraceMark(const char* file, int line, unsigned int level)
    : mTraceLevel(0), mPushed(false) {
    // Before init or after cleanup the mark stays unpushed, and its destructor does nothing.
    if (!keysReady())
        return;
    if (NEB_DefaultTrace::isOn(level)) {
        NEB_DefaultTrace::writeLine(level, file, line, NEB_CString(" { ENTRY ..."));
        // Remembering the level makes the destructor write the matching exit line while tracing is
        // enabled, even if this level was switched off meanwhile.
        mTraceLevel = level;
    }
    push(file, line);
    mPushed = true;
}

NEB_StackTraceMark::NEB_StackTraceMark(const NEB_CString& text, const char* file, int line)
    : mTraceLevel(0), mPushed(false) {
    if (!keysReady())
        return;
    // The copy stays owned here until push has stored it in a frame; if push throws first, it is
    // freed.
    std::unique_ptr<NEB_CString> copy(new NEB_CString(text));
    push(file, line, copy.get());
    copy.release();
    mPushed = true;
}

NEB_StackTraceMark::~NEB_StackTraceMark() {
    if (!mPushed || !keysReady())
        return;
    // While marks close in reverse order, the current frame is this mark's, so the exit line shows
    // its file and line.
    Frame* current = currentFrame();
    if (current == nullptr)
        return;
    if (mTraceLevel != 0 && NEB_DefaultTrace::isEnabled())
        NEB_DefaultTrace::writeLine(mTraceLevel, current->file, current->line,
                                    NEB_CString(" ... EXIT }"));
    pop();
}

void NEB_StackTraceMark::push(const char* file, int line, NEB_CString* text) {
    Frame* current = currentFrame();
    ThreadWatch* record = watchRecord();
    if (record != nullptr) {
        // Taken before the frames and the ring change, so no other thread's watchdog reads them
        // halfway.
        NEB_DefaultTrace::Lock lock;
        // A record implies an open chain, so current is set.
        if (current->child != nullptr) {
            // A frame left at this depth by an earlier pop is reused: its place, flags and text
            // are replaced, and the frames below it remain.
            Frame* child = current->child;
            child->file = file;
            child->line = line;
            child->lastPushed = true;
            child->active = true;
            delete child->text;
            child->text = text;
            current->lastPushed = false;
            setCurrent(child);
        } else {
            Frame* frame = new Frame{file, line, true, true, nullptr, current, text};
            current->lastPushed = false;
            current->child = frame;
            setCurrent(frame);
        }
        revisit(record);
        return;
    }
    if (current == nullptr) {
        // Both records are made before either is kept, so a failed
        // allocation leaves the thread without a chain.
        std::unique_ptr<Frame> root(new Frame{file, line, true, true, nullptr, nullptr, text});
        std::unique_ptr<ThreadWatch> made;
        // A watch record is made only when DEADLOCK_MIN tracing is on as the chain starts; a chain
        // started without it goes unwatched until it ends.
        if (NEB_DefaultTrace::isEnabled() &&
            (NEB_DefaultTrace::getFlags() & NEB_DefaultTrace::DEADLOCK_MIN))
            made.reset(new ThreadWatch{0, nullptr, nullptr, root.get(), pthread_self()});
        spRootKey.load()->set(root.get());
        setCurrent(root.release());
        // The record enters the ring with lastSeen set to now before its slot is set, and watch
        // then reports other threads already silent.
        if (made) {
            {
                NEB_DefaultTrace::Lock lock;
                made->lastSeen = time(nullptr);
                insertAtHead(made.get());
                watch(made.get());
            }
            spWatchKey.load()->set(made.release());
        }
        return;
    }
    if (current->child != nullptr) {
        Frame* child = current->child;
        child->file = file;
        child->line = line;
        child->lastPushed = true;
        child->active = true;
        delete child->text;
        child->text = text;
        current->lastPushed = false;
        setCurrent(child);
        return;
    }
    Frame* frame = new Frame{file, line, true, true, nullptr, current, text};
    current->lastPushed = false;
    current->child = frame;
    setCurrent(frame);
}

void NEB_StackTraceMark::pop() {
    ThreadWatch* record = watchRecord();
    if (record != nullptr) {
        NEB_DefaultTrace::Lock lock;
        Frame* current = currentFrame();
        // Not the root: the frame turns inactive but stays linked as its parent's child, for reuse
        // and for dumps that still show it.
        if (current->parent != nullptr) {
            current->active = false;
            setCurrent(current->parent);
            return;
        }
        // The root pops: the record leaves the ring under the lock before the frames are freed, so
        // no watchdog reaches them afterwards.
        leaveCursor(record);
        unlink(record);
        delete record;
        spWatchKey.load()->set(nullptr);
    } else {
        Frame* current = currentFrame();
        if (current->parent != nullptr) {
            current->active = false;
            setCurrent(current->parent);
            return;
        }
    }
    // Frees the whole chain along child links, inactive and reusable frames included, with their
    // texts.
    Frame* frame = static_cast<Frame*>(spRootKey.load()->get());
    while (frame != nullptr) {
        Frame* child = frame->child;
        delete frame->text;
        delete frame;
        frame = child;
    }
    setCurrent(nullptr);
    spRootKey.load()->set(nullptr);
}

void NEB_StackTraceMark::dump(Dump& receiver) {
    if (sEnabled.load() == 1 && keysReady())
        dumpChain(currentFrame(), receiver);
    else
        receiver.noCallstack();
}

void NEB_StackTraceMark::dumpChain(Frame* start, Dump& receiver) {
    Frame* frame = start;
    // Walks down to the frame pushed last, then lists from there up to the root. Example: A, B and
    // C pushed, C popped, current B: B is not lastPushed but C is, so the dump lists C as
    // inactive, then B and A.
    while (frame != nullptr && !frame->lastPushed)
        frame = frame->child;
    if (frame == nullptr) {
        receiver.noCallstack();
        return;
    }
    for (; frame != nullptr; frame = frame->parent)
        receiver.frame(frame->file, frame->line, frame->text, frame->active);
}

NEB_CString NEB_StackTraceMark::getStackTrace() {
    DumpImpl dumpText;
    dump(dumpText);
    return dumpText.getText();
}

// Saves the current frame and makes the frame pushed last current, so marks opened now chain below
// it. With no chain saved is null; with no lastPushed frame below saved, current stays.
void NEB_StackTraceMark::resync(Frame*& saved) {
    if (!keysReady()) {
        saved = nullptr;
        return;
    }
    saved = currentFrame();
    if (saved == nullptr)
        return;
    Frame* frame = saved;
    while (frame != nullptr && !frame->lastPushed)
        frame = frame->child;
    if (frame == nullptr)
        return;
    // Under the lock when watched, as other threads' watchdogs read the current chain.
    if (watchRecord() != nullptr) {
        NEB_DefaultTrace::Lock lock;
        setCurrent(frame);
    } else {
        setCurrent(frame);
    }
}

// Marks opened since resync cleared the lastPushed flag of the frame it chose; setting it again on
// the current frame (that one, once they have closed) makes later dumps stop there. A null saved
// leaves current as it is.
void NEB_StackTraceMark::restore(Frame*& saved) {
    if (!keysReady())
        return;
    // Other threads' watchdogs read a watched thread's frames.
    std::optional<NEB_DefaultTrace::Lock> lock;
    if (watchRecord() != nullptr)
        lock.emplace();
    Frame* current = currentFrame();
    if (current != nullptr)
        current->lastPushed = true;
    if (saved != nullptr)
        setCurrent(saved);
}

void NEB_StackTraceMark::DumpImpl::frame(const char* file, int line, const NEB_CString* text,
                                         bool active) {
    // Long names or texts are cut to the line buffer.
    char buffer[4096];
    const char* shown = text != nullptr ? text->data() : "";
    std::snprintf(buffer, sizeof buffer, active ? "%s(%d): %s" : "( %s(%d): %s )",
                  file != nullptr ? file : "", line, shown);
    addLine(NEB_CString(buffer));
}

void NEB_StackTraceMark::DumpImpl::noCallstack() {
    addLine(NEB_CString("NO CALLSTACK AVAILABLE"));
}

NEB_StackTraceMark::DumpImpl::~DumpImpl() {}

// Each line ends in a line feed, so getText yields one line per frame.
void NEB_StackTraceMark::DumpImpl::addLine(const NEB_CString& line) {
    mText.append(line);
    mText.append('\n');
}
