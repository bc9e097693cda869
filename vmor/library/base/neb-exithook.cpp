#include "neb-exithook.h"

#include <atomic>

namespace {
// Constant-initialised, so every unit's hook sees them whatever the order of
// static initialisation.
std::atomic<bool> sDone{false};
std::atomic<NEB_ExitHook::Function> sFunction{nullptr};
} // namespace

static NEB_ExitHook sExitHook;

void NEB_ExitHook::setHook(Function function) noexcept {
    sFunction.store(function);
}

NEB_ExitHook::~NEB_ExitHook() {
    if (sDone.exchange(true))
        return;
    Function function = sFunction.load();
    if (function == nullptr)
        return;
    try {
        function();
        sFunction.store(nullptr);
    } catch (...) {
        // The process is exiting: nothing is left to report to.
    }
}
