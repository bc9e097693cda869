#include "browser/signals.h"

#include <cstring>

#include "browser/settings.h"

volatile sig_atomic_t pendingSigint = 0;
volatile sig_atomic_t pendingSigwinch = 0;

namespace {

int setHandler(int signal, void (*handler)(int), bool install) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_handler = install ? handler : SIG_DFL;
    // No SA_RESTART: a blocking read must come back to its safe point.
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0 ? 0 : -1;
}

} // namespace

void handleSigint(int) {
    pendingSigint = 1;
}

void handleSigwinch(int) {
    pendingSigwinch = 1;
}

int setSigwinchHandler(bool install) {
    return setHandler(SIGWINCH, handleSigwinch, install);
}

int setSigintHandler(bool install) {
    // A closed terminal (SIGHUP) or a kill (SIGTERM) ends the program the way
    // Ctrl-C does: at the safe point, with the terminal restored and the
    // temporary files removed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (setHandler(signal, handleSigint, install) != 0)
            return -1;
    return 0;
}

void cancelPoint() {
    if (!pendingSigint)
        return;
    pendingSigint = 0;
    throw ProgramExit(2, ZELO_MSG(ZELO_CANCELED));
}
