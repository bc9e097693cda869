// Helpers of the collection and map tests: what a failure names (class,
// source and line, read back from the catalog text), the contents of a
// collection as text, and an element type that counts its lives and can be
// told to fail on a coming copy.
#ifndef COLLECTIONS_TEST_SUPPORT_H
#define COLLECTIONS_TEST_SUPPORT_H

#include <functional>
#include <stdexcept>
#include <string>

#include "core-test-environment.h"
#include "neb-cstring.h"
#include "neb-exception.h"
#include "neb-illegalaccessexception.h"
#include "neb-illegalstateexception.h"
#include "neb-nullpointerexception.h"
#include "neb-outofmemoryexception.h"
#include "neb-unsafecollectioniterator.h"

namespace coll_test {

// "IllegalAccess neb-listbase:647" for the library's internal errors, the
// text of any other exception, or "nothing".
inline std::string failure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NEB_Exception& e) {
        std::string kind = dynamic_cast<const NEB_IllegalAccessException*>(&e)  ? "IllegalAccess"
                           : dynamic_cast<const NEB_IllegalStateException*>(&e) ? "IllegalState"
                           : dynamic_cast<const NEB_NullPointerException*>(&e)  ? "NullPointer"
                           : dynamic_cast<const NEB_OutOfMemoryException*>(&e)  ? "OutOfMemory"
                                                                                : "Exception";
        std::string text = core_test::narrow(e.getMessage());
        std::string::size_type in = text.find(" in ");
        std::string::size_type comma = text.find(", line ", in);
        if (in == std::string::npos || comma == std::string::npos)
            return kind + " " + text;
        std::string::size_type digits = comma + 7;
        std::string::size_type end = text.find_first_not_of("0123456789", digits);
        return kind + " " + text.substr(in + 4, comma - in - 4) + ":" +
               text.substr(digits, end - digits);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "nothing";
}

inline std::string str(const NEB_CString& text) {
    return core_test::text(text);
}

// The elements in iteration order, joined by ",".
template <class C> std::string contents(const C& collection) {
    std::string out;
    NEB_UnsafeCollectionIterator<NEB_CString> it(collection, true);
    while (it.next())
        out += (out.empty() ? "" : ",") + str(it.value());
    return out;
}

// Fills a collection of strings from "a,b,c".
template <class C> C& fill(C& collection, const std::string& items) {
    std::string::size_type start = 0;
    while (start < items.size()) {
        std::string::size_type comma = items.find(',', start);
        if (comma == std::string::npos)
            comma = items.size();
        collection.add(NEB_CString(items.substr(start, comma - start).c_str()));
        start = comma + 1;
    }
    return collection;
}

// An element that counts its lives; failOnCopy(n) makes the n-th copy or
// assignment from now throw std::runtime_error("copy failed").
struct Counted {
    Counted() : value(0) { ++live; }
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) {
        copying();
        ++live;
    }
    Counted& operator=(const Counted& other) {
        copying();
        value = other.value;
        return *this;
    }
    ~Counted() {
        --live;
        ++destroyed;
    }
    bool operator==(const Counted& other) const { return value == other.value; }
    bool operator<(const Counted& other) const { return value < other.value; }

    static void failOnCopy(int n) { sFailIn = n; }
    static void resetCounts() {
        live = 0;
        destroyed = 0;
        sFailIn = 0;
    }

    int value;
    static inline int live = 0;
    static inline int destroyed = 0;

private:
    static void copying() {
        if (sFailIn > 0 && --sFailIn == 0)
            throw std::runtime_error("copy failed");
    }
    static inline int sFailIn = 0;
};

// The values in iteration order, joined by ",".
template <class C> std::string values(const C& collection) {
    std::string out;
    NEB_UnsafeCollectionIterator<Counted> it(collection, true);
    while (it.next())
        out += (out.empty() ? "" : ",") + std::to_string(it.valueRef().value);
    return out;
}

} // namespace coll_test

#endif
