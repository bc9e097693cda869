#include "neb-outofmemoryexception.h"

#include <atomic>
#include <new>

#include "neb-exithook.h"
#include "neb-nlswrapper.h"

static NEB_ExitHook sExitHook;

namespace {

thread_local bool tBuilding = false;

// Raised in place of an exception that could not be built for lack of memory.
// Made while the first one is built, when memory is still likely to be there.
std::atomic<NEB_OutOfMemoryException*> sPrepared{nullptr};

} // namespace

NEB_OutOfMemoryException::Building::Building() {
    if (tBuilding)
        raisePrepared();
    tBuilding = true;
    if (sPrepared.load() != nullptr)
        return;
    try {
        NEB_OutOfMemoryException* prepared = new NEB_OutOfMemoryException(Prepared());
        NEB_OutOfMemoryException* expected = nullptr;
        if (!sPrepared.compare_exchange_strong(expected, prepared))
            delete prepared;
    } catch (...) {
        // Without a prepared one a second failure raises std::bad_alloc.
    }
}

NEB_OutOfMemoryException::Building::~Building() {
    tBuilding = false;
}

// The temporary Building lives until the delegated constructor is done, so a
// failure while the message is fetched or the stack is captured is seen.
NEB_OutOfMemoryException::NEB_OutOfMemoryException(const NEB_CString& file, int line, int code)
    : NEB_OutOfMemoryException(Building(), file, line, code) {}

NEB_OutOfMemoryException::NEB_OutOfMemoryException(const Building&, const NEB_CString& file,
                                                   int line, int code)
    : NEB_Exception(NEB_NlsWrapper_getMessage(9213, "RNV9213E", file.data(), line), code, 3) {}

NEB_OutOfMemoryException::NEB_OutOfMemoryException(const char* file, int line, int code)
    : NEB_OutOfMemoryException(Building(), file, line, code) {}

NEB_OutOfMemoryException::NEB_OutOfMemoryException(const Building&, const char* file, int line,
                                                   int code)
    : NEB_Exception(NEB_NlsWrapper_getMessage(9213, "RNV9213E", file != nullptr ? file : "", line),
                    code, 3) {}

NEB_OutOfMemoryException::NEB_OutOfMemoryException() : NEB_Exception(1) {}

NEB_OutOfMemoryException::NEB_OutOfMemoryException(Prepared) : NEB_Exception(0) {
    setText(NEB_WString(L"RNV9213E: Out of memory; no memory was left to describe the failure."));
}

NEB_OutOfMemoryException::~NEB_OutOfMemoryException() {}

NEB_OutOfMemoryException* NEB_OutOfMemoryException::clone() const {
    return new NEB_OutOfMemoryException(*this);
}

void NEB_OutOfMemoryException::raise() const {
    throw NEB_OutOfMemoryException(*this);
}

bool NEB_OutOfMemoryException::isBeingBuilt() {
    return tBuilding;
}

void NEB_OutOfMemoryException::raisePrepared() {
    NEB_OutOfMemoryException* prepared = sPrepared.load();
    if (prepared == nullptr)
        throw std::bad_alloc();
    // A copy shares the prepared texts: it allocates nothing.
    throw NEB_OutOfMemoryException(*prepared);
}
