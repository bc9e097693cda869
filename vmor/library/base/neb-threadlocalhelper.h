// One POSIX thread-specific key. Mode 0 is a plain key; mode 1 also enters it
// in the process-wide registry of keys.
#ifndef NEB_THREADLOCALHELPER_H
#define NEB_THREADLOCALHELPER_H

#include <pthread.h>

class NEB_ThreadLocalHelper {
public:
    enum Mode { PLAIN = 0, REGISTERED = 1 };

    // Any other mode: NEB_IllegalStateException with the mode as reason; the
    // key is not kept then.
    explicit NEB_ThreadLocalHelper(int mode);
    ~NEB_ThreadLocalHelper();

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

    static void registerKey(pthread_key_t key);
    static void unregisterKey(pthread_key_t key);
    // Whether the registry holds the key; false when there is no registry.
    static bool isRegistered(pthread_key_t key);
    // Whether the registry exists (it is deleted when it becomes empty).
    static bool hasRegistry();

    [[noreturn]] static void throwNullPointer(const char* file, int line);

private:
    pthread_key_t mKey;
};

#endif
