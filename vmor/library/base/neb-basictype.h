// A plain value or pointer boxed as an element or map value, with equality
// and a hash: the boxed pointer's address, or the number widened with zeros.
// Copying a box copies the value only; a boxed pointer is never owned.
//
// A default-built box holds 0 (a null pointer).
#ifndef NEB_BASICTYPE_H
#define NEB_BASICTYPE_H

#include <cstdint>
#include <type_traits>

template <class T> class NEB_BasicType {
public:
    NEB_BasicType() : mValue() {}
    NEB_BasicType(const T& value) : mValue(value) {}
    NEB_BasicType(const NEB_BasicType& other) = default;
    NEB_BasicType& operator=(const NEB_BasicType& other) = default;
    virtual ~NEB_BasicType() {}

    virtual bool equals(const NEB_BasicType& other) const { return mValue == other.mValue; }
    virtual std::uint64_t hashCode() const {
        if constexpr (std::is_pointer<T>::value)
            return reinterpret_cast<std::uintptr_t>(mValue);
        else
            return static_cast<std::uint64_t>(mValue);
    }

    T& val() { return mValue; }
    const T& val() const { return mValue; }

    bool operator==(const NEB_BasicType& other) const { return mValue == other.mValue; }
    bool operator!=(const NEB_BasicType& other) const { return !(mValue == other.mValue); }

private:
    T mValue;
};

#endif
