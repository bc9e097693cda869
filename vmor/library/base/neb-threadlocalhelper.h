// One POSIX thread-specific key. A key of mode REGISTERED is also entered in
// a process-wide registry of keys: saveValues collects the values that all
// registered keys have in the calling thread into a map, and restoreValues
// sets a thread's own values from such a map (for instance in a thread that
// carries on the work of another). The registry exists from the first
// registration until the last registered key is gone.
//
// Every use of the registry holds the registry mutex.
#ifndef NEB_THREADLOCALHELPER_H
#define NEB_THREADLOCALHELPER_H

#include <pthread.h>

#include "neb-basictype.h"
#include "neb-hashset.h"
#include "neb-onlypointer.h"

class NEB_ThreadLocalHelper {
public:
    enum Mode { PLAIN = 0, REGISTERED = 1 };
    // Key -> the key's value in the thread that saved them.
    typedef NEB_Map<unsigned int, void*, NEB_BasicType<unsigned int>> ValueMap;

    // Any other mode: NEB_IllegalStateException with the mode as reason. A
    // constructor that fails gives its key back.
    explicit NEB_ThreadLocalHelper(int mode);
    // Deletes the key; a registered key is unregistered first, and the
    // registry goes with the last one. A plain key never touches the
    // registry or its mutex.
    ~NEB_ThreadLocalHelper() noexcept(false);

    NEB_ThreadLocalHelper(const NEB_ThreadLocalHelper&) = delete;
    NEB_ThreadLocalHelper& operator=(const NEB_ThreadLocalHelper&) = delete;

    // The calling thread's value, null when it has none.
    void* get() const { return pthread_getspecific(mKey); }
    // The calling thread's value; NEB_NullPointerException when it has none.
    void* getStrict() const {
        void* value = pthread_getspecific(mKey);
        if (value == nullptr)
            throwNullPointer("neb-threadlocal", 188);
        return value;
    }
    void set(const void* value) const { pthread_setspecific(mKey, value); }
    pthread_key_t getKey() const { return mKey; }

    // Enters key in the registry (creating it on first use).
    static void registerKey(pthread_key_t key);
    static void unregisterKey(pthread_key_t key);
    // A new map of every registered key's value in the calling thread (empty
    // without a registry); the caller owns it.
    static NEB_OnlyPointer<ValueMap> saveValues();
    // Takes the map over and sets, in the calling thread, the value of every
    // registered key that the map holds; other keys keep their values, keys
    // of the map that are not registered are ignored. The map is deleted.
    static void restoreValues(NEB_OnlyPointer<ValueMap> values);
    // Whether the registry exists, that is whether a registered key lives.
    static bool hasRegistry();

    [[noreturn]] static void throwNullPointer(const char* file, int line);

private:
    pthread_key_t mKey;
    bool mRegistered;
};

#endif
