// Root of the objects that can be written to and read back from a
// serialization by class name. Hash, equality and the text form all derive
// from the object's tagged text form, so two objects compare equal exactly
// when they would be written alike and each is an instance of the other's
// class.
//
// Reading an object back makes it from the prototype registered under its
// class name: only registered classes can be read, writing needs no
// registration. The registry owns its prototypes and takes no lock:
// registration belongs to start-up, deleteRegistered to shutdown.
#ifndef NEB_SERIALIZABLE_H
#define NEB_SERIALIZABLE_H

#include <iosfwd>

#include "neb-cstring.h"
#include "neb-wstring.h"

class NEB_Serialization;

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
    // The records that serialize writes, without the class-name record and
    // the object brackets.
    virtual NEB_CString toString() const;
    // Each level writes its base's records first, then its own version record
    // and fields; deserialize reads them back in the same order.
    virtual void serialize(NEB_Serialization& s) const;
    virtual void deserialize(NEB_Serialization& s);

    // A new object (the caller owns it) cloned from the prototype registered
    // under className; none: NEB_InstantiationException.
    static NEB_Serializable* createInstance(const NEB_WString& className);
    // The registry takes prototype over under its class name. A prototype it
    // displaces is deleted, unless it is the same object; a null one raises
    // NEB_NullPointerException. When registering fails, the caller keeps it.
    static void registerClass(NEB_Serializable* prototype);
    // Deletes every prototype and the registry; never throws.
    static void deleteRegistered();

protected:
    NEB_Serializable() = default;
    NEB_Serializable(const NEB_Serializable&) = default;
    NEB_Serializable& operator=(const NEB_Serializable&) = default;
};

// The object's hash; for callers that hold a reference rather than a pointer.
unsigned int NEB_hash(const NEB_Serializable& object);

// The object as writeObject writes it (a null pointer as the null object),
// protected strings shown as "***". The trace mutex is held throughout and the
// trace writes into the null stream meanwhile, so the object's own trace
// statements never land inside out.
std::ostream& operator<<(std::ostream& out, const NEB_Serializable* object);

// When the trace is on at level: one line "name=" and the object as the stream
// output shows it. Tracing never disturbs the traced code: a failure while
// writing the object is swallowed.
void NEB_traceObject(unsigned int level, const char* file, int line, const char* name,
                     const NEB_Serializable* object) noexcept;

#endif
