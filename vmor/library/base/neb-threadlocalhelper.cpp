#include "neb-threadlocalhelper.h"

#include <utility>

#include "neb-exithook.h"
#include "neb-illegalstateexception.h"
#include "neb-instantiationexception.h"
#include "neb-mutex.h"
#include "neb-newobject.h"
#include "neb-nullpointerexception.h"
#include "neb-system.h"

static NEB_ExitHook sExitHook;

namespace {

typedef NEB_HashSet<unsigned int, void*, NEB_BasicType<unsigned int>> Registry;
typedef Registry::UnsafeIterator RegistryIterator;

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned int), "keys are kept as unsigned int");

// Constant-initialised: usable from any unit's static initialiser.
NEB_Mutex sRegistryMutex;
// Key -> null; null until the first key is registered.
Registry* spRegistry = nullptr;

} // namespace

NEB_ThreadLocalHelper::NEB_ThreadLocalHelper(int mode) : mRegistered(mode == REGISTERED) {
    if (pthread_key_create(&mKey, nullptr) != 0)
        throw NEB_InstantiationException(NEB_WString(L"NEB_ThreadLocalHelper"), "neb-threadlocal",
                                         116, 0);
    // The destructor will not run for a failed constructor: keys are a
    // limited process resource, so each failure gives its key back.
    if (mode != PLAIN && mode != REGISTERED) {
        pthread_key_delete(mKey);
        throw NEB_IllegalStateException(NEB_System::numberToString(mode), "neb-threadlocal", 125,
                                        0);
    }
    if (mode == REGISTERED) {
        try {
            registerKey(mKey);
        } catch (...) {
            pthread_key_delete(mKey);
            throw;
        }
    }
}

NEB_ThreadLocalHelper::~NEB_ThreadLocalHelper() noexcept(false) {
    // A plain key leaves the registry and its mutex alone: it may die at
    // exit after the mutex has been destroyed.
    if (!mRegistered) {
        pthread_key_delete(mKey);
        return;
    }
    try {
        unregisterKey(mKey);
    } catch (...) {
        pthread_key_delete(mKey);
        throw;
    }
    pthread_key_delete(mKey);
    NEB_MutexGuard hold(sRegistryMutex);
    if (spRegistry != nullptr && spRegistry->isEmpty()) {
        delete spRegistry;
        spRegistry = nullptr;
    }
}

void NEB_ThreadLocalHelper::registerKey(pthread_key_t key) {
    NEB_MutexGuard hold(sRegistryMutex);
    // A registry made here is installed only once it holds the key.
    NEB_OnlyPointer<Registry> made;
    if (spRegistry == nullptr) {
        made.set(NEB_newObject<Registry>("neb-threadlocal", 58, 47));
    }
    Registry& registry = spRegistry != nullptr ? *spRegistry : *made;
    registry.put(key, nullptr);
    if (made.get() != nullptr)
        spRegistry = made.release();
}

void NEB_ThreadLocalHelper::unregisterKey(pthread_key_t key) {
    NEB_MutexGuard hold(sRegistryMutex);
    if (spRegistry != nullptr && spRegistry->containsKey(key))
        spRegistry->remove(key);
}

NEB_OnlyPointer<NEB_ThreadLocalHelper::ValueMap> NEB_ThreadLocalHelper::saveValues() {
    NEB_MutexGuard hold(sRegistryMutex);
    NEB_OnlyPointer<ValueMap> values(NEB_newObject<Registry>("neb-threadlocal", 84, 47));
    if (spRegistry != nullptr) {
        RegistryIterator it(*spRegistry, true);
        while (it.next()) {
            unsigned int key = it.key();
            values->put(key, pthread_getspecific(key));
        }
    }
    return values;
}

void NEB_ThreadLocalHelper::restoreValues(NEB_OnlyPointer<ValueMap> values) {
    NEB_MutexGuard hold(sRegistryMutex);
    if (spRegistry == nullptr)
        return;
    RegistryIterator it(*spRegistry, true);
    while (it.next()) {
        unsigned int key = it.key();
        void* value = nullptr;
        if (values->get(key, value))
            pthread_setspecific(key, value);
    }
}

bool NEB_ThreadLocalHelper::hasRegistry() {
    NEB_MutexGuard hold(sRegistryMutex);
    return spRegistry != nullptr;
}

void NEB_ThreadLocalHelper::throwNullPointer(const char* file, int line) {
    throw NEB_NullPointerException(file, line, 0);
}
