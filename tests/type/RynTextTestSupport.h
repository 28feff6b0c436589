// Helpers for the text and time tests (private to tests/type).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "RynHeap.h"

namespace ryn::test {

/// Keeps a text result alive for the length of a test: retains it now and releases it at the end.
class Held {
public:
    explicit Held(const char *text) : text_(text) { RynRetain(text_); }
    ~Held() { RynRelease(text_); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

    const char *get() const { return text_; }
    bool isNull() const { return text_ == nullptr; }
    /// The text, or "(null)" for the null text, for comparing in expectations.
    std::string str() const { return text_ ? text_ : "(null)"; }

private:
    const char *text_;
};

/// Takes a plain malloc'd text, frees it, and returns its contents ("(null)" for null).
inline std::string takePlain(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

/// A fixture that fails the test when it leaves heap blocks registered that weren't there before.
class HeapCheckedTest : public ::testing::Test {
protected:
    void SetUp() override { registeredBefore_ = RynHeap_countRegistered(); }
    void TearDown() override { EXPECT_EQ(RynHeap_countRegistered(), registeredBefore_) << "heap blocks leaked"; }

private:
    unsigned long registeredBefore_ = 0;
};

/// Sets an environment variable for the length of a scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace ryn::test
