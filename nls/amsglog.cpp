#include "nls/amsglog.h"

#include <cstdlib>

#include "nls/amsgrtrv.h"
#include "ut/GlobalRC.h"

int nlSecondaryLogActive = 0;

namespace {
/* Open state of the two logs; nothing in this program opens them. */
int errorLogOpen = 0;
int secondaryLogOpen = 0;
}  // namespace

int nlErrorLogIsOpen(void) { return errorLogOpen; }
int nlSecondaryLogIsOpen(void) { return secondaryLogOpen; }

int nlWriteErrorLog(const char* text) {
  if (!text) return 109;
  if (!errorLogOpen) return 0;
  if (!nlGetLockHandle()) return 109;
  return 0;
}

void nlWriteSecondaryLog(const char*) {}

int nlMsgLogV(char** out, unsigned msgNum, va_list inserts) {
  if (installedGlobalRC) installedGlobalRC->set((int)msgNum);
  char severity = 0;
  va_list args;
  va_copy(args, inserts);
  nlFetchMessage(nlGetRepository(), msgNum, out, args, &severity);
  va_end(args);
  if (!*out) return 0;
  if (severity > 4 && errorLogOpen) nlWriteErrorLog(*out);
  size_t n = 0;
  while ((*out)[n]) ++n;
  return (int)n;
}
