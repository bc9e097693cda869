// The program's asynchronous events: window-size changes and the cancel
// signals (SIGINT, and SIGTERM and SIGHUP, which cancel the same way). A
// handler only records its signal; the work runs at the next safe point, a
// place where the program waits (the key read, a BACKINT call, a pipe read,
// an ENTER wait).
#ifndef BROWSER_SIGNALS_H
#define BROWSER_SIGNALS_H

#include <csignal>

extern volatile sig_atomic_t pendingSigint;
extern volatile sig_atomic_t pendingSigwinch;

void handleSigint(int signal);
void handleSigwinch(int signal);

// Installs (install true) or resets to the default action (false) the
// window-size handler: 0 on success. The handlers are installed without
// SA_RESTART, so a blocking read returns EINTR and reaches its safe point.
int setSigwinchHandler(bool install);
// The same for the cancel handlers.
int setSigintHandler(bool install);

// The cancel check of every safe point: a pending cancel signal ends the
// program (ProgramExit 2 with the text of ZELO_CANCELED). A pending
// window-size change stays pending for the key read.
void cancelPoint();

#endif
