#include "neb-threadlocalhelper.h"

#include "neb-exithook.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-nullpointerexception.h"
#include "neb-system.h"

static NEB_ExitHook sExitHook;

NEB_ThreadLocalHelper::NEB_ThreadLocalHelper(int mode) {
    if (pthread_key_create(&mKey, nullptr) != 0)
        throw NEB_InstantiationException(NEB_WString(L"NEB_ThreadLocalHelper"), "neb-threadlocal",
                                         116, 0);
    if (mode != PLAIN) {
        // The destructor will not run for a failed constructor: give the key back.
        pthread_key_delete(mKey);
        throw NEB_IllegalStateException(NEB_System::numberToString(mode), "neb-threadlocal", 125,
                                        0);
    }
}

NEB_ThreadLocalHelper::~NEB_ThreadLocalHelper() {
    pthread_key_delete(mKey);
}

void NEB_ThreadLocalHelper::throwNullPointer(const char* file, int line) {
    throw NEB_NullPointerException(file, line, 0);
}
