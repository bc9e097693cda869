// One static object per unit of the base library and of the program; the
// first of their destructors to run at process exit calls the installed exit
// function, once.
#ifndef NEB_EXITHOOK_H
#define NEB_EXITHOOK_H

class NEB_ExitHook {
public:
    typedef void (*Function)();

    constexpr NEB_ExitHook() noexcept {}
    ~NEB_ExitHook();

    // Replaces any function installed before; a plain store, no lock.
    static void setHook(Function function) noexcept;

    NEB_ExitHook(const NEB_ExitHook&) = delete;
    NEB_ExitHook& operator=(const NEB_ExitHook&) = delete;
};

#endif
