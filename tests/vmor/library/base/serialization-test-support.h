// What the serialization tests share: a serializable of their own that nests
// objects and holds a protected string, and a fixture that registers it and
// empties the class registry after every test.
#ifndef SERIALIZATION_TEST_SUPPORT_H
#define SERIALIZATION_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core-test-environment.h"
#include "neb-exception.h"
#include "neb-illegalparameterexception.h"
#include "neb-serializable.h"
#include "neb-serialization.h"

namespace serialization_test {

inline NEB_CString bytes(const char* data, std::size_t n) {
    return NEB_CString(data, n);
}

inline std::string messageOf(const NEB_Exception& e) {
    return core_test::narrow(e.getMessage());
}

// A number, a protected string and an optional child, class "Node" version 1.
class Node : public NEB_Serializable {
public:
    explicit Node(int value = 0, const Node* child = nullptr, const wchar_t* secret = L"")
        : mValue(value), mpChild(child ? child->clone() : nullptr), mSecret(secret) {}
    Node(const Node& other) : Node(other.mValue, other.mpChild.get(), L"") {
        mSecret = other.mSecret;
    }

    NEB_WString getClassName() const override { return NEB_WString(L"Node"); }
    Node* clone() const override { return new Node(*this); }
    bool isInstanceOf(const NEB_WString& name) const override {
        return name == L"Node" || NEB_Serializable::isInstanceOf(name);
    }
    void serialize(NEB_Serialization& s) const override {
        NEB_Serializable::serialize(s);
        s.writeVersion(NEB_WString(L"Node"), 1);
        s.writeInt(mValue);
        s.writeProtectedString(mSecret);
        s.writeObject(mpChild.get());
    }
    void deserialize(NEB_Serialization& s) override {
        NEB_Serializable::deserialize(s);
        s.readVersion(NEB_WString(L"Node"), 1);
        mValue = s.readInt();
        mSecret = s.readProtectedString();
        std::unique_ptr<NEB_Serializable> child(s.readObject());
        if (child && dynamic_cast<Node*>(child.get()) == nullptr)
            throw NEB_IllegalParameterException(child->getClassName(), NEB_WString(L"Node"), "node",
                                                1, 0);
        mpChild.reset(static_cast<Node*>(child.release()));
    }
    // "1(2)" for a node 1 holding a node 2.
    std::string show() const {
        return std::to_string(mValue) + (mpChild ? "(" + mpChild->show() + ")" : "");
    }

private:
    int mValue;
    std::unique_ptr<Node> mpChild;
    NEB_WString mSecret;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { NEB_Serializable::registerClass(new Node()); }
    void TearDown() override { NEB_Serializable::deleteRegistered(); }
};

} // namespace serialization_test

#endif
