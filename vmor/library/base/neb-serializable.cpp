/*
 * Implements the class-name registry of prototypes and the root members that work on an object's
 * text records. Hash, equality and toString each serialize the object into a fresh string
 * serialization and work on the resulting text. createInstance clones a prototype that
 * registerClass stored, and deleteRegistered frees them all at shutdown. The stream operator and
 * the trace helper write an object as writeObject does, with protected strings masked.
 */
#include "neb-serializable.h"

#include <ostream>

#include "neb-defaulttrace.h"
#include "neb-exithook.h"
#include "neb-hashset.h"
#include "neb-instantiationexception.h"
#include "neb-mapiterator.h"
#include "neb-newobject.h"
#include "neb-nullpointerexception.h"
#include "neb-stacktracemark.h"
#include "neb-stringserialization.h"

static NEB_ExitHook sExitHook;

namespace {

const char kUnit[] = "neb-serializable";

typedef NEB_HashSet<NEB_WString, NEB_BasicType<NEB_Serializable*>, NEB_ValHash<NEB_WString>>
    Registry;

// Class name -> prototype; null until the first registration.
Registry* spRegistry = nullptr;

// The text is built only when the trace is on at that level, so a trace that is off costs only the
// test.
void trace(unsigned int level, int line, const char* text, const NEB_CString* more = nullptr) {
    if (!NEB_DefaultTrace::isOn(level))
        return;
    NEB_CString whole(text);
    if (more != nullptr)
        whole.append(*more);
    NEB_DefaultTrace::writeLine(level, kUnit, line, whole);
}

// The records of the object's own serialize.
NEB_CString recordsOf(const NEB_Serializable& object) {
    NEB_StringSerialization s;
    object.serialize(s);
    return s.getText();
}

} // namespace

NEB_Serializable::~NEB_Serializable() {}

bool NEB_Serializable::isInstanceOf(const NEB_WString& className) const {
    return className == L"NEB_Serializable";
}

unsigned int NEB_Serializable::hash() const {
    NEB_StackTraceMark mark(kUnit, 95, NEB_DefaultTrace::EXTENDED);
    trace(NEB_DefaultTrace::EXTENDED, 95, "hash");
    // Objects that operator== finds equal give the same text, and therefore the same hash.
    return static_cast<unsigned int>(recordsOf(*this).hash());
}

bool NEB_Serializable::operator==(const NEB_Serializable& other) const {
    NEB_StackTraceMark mark(kUnit, 103, NEB_DefaultTrace::EXTENDED);
    trace(NEB_DefaultTrace::EXTENDED, 103, "operator==");
    // The test runs both ways: a base object and a subclass object with the same records are
    // unequal, because the base is not an instance of the subclass.
    if (!isInstanceOf(other.getClassName()) || !other.isInstanceOf(getClassName()))
        return false;
    return recordsOf(*this) == recordsOf(other);
}

bool NEB_Serializable::operator!=(const NEB_Serializable& other) const {
    return !(*this == other);
}

NEB_CString NEB_Serializable::toString() const {
    return recordsOf(*this);
}

void NEB_Serializable::serialize(NEB_Serialization& s) const {
    s.writeVersion(L"NEB_Serializable", 1);
}

void NEB_Serializable::deserialize(NEB_Serialization& s) {
    s.readVersion(L"NEB_Serializable", 1);
}

NEB_Serializable* NEB_Serializable::createInstance(const NEB_WString& className) {
    NEB_StackTraceMark mark(kUnit, 67, NEB_DefaultTrace::EXTENDED);
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED)) {
        NEB_CString name = className.toCString();
        trace(NEB_DefaultTrace::EXTENDED, 67, "", &name);
    }
    NEB_BasicType<NEB_Serializable*> prototype;
    // A registry that was never made holds no class, so this fails the same way as an unknown
    // name.
    if (spRegistry == nullptr || !spRegistry->get(className, prototype))
        throw NEB_InstantiationException(className, kUnit, 70, 0);
    if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::EXTENDED)) {
        NEB_CString name = prototype.val()->getClassName().toCString();
        trace(NEB_DefaultTrace::EXTENDED, 71, "NEB_CSTR(ret.val()->getClassName())=", &name);
    }
    // Each call returns a new clone, and the prototype stays registered.
    return prototype.val()->clone();
}

