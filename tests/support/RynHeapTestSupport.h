// The heap-checking fixture and value holder every test folder shares (private to tests/).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RynHeap.h"

namespace ryn::test {

/// Holds one retain on a heap value (an image, a shader, a text; null stays null) for its scope.
template <typename T>
class Held {
public:
    explicit Held(T value = nullptr) : value(value) { RynRetain(value); }
    ~Held() { RynRelease(value); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    T get() const { return value; }
    T operator->() const { return value; }
    bool isNull() const { return value == nullptr; }
    /// A held text, or "(null)" for the null text, for comparing in expectations.
    std::string str() const { return value ? std::string(value) : std::string("(null)"); }

private:
    T value;
};

/**
 * A fixture (over `Base`, a gtest fixture such as testing::TestWithParam<Case>) that fails a test which leaves heap
 * blocks registered that weren't there before. Values the process keeps for ever are made first, in
 * makeLongLivedValues, so that making them isn't counted. A fixture that releases what it holds in its own TearDown
 * does so before calling this one's.
 */
template <typename Base = ::testing::Test>
class HeapChecked : public Base {
protected:
    virtual void makeLongLivedValues() {}
    void SetUp() override {
        makeLongLivedValues();
        heapBlocksBefore = RynHeap_countRegistered();
    }
    void TearDown() override { EXPECT_EQ(RynHeap_countRegistered(), heapBlocksBefore) << "heap blocks leaked"; }

    unsigned long heapBlocksBefore = 0;
};

using HeapCheckedTest = HeapChecked<>;

}  // namespace ryn::test
