// Makes a chosen nothrow allocation of the test process fail, so that the
// library's "no memory obtained" paths can be driven. Linked into a test, it
// replaces the global allocation functions with malloc and free underneath.
#ifndef FAILING_ALLOCATION_H
#define FAILING_ALLOCATION_H

namespace failing_allocation {

// The n-th nothrow allocation from now yields null (1: the next one); 0 stops.
void failNth(int n);

// Fails the n-th nothrow allocation while it lives; stops failing at its end.
class Scope {
public:
    explicit Scope(int n) { failNth(n); }
    ~Scope() { failNth(0); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace failing_allocation

#endif
