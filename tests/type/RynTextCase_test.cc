// Case changes in the current locale (RynText_changeCase) and the RynTextCase enumeration.
#include <gtest/gtest.h>

#include <string>

#include "RynList_RynTextCase.h"
#include "RynText.h"
#include "RynTextCase.h"
#include "RynTextTestSupport.h"

using ryn::test::Held;
using ryn::test::ScopedEnvironment;
using ryn::test::takeText;

namespace {

// One table row holds the locale put into LC_ALL, the input text, the case mode and the exact
// expected bytes.
struct CaseChange {
    const char *locale;
    const char *text;
    RynTextCase textCase;
    const char *expected;
};

// Names a failing row by its locale, mode number and input, instead of gtest's default byte dump
// of the struct.
void PrintTo(const CaseChange &c, std::ostream *os) {
    *os << c.locale << " " << c.textCase << " " << c.text;
}

// Wrapping the parameterised fixture in HeapChecked makes every table row also require a balanced
// heap.
class ChangeCase : public ryn::test::HeapChecked<::testing::TestWithParam<CaseChange>> {};

TEST_P(ChangeCase, InTheEnvironmentsLocale) {
    const CaseChange &c = GetParam();
    // LC_ALL is set only for this row and restored afterwards. The function reads the locale from
    // the environment when it is called.
    ScopedEnvironment locale("LC_ALL", c.locale);
    // Held takes ownership of the returned text and frees it after the comparison.
    EXPECT_EQ(Held(RynText_changeCase(c.text, c.textCase)).str(), c.expected);
}

// Short aliases keep each table row on one line.
constexpr RynTextCase lower = RynTextCase_LowercaseAll, upper = RynTextCase_UppercaseAll,
                      word = RynTextCase_UppercaseFirstLetterWord, sentence = RynTextCase_UppercaseFirstLetterSentence;

// The rows cover the four modes, sentence ends at ".", "?" and "!", and empty input. An unknown
// mode (9) and malformed input both come back unchanged. Some rows repeat an input under a
// different locale, where the mapping differs.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeCase,
    ::testing::Values(CaseChange{"C.UTF-8", "HELLO WORLD. HOW ARE YOU?", sentence, "Hello world. How are you?"},
                      CaseChange{"C.UTF-8", "HELLO WORLD. HOW ARE YOU?", word, "Hello World. How Are You?"},
                      CaseChange{"C.UTF-8", "Hello World", lower, "hello world"},
                      CaseChange{"C.UTF-8", "Hello World", upper, "HELLO WORLD"},
                      CaseChange{"C.UTF-8", "\xC3\x89T\xC3\x89", lower, "\xC3\xA9t\xC3\xA9"},
                      CaseChange{"C.UTF-8",
                                 "stra\xC3\x9F"
                                 "e",
                                 upper, "STRASSE"},
                      CaseChange{"C.UTF-8", "ISTANBUL", lower, "istanbul"},
                      CaseChange{"C.UTF-8", "istanbul", upper, "ISTANBUL"},
                      CaseChange{"C.UTF-8", "what? no! yes.", sentence, "What? No! Yes."},
                      // Leading spaces and an opening quote don't take the capital; the first letter does.
                      CaseChange{"C.UTF-8", "  \"HELLO.\" WORLD", sentence, "  \"Hello.\" World"},
                      // Full uppercasing lengthens "ß"; the sentences still start where they do in the lowercased text.
                      CaseChange{"C.UTF-8",
                                 "STRASSE? stra\xC3\x9F"
                                 "e. hello",
                                 sentence,
                                 "Strasse? Stra\xC3\x9F"
                                 "e. Hello"},
                      CaseChange{"C.UTF-8",
                                 "stra\xC3\x9F"
                                 "e. hello",
                                 sentence,
                                 "Stra\xC3\x9F"
                                 "e. Hello"},
                      CaseChange{"C.UTF-8", "", sentence, ""},
                      CaseChange{"C.UTF-8", "abc", static_cast<RynTextCase>(9), "abc"},
                      CaseChange{"C.UTF-8", "AB\xFF", upper, "AB\xFF"},  // malformed: returned as it was
                      // Turkish: dotted and dotless i are separate letters.
                      CaseChange{"tr_TR.UTF-8", "istanbul", upper, "\xC4\xB0STANBUL"},
                      CaseChange{"tr_TR.UTF-8", "ISTANBUL", lower, "\xC4\xB1stanbul"},
                      CaseChange{"tr_TR.UTF-8", "\xC4\xB0STANBUL", lower, "istanbul"},
                      CaseChange{"tr_TR.UTF-8", "istanbul \xC4\xB1l\xC4\xB1k", word, "\xC4\xB0stanbul Il\xC4\xB1k"},
                      CaseChange{"tr_TR.UTF-8", "\xC4\xB0Y\xC4\xB0 G\xC3\x9CNLER. NASILSIN?", sentence,
                                 "\xC4\xB0yi g\xC3\xBCnler. Nas\xC4\xB1ls\xC4\xB1n?"},
                      // Lithuanian keeps the dot of i under an accent; here it only has to be read from LANG.
                      CaseChange{"lt_LT.UTF-8", "I\xCC\x80", lower, "i\xCC\x87\xCC\x80"}));

