// Small companions of the string classes: error-number texts, string-stream
// conversion, and an owner of a heap copy of a NUL-terminated text.
#ifndef NEB_STRING_H
#define NEB_STRING_H

#include <sstream>

#include "neb-cstring.h"
#include "neb-wstring.h"

// The system's text for an error number. strerror may share one buffer among
// all callers, so calls are serialised by a mutex of their own.
NEB_CString neb_errno_text(int errorNumber);

// Every byte of the stream's current contents, NUL bytes included.
NEB_CString NEB_cstringize(const std::ostringstream& stream);
// Every byte of the stream's current contents widened (0 to 255): exactly as
// many characters as the contents have bytes.
NEB_WString NEB_wstringize(const std::ostringstream& stream);

// Owns an array obtained with array new (may be null).
template <class T> class auto_a_base {
public:
    explicit auto_a_base(T* array = nullptr) : mpArray(array) {}
    auto_a_base(const auto_a_base&) = delete;
    auto_a_base& operator=(const auto_a_base&) = delete;
    virtual ~auto_a_base() {
        if (mpArray != nullptr) {
            delete[] mpArray;
            mpArray = nullptr;
        }
    }

    T* get() const { return mpArray; }

protected:
    T* mpArray;
};

// A heap copy of a NUL-terminated text.
class auto_char_array : public auto_a_base<char> {
public:
    // A null text holds no array.
    explicit auto_char_array(const char* text);
    // The string's text up to its first NUL.
    explicit auto_char_array(const NEB_CString& text);
    // The low 8 bits of each character, up to the first NUL.
    explicit auto_char_array(const NEB_WString& text);
    ~auto_char_array() override;
};

#endif