void NEB_Serializable::registerClass(NEB_Serializable* prototype) {
    const unsigned int level = NEB_DefaultTrace::EXTENDED | NEB_DefaultTrace::COMM_MIN;
    NEB_StackTraceMark mark(kUnit, 56, level);
    if (prototype == nullptr)
        throw NEB_NullPointerException(kUnit, 56, 0);
    NEB_traceObject(level, kUnit, 56, "prototype", prototype);
    // A registry made here is installed only once it holds the prototype.
    Registry* registry = spRegistry;
    Registry* made = nullptr;
    if (registry == nullptr)
        registry = made = NEB_newObject<Registry>(kUnit, 56, 47);
    NEB_WString name = prototype->getClassName();
    NEB_BasicType<NEB_Serializable*> displaced;
    try {
        // Fetches the prototype already stored under this name before put replaces it; displaced
        // stays empty when there was none.
        registry->get(name, displaced);
        registry->put(name, NEB_BasicType<NEB_Serializable*>(prototype));
    } catch (...) {
        delete made;
        throw;
    }
    spRegistry = registry;
    // The displaced prototype is freed only after the new one is stored; registering the same
    // object twice must not free the object that is now stored.
    if (displaced.val() != prototype)
        delete displaced.val();
}

void NEB_Serializable::deleteRegistered() {
    trace(NEB_DefaultTrace::EXTENDED, 139, "deleting registered serializables");
    if (spRegistry == nullptr)
        return;
    try {
        Registry::UnsafeIterator it(*spRegistry, true);
        // Frees each prototype; the entries themselves are removed by clear below.
        while (it.next())
            delete it.value().val();
    } catch (...) {
        // Whatever cannot be walked is left; the registry goes all the same.
    }
    try {
        spRegistry->clear();
    } catch (const NEB_Exception& e) {
        if (NEB_DefaultTrace::isOn(NEB_DefaultTrace::ALL)) {
            NEB_CString text = e.getMessage().toCString();
            text.append("\n ignored.");
            NEB_DefaultTrace::writeLine(NEB_DefaultTrace::ALL, kUnit, 151, text);
        }
    } catch (...) {
        trace(NEB_DefaultTrace::ALL, 151, "caught exception (...); ignored.");
    }
    // The registry is freed and the pointer reset even when clear failed, so a later registerClass
    // starts a new registry.
    delete spRegistry;
    spRegistry = nullptr;
}

unsigned int NEB_hash(const NEB_Serializable& object) {
    return object.hash();
}

std::ostream& operator<<(std::ostream& out, const NEB_Serializable* object) {
    // Declared first so it is destroyed last: the masking layer and the serialization are torn
    // down while the trace is still quiet.
    NEB_DefaultTrace::NullStreamScope quiet;
    NEB_StringSerialization s;
    // Pushed onto the new serialization, so every protected string in the object comes out masked.
    NEB_Serialization::TraceEncryption mask(s);
    s.writeObject(object);
    NEB_CString text = s.getText();
    // Written by length, so a text that holds a zero byte is not cut short.
    return out.write(text.data(), static_cast<std::streamsize>(text.length()));
}

void NEB_traceObject(unsigned int level, const char* file, int line, const char* name,
                     const NEB_Serializable* object) noexcept {
    if (!NEB_DefaultTrace::isOn(level))
        return;
    try {
        // The lock keeps the name, the object and the line feed together as one trace line.
        NEB_DefaultTrace::Lock lock;
        NEB_DefaultTrace::getStream(level, file, line) << name << "=" << object << "" << std::endl;
    } catch (...) {
    }
}
