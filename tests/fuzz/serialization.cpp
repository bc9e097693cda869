// The tagged text reader over any text: the first byte chooses the reads, the
// rest is the text. Every read ends normally or in a NEB_Exception, never in
// another exception, an overread or a leak (the sanitizers watch); an object
// read whole writes a text that reads back as an equal object.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tests/vmor/library/base/fake-repository.h"
#include "vmor/library/base/neb-cmdlineexception.h"
#include "vmor/library/base/neb-nlswrapper.h"
#include "vmor/library/base/neb-stacktracemark.h"
#include "vmor/library/base/neb-stringserialization.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Nests objects and arrays: a class registered beside the exceptions.
class Tree : public NEB_Serializable {
public:
    NEB_WString getClassName() const override { return NEB_WString(L"Tree"); }
    bool isInstanceOf(const NEB_WString& name) const override {
        return name == L"Tree" || NEB_Serializable::isInstanceOf(name);
    }
    Tree* clone() const override {
        Tree* copy = new Tree();
        copy->mName = mName;
        copy->mWeights = mWeights;
        if (mpLeft)
            copy->mpLeft.reset(mpLeft->clone());
        return copy;
    }
    void serialize(NEB_Serialization& s) const override {
        NEB_Serializable::serialize(s);
        s.writeVersion(NEB_WString(L"Tree"), 1);
        s.writeProtectedString(mName);
        s.writeInt64(mWeights);
        s.writeObject(mpLeft.get());
    }
    void deserialize(NEB_Serialization& s) override {
        NEB_Serializable::deserialize(s);
        s.readVersion(NEB_WString(L"Tree"), 1);
        mName = s.readProtectedString();
        mWeights = s.readInt64();
        mpLeft.reset(s.readObject());
    }

private:
    NEB_WString mName;
    long long mWeights = 0;
    std::unique_ptr<NEB_Serializable> mpLeft;
};

void readBackEqual(const NEB_Serializable& object) {
    NEB_StringSerialization writer;
    writer.writeObject(&object);
    NEB_StringSerialization reader(writer.getText());
    std::unique_ptr<NEB_Serializable> again(reader.readObject());
    check(again != nullptr && *again == object, "an object read back equals itself");
}

// One read chosen by op; the arrays are given back at once.
void readOne(NEB_StringSerialization& s, unsigned op) {
    std::size_t n = 0;
    switch (op % 16) {
    case 0: {
        std::unique_ptr<NEB_Serializable> object(s.readObject());
        if (object)
            readBackEqual(*object);
        break;
    }
    case 1:
        s.readInt();
        break;
    case 2:
        s.readUInt();
        break;
    case 3:
        s.readNum();
        break;
    case 4:
        s.readLong();
        break;
    case 5:
        s.readULong();
        break;
    case 6:
        s.readDouble();
        break;
    case 7:
        s.readCString();
        break;
    case 8:
        s.readWString();
        break;
    case 9:
        delete[] s.readIntArray(n);
        break;
    case 10:
        delete[] s.readLongArray(n);
        break;
    case 11:
        delete[] s.readDoubleArray(n);
        break;
    case 12:
        delete[] s.readWStringArray(n);
        break;
    case 13:
        s.readVersion(NEB_WString(L"Any"), op / 16);
        break;
    case 14:
        s.readInt64();
        break;
    default:
        s.readProtectedString();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    NEB_StackTraceMark::init();
    fake_repository::reset();
    fake_repository::loadCatalogSources();
    NEB_NlsWrapper_init("qbxzev.cat", "/nowhere", false, nullptr);
    NEB_Serializable::registerClass(new Tree());
    NEB_Serializable::registerClass(
        new NEB_CmdlineException(NEB_MsgString(NEB_WString(L"prototype"), 1, nullptr)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Bit 7: the reads run under an encryption layer; bits 0 to 6 choose the
    // first read, and the following reads go on from there.
    const unsigned plan = data[0];
    NEB_StringSerialization reader(NEB_CString(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::unique_ptr<NEB_Serialization::SimpleEncryption> layer;
    if (plan & 0x80)
        layer.reset(new NEB_Serialization::SimpleEncryption(reader, NEB_CString("k3y")));
    try {
        for (unsigned step = 0; step < 6; ++step)
            readOne(reader, (plan & 0x7F) + step * 5);
    } catch (const NEB_Exception&) {
        // Every malformed text ends here.
    }
    return 0;
}
