// One POSIX thread-specific key. Mode 0 is a plain key. Mode 1 (a key entered
// in a process-wide registry whose values a thread can save and restore) is
// refused until the registry's maps exist.
#ifndef NEB_THREADLOCALHELPER_H
#define NEB_THREADLOCALHELPER_H

#include <pthread.h>

class NEB_ThreadLocalHelper {
public:
    enum Mode { PLAIN = 0, REGISTERED = 1 };

    // Any mode but PLAIN: NEB_IllegalStateException with the mode as reason;
    // the key is not kept then.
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

    [[noreturn]] static void throwNullPointer(const char* file, int line);

private:
    pthread_key_t mKey;
};

#endif
