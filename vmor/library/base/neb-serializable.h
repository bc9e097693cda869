// Root of the objects that can be written to and read back from a text by
// class name. Hash, equality and the text form all derive from the object's
// tagged text form, so two objects compare equal exactly when they would be
// written alike.
#ifndef NEB_SERIALIZABLE_H
#define NEB_SERIALIZABLE_H

#include "neb-cstring.h"
#include "neb-wstring.h"

class NEB_Serializable {
public:
    virtual ~NEB_Serializable();

    virtual NEB_WString getClassName() const = 0;
    virtual NEB_Serializable* clone() const = 0;
    // True when className names this class or one of its bases; a subclass
    // tests its own name and otherwise asks its base.
    virtual bool isInstanceOf(const NEB_WString& className) const;
    virtual unsigned int hash() const;
    virtual bool operator==(const NEB_Serializable& other) const;
    virtual bool operator!=(const NEB_Serializable& other) const;
    // The object's records in the tagged text format, without the class-name
    // record and the object brackets. Each level appends its own version
    // record and fields after those of its base.
    virtual NEB_CString toString() const;

protected:
    NEB_Serializable() = default;
    NEB_Serializable(const NEB_Serializable&) = default;
    NEB_Serializable& operator=(const NEB_Serializable&) = default;

    // Record writers of the tagged text format, for the toString of each level.
    static void appendVersion(NEB_CString& out, const char* className, int version);
    static void appendInt(NEB_CString& out, int value);
    static void appendString(NEB_CString& out, const NEB_CString& value);
    static void appendString(NEB_CString& out, const NEB_WString& value);
};

// The object's hash; for callers that hold a reference rather than a pointer.
unsigned int NEB_hash(const NEB_Serializable& object);

#endif
