#include "unx/instrumentation.h"

Instrumentation& Instrumentation::instance() {
    static Instrumentation theInstance;
    return theInstance;
}

namespace {
/* Built before main like the rest of the runtime's process-wide records. */
struct Builder {
    Builder() { Instrumentation::instance(); }
} builder;
} // namespace
