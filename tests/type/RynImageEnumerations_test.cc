// RynImageColorDepth and RynImageWrapMode.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RynHeap.h"
#include "RynImageColorDepth.h"
#include "RynImageWrapMode.h"
#include "RynList_RynImageColorDepth.h"
#include "RynList_RynImageWrapMode.h"

namespace {

// Copies a heap string from the getters and frees it, so each check both compares and releases the
// text. A null result becomes "(null)", which fails the comparison instead of reaching the
// std::string constructor as null.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

TEST(RynImageColorDepth, TextForms) {
    struct Case {
        // Held as uint32_t rather than the enumeration, so that rows can carry values the
        // enumeration doesn't name, 3 and UINT32_MAX, and cast them in.
        uint32_t value;
        const char *string, *summary;
    } cases[] = {
        {RynImageColorDepth_8, "\"8bpc\"", "8 bits per channel"},
        {RynImageColorDepth_16, "\"16bpc\"", "16 bits per channel"},
        {RynImageColorDepth_32, "\"32bpc\"", "32 bits per channel"},
        {3, "\"\"", "0 bits per channel"},
        {UINT32_MAX, "\"\"", "0 bits per channel"},
    };
    for (const Case &c : cases) {
        RynImageColorDepth value = static_cast<RynImageColorDepth>(c.value);
        // Strings come back as JSON string literals with their quotes. Values outside the
        // enumeration give the empty literal and, for the summary, "0 bits per channel".
        EXPECT_EQ(takeText(RynImageColorDepth_getString(value)), c.string);
        EXPECT_EQ(takeText(RynImageColorDepth_getSummary(value)), c.summary);
        // Only the three named depths round-trip. The other rows' text, an empty JSON string,
        // names no depth and so can't give back 3 or UINT32_MAX.
        if (c.value <= RynImageColorDepth_32) {
            EXPECT_EQ(RynImageColorDepth_makeFromString(c.string), value);
        }
    }
}

// Matching is exact: a change of case, a space inside the quotes, bare numbers, other JSON shapes,
// an invalid byte, empty text and null all fall back to 8 bits. The failure message swaps null for
// "(null)" because streaming a null char pointer is undefined.
TEST(RynImageColorDepth, UnknownTextsGiveEightBits) {
    for (const char *text : {"\"16BPC\"", "\"16bpc \"", "16", "1", "null", "[\"16bpc\"]", "{\"16bpc\": 1}", "",
                             "not json", "\"\xff\"", static_cast<const char *>(nullptr)})
        EXPECT_EQ(RynImageColorDepth_makeFromString(text), RynImageColorDepth_8) << (text ? text : "(null)");
}

TEST(RynImageWrapMode, TextForms) {
    struct Case {
        uint32_t value;
        const char *string, *summary;
    } cases[] = {
        {RynImageWrapMode_None, "\"none\"", "None"},
        {RynImageWrapMode_ClampEdge, "\"clamp\"", "Clamp Edge"},
        {RynImageWrapMode_Repeat, "\"repeat\"", "Repeat"},
        {RynImageWrapMode_MirroredRepeat, "\"mirror\"", "Mirror Repeat"},
        {4, "\"\"", ""},
    };
    for (const Case &c : cases) {
        RynImageWrapMode value = static_cast<RynImageWrapMode>(c.value);
        EXPECT_EQ(takeText(RynImageWrapMode_getString(value)), c.string);
        // Unlike the colour depth, the out-of-range wrap mode gives an empty summary.
        EXPECT_EQ(takeText(RynImageWrapMode_getSummary(value)), c.summary);
        if (c.value <= RynImageWrapMode_MirroredRepeat) {
            EXPECT_EQ(RynImageWrapMode_makeFromString(c.string), value);
        }
    }
    // The bare number 2 is refused even though Repeat sits at that position. Anything other than a
    // known quoted lowercase name gives None.
    for (const char *text : {"2", "\"Repeat\"", "\"mirrored\"", "null", "", static_cast<const char *>(nullptr)})
        EXPECT_EQ(RynImageWrapMode_makeFromString(text), RynImageWrapMode_None) << (text ? text : "(null)");
}

TEST(RynImageEnumerations, AllowedValuesInValueOrder) {
    // The heap's registered count is taken first, so the check at the end shows that each retain
    // was matched by a release, including for the list parsed back from text.
    unsigned long before = RynHeap_countRegistered();
    RynList_RynImageColorDepth depths = RynImageColorDepth_getAllowedValues();
    RynList_RynImageColorDepth_retain(depths);
    ASSERT_EQ(RynListGetCount_RynImageColorDepth(depths), 3u);
    // Positions are 1-based: position i holds value i - 1, so the allowed depths come out as 0, 1,
    // 2 in enumeration order.
    for (uint64_t i = 1; i <= 3; ++i)
        EXPECT_EQ(RynListGetValue_RynImageColorDepth(depths, i), i - 1);
    char *summary = RynList_RynImageColorDepth_getSummary(depths);
    EXPECT_STREQ(summary,
                 "List containing 3 items: <ul><li>8 bits per channel</li><li>16 bits per channel</li>"
                 "<li>32 bits per channel</li></ul>");
    free(summary);
    RynList_RynImageColorDepth_release(depths);

    RynList_RynImageWrapMode modes = RynImageWrapMode_getAllowedValues();
    RynList_RynImageWrapMode_retain(modes);
    ASSERT_EQ(RynListGetCount_RynImageWrapMode(modes), 4u);
    for (uint64_t i = 1; i <= 4; ++i)
        EXPECT_EQ(RynListGetValue_RynImageWrapMode(modes, i), i - 1);
    char *text = RynList_RynImageWrapMode_getString(modes);
    EXPECT_STREQ(text, "[\"none\",\"clamp\",\"repeat\",\"mirror\"]");
    // The list text is parsed back before it is freed, and its fourth entry must be the last mode.
    RynList_RynImageWrapMode back = RynList_RynImageWrapMode_makeFromString(text);
    free(text);
    RynList_RynImageWrapMode_retain(back);
    EXPECT_EQ(RynListGetCount_RynImageWrapMode(back), 4u);
    EXPECT_EQ(RynListGetValue_RynImageWrapMode(back, 4), RynImageWrapMode_MirroredRepeat);
    RynList_RynImageWrapMode_release(back);
    RynList_RynImageWrapMode_release(modes);
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

// Depth 0 leaves RGB and RGBA unsized but gives luminance formats a sized 8-bit form. BGR and the
// YCbCr format fall into the RGB family and BGRA into the RGBA family, taking the half-float and
// full-float forms at 16 and 32 bits.
TEST(RynImageColorDepth, GlInternalFormat) {
    struct Case {
        GLenum base;
        uint32_t depth;
        GLenum expected;
    } cases[] = {
        {GL_RGB, 0, GL_RGB},
        {GL_RGB, 1, GL_RGB16F_ARB},
        {GL_RGB, 2, GL_RGB32F_ARB},
        {GL_BGR, 1, GL_RGB16F_ARB},
        {GL_YCBCR_422_APPLE, 2, GL_RGB32F_ARB},
        {GL_RGBA, 0, GL_RGBA},
        {GL_BGRA, 1, GL_RGBA16F_ARB},
        {GL_BGRA, 2, GL_RGBA32F_ARB},
        {GL_BGRA, 7, GL_RGBA},  // depths outside the table count as 8 bits
        {GL_LUMINANCE, 0, GL_LUMINANCE8},
        {GL_LUMINANCE, 1, GL_LUMINANCE16F_ARB},
        {GL_LUMINANCE, 2, GL_LUMINANCE32F_ARB},
        {GL_LUMINANCE_ALPHA, 0, GL_LUMINANCE8_ALPHA8},
        {GL_LUMINANCE_ALPHA, 1, GL_LUMINANCE_ALPHA16F_ARB},
        {GL_LUMINANCE_ALPHA, 2, GL_LUMINANCE_ALPHA32F_ARB},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynImageColorDepth_getGlInternalFormat(c.base, static_cast<RynImageColorDepth>(c.depth)), c.expected)
            << std::hex << c.base << " at depth " << c.depth;
}

TEST(RynImageColorDepth, UnknownBaseFormatIsLoggedAndGivesRgb) {
    // Stderr is captured because the unknown base format is reported there. The call still returns
    // GL_RGB, and the message must name the format both by number and by constant.
    testing::internal::CaptureStderr();
    GLenum format = RynImageColorDepth_getGlInternalFormat(GL_RED, RynImageColorDepth_16);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(format, static_cast<GLenum>(GL_RGB));
    EXPECT_NE(log.find("Error: Unknown baseFormat 1903 (GL_RED)"), std::string::npos) << log;
}

}  // namespace
