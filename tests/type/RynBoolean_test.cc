/*
 * Checks how RynBoolean reads JSON texts, its summary and string forms, and its allowed-values
 * list, including that retaining and releasing that list leaves the heap's registered-block count
 * unchanged.
 */
#include "RynBoolean.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RynHeap.h"
#include "RynList_RynBoolean.h"

namespace {

// Frees the malloc'd text it is given and returns a copy of it, with "(null)" standing for null,
// so a test can compare the result without leaking.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

TEST(RynBoolean, MakeFromString) {
    struct Case {
        const char *text;
        RynBoolean expected;
    } cases[] = {
        {"\"false\"", 0}, {"\"no\"", 0}, {"\"N\"", 0}, {"\"Nope\"", 0}, {"\"F\"", 0},   {"0", 0},
        {"null", 0},      {"{}", 0},     {"[]", 0},    {"[1]", 0},      {"\"\"", 0},    {"", 0},
        {"not json", 0},  {nullptr, 0},  {"false", 0}, {"0.0", 0},      {"\"yes\"", 1}, {"\"true\"", 1},
        {"1", 1},         {"true", 1},   {"-3", 1},    {"2.5", 1},      {"\"0\"", 1},   {"\"\xff\"", 1},
    };
    // The table shows the rules: quoted "false", "no", "N", "Nope", "F" and empty give 0, but
    // other quoted texts such as "yes" or "0" give 1; nonzero numbers give 1; null, objects,
    // arrays, invalid JSON and a null pointer give 0.
    for (const Case &c : cases)
        EXPECT_EQ(RynBoolean_makeFromString(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(RynBoolean, TextForms) {
    EXPECT_EQ(takeText(RynBoolean_getSummary(1)), "True");
    // Any nonzero value reads as true, so 2 gives "True" just as 1 does.
    EXPECT_EQ(takeText(RynBoolean_getSummary(2)), "True");
    EXPECT_EQ(takeText(RynBoolean_getSummary(0)), "False");
    EXPECT_EQ(takeText(RynBoolean_getString(0)), "false");
    EXPECT_EQ(takeText(RynBoolean_getString(7)), "true");
    EXPECT_EQ(RynBoolean_makeFromString("true"), 1u);
}

TEST(RynBoolean, AllowedValuesAreFalseThenTrue) {
    unsigned long before = RynHeap_countRegistered();
    RynList_RynBoolean values = RynBoolean_getAllowedValues();
    // The retain keeps the list alive for the checks, and the matching release must bring the
    // registered count back to `before`.
    RynList_RynBoolean_retain(values);
    ASSERT_EQ(RynListGetCount_RynBoolean(values), 2u);
    // List indexes start at 1, so index 1 is the first value.
    EXPECT_EQ(RynListGetValue_RynBoolean(values, 1), 0u);
    EXPECT_EQ(RynListGetValue_RynBoolean(values, 2), 1u);
    RynList_RynBoolean_release(values);
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

}  // namespace
