// Checks for code that runs in a child process (death-test style): a failed
// check names itself on standard error and ends the child with code 1, which
// the parent's EXPECT_EXIT reports together with that text.
#ifndef CHILD_CHECK_H
#define CHILD_CHECK_H

#include <cstdio>
#include <unistd.h>

#define CHILD_CHECK(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            _exit(1);                                                                              \
        }                                                                                          \
    } while (0)

#endif