TEST(ChangeCaseLocale, FallsBackFromLcAllToTheCategoryAndLang) {
    // Clearing LC_ALL and LC_CTYPE leaves LANG to decide in the first block. In the second,
    // LC_CTYPE takes precedence over LANG.
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment type("LC_CTYPE", nullptr);
    {
        ScopedEnvironment lang("LANG", "tr_TR.UTF-8");
        EXPECT_EQ(Held(RynText_changeCase("i", upper)).str(), "\xC4\xB0");
    }
    {
        ScopedEnvironment lang("LANG", "tr_TR.UTF-8");
        ScopedEnvironment ctype("LC_CTYPE", "en_US.UTF-8");
        EXPECT_EQ(Held(RynText_changeCase("i", upper)).str(), "I");
    }
    {
        // Not a locale name: ignored.
        ScopedEnvironment lang("LANG", "../../tr_TR");
        EXPECT_EQ(Held(RynText_changeCase("i", upper)).str(), "I");
    }
    // Null text gives null, not an empty string.
    EXPECT_EQ(RynText_changeCase(nullptr, upper), nullptr);
}

// Values outside 0 to 3 serialise as "sentence". So only in-range values are checked for a round
// trip through the string form.
TEST(TextCaseEnumeration, JsonSummaryAndStringForms) {
    struct Case {
        RynTextCase value;
        const char *key;
        const char *summary;
    } cases[] = {
        {RynTextCase_LowercaseAll, "lower", "Lowercase all"},
        {RynTextCase_UppercaseAll, "upper", "Uppercase all"},
        {RynTextCase_UppercaseFirstLetterWord, "word", "Uppercase first letter of each word"},
        {RynTextCase_UppercaseFirstLetterSentence, "sentence", "Uppercase first letter of each sentence"},
        {static_cast<RynTextCase>(7), "sentence", "Uppercase first letter of each sentence"},
        {static_cast<RynTextCase>(-1), "sentence", "Uppercase first letter of each sentence"},
    };
    for (const Case &c : cases) {
        json_object *js = RynTextCase_getJson(c.value);
        EXPECT_STREQ(json_object_get_string(js), c.key);
        json_object_put(js);
        EXPECT_EQ(takeText(RynTextCase_getSummary(c.value)), c.summary);
        std::string string = takeText(RynTextCase_getString(c.value));
        EXPECT_EQ(string, std::string("\"") + c.key + "\"");
        if (c.value >= 0 && c.value <= 3) {
            EXPECT_EQ(RynTextCase_makeFromString(string.c_str()), c.value);
        }
    }
    // Wrong case, a bare number, JSON null, empty text, a truncated object and a null pointer all
    // read back as the sentence mode.
    const char *others[] = {"\"shout\"", "\"LOWER\"", "0", "null", "", "{", nullptr};
    for (const char *other : others)
        EXPECT_EQ(RynTextCase_makeFromString(other), RynTextCase_UppercaseFirstLetterSentence)
            << (other ? other : "null");
}

TEST(TextCaseEnumeration, AllowedValuesInDeclarationOrder) {
    // Counting registered heap entries before and after shows that retaining and releasing the
    // allowed-values list leaves nothing behind.
    unsigned long before = RynHeap_countRegistered();
    RynList_RynTextCase values = RynTextCase_getAllowedValues();
    RynList_RynTextCase_retain(values);
    ASSERT_EQ(RynListGetCount_RynTextCase(values), 4u);
    // The list is read from index 1, so index i holds the enumerator i − 1, in declaration order.
    for (uint64_t i = 1; i <= 4; ++i)
        EXPECT_EQ(RynListGetValue_RynTextCase(values, i), static_cast<RynTextCase>(i - 1));
    EXPECT_EQ(takeText(RynList_RynTextCase_getString(values)), "[\"lower\",\"upper\",\"word\",\"sentence\"]");
    RynList_RynTextCase_release(values);
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

}  // namespace
