// Stand-ins for the start-up and terminal services that the BACKINT side
// calls, so its tests run without a terminal or a message catalog.
#pragma once

#include <string>
#include <vector>

namespace standins {

// Every text shown in a box (message, question, fatal) in order.
extern std::vector<std::string> boxes;
// Answer of the next questions.
extern int yesNoAnswer;
// Resets the program state the BACKINT side reads: profile, type, logs, debug.
void reset();

} // namespace standins
