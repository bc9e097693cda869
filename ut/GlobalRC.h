/* Process return code condensed from the messages the runtime issues. */
#ifndef UT_GLOBALRC_H
#define UT_GLOBALRC_H

class GlobalRC {
 public:
  GlobalRC();
  /* Raises the codes from a message number; true when the current code changed. */
  bool set(int msgNum);
  int get() const { return rc; }
  int getMacroMax() const { return rcMacroMax; }
  int getMax() const { return rcMax; }

 private:
  int rc;
  int rcMacroMax;
  int rcMax;
  void* mutex;
};

/* The instance the message functions report to; null when none is installed. */
extern GlobalRC* installedGlobalRC;

#endif
