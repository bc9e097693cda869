#include "ut/GlobalRC.h"

#include "unx/pkshrmem.h"
#include "ut/trace.h"

/* Severity code of a catalog message, from the message repository above. */
int nlGetSeverity(unsigned msgNum);

GlobalRC* installedGlobalRC = nullptr;

GlobalRC::GlobalRC() : rc(0), rcMacroMax(0), rcMax(0), mutex(pkMutexCreate()) {}

namespace {

const int kWarningByNumber[] = {326,  1086, 1115, 1136, 1147, 1154, 1159, 1228, 1242, 1243, 1269,
                                1413, 1469, 1753, 1754, 1802, 1803, 1804, 1946, 1947, 2838, 3008,
                                5154, 5279, 5823, 9085, 9098, 9101, 9134, 9137, 9256, 9288, 9289,
                                9290, 9294, 9733, 9951, 9958, 14005, 14007, 14008, 14017, 14018,
                                14025, 14037, 14042, 14044, 14045, 14077, 14084, 14973, 14987};

}  // namespace

bool GlobalRC::set(int msgNum) {
  if (pkGlobalMutexAcquire(mutex) != 0) return false;
  int code = 0;
  bool listed = false;
  for (int n : kWarningByNumber)
    if (n == msgNum) listed = true;
  if (listed) {
    code = 4;
  } else if (msgNum == 2046) {
    code = TF_AUDITLOGRC.on ? (TF_AUDITLOGRC.number > 0 ? (int)TF_AUDITLOGRC.number : 8) : 12;
  } else if (msgNum == 9999) {
    code = 12;
  } else {
    int sev = nlGetSeverity((unsigned)msgNum);
    code = (sev == 3 || sev == 6 || sev == 7) ? 12 : sev == 5 ? 8 : 0;
  }
  bool changed = false;
  if (rc < code) {
    rc = code;
    if (rcMacroMax < code) rcMacroMax = code;
    if (rcMax < code) rcMax = code;
    changed = true;
  }
  pkGlobalMutexRelease(mutex);
  return changed;
}
