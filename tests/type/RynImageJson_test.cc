// The JSON and text forms of images within one process: pointers (checked against the live images), sizes, strings.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>

#include "RynImageTestSupport.h"

namespace {

using ryn::test::HeldImage;
using ryn::test::logOf;
using ryn::test::takeText;

class RynImageJsonTest : public ryn::test::ImageTest {};

// Builds the in-process JSON form, a single "pointer" member holding an address, for any address
// at all, so the tests can forge one.
json_object *pointerJson(const void *address) {
    json_object *json = json_object_new_object();
    json_object_object_add(json, "pointer", json_object_new_int64(reinterpret_cast<intptr_t>(address)));
    return json;
}

TEST_F(RynImageJsonTest, APointerGivesTheSameImageBackAtItsOwnSize) {
    HeldImage image(ryn::test::makeBgraImage(ryn::test::solidBgra({1, 2, 3, 255}, 4, 2), 4, 2));
    // Within one process the JSON is just the image's address.
    json_object *json = RynImage_getJson(image.get());
    EXPECT_EQ(std::string(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN)),
              "{\"pointer\":" + std::to_string(reinterpret_cast<intptr_t>(image.get())) + "}");
    // The very same image comes back, not a copy, and also when the asked size equals its own.
    EXPECT_EQ(RynImage_makeFromJson(json), image.get());
    EXPECT_EQ(RynImage_makeFromJsonWithDimensions(json, 4, 2), image.get());
    json_object_put(json);

    char *text = RynImage_getString(image.get());
    EXPECT_EQ(RynImage_makeFromString(text), image.get());
    free(text);
    // The image's texture still has only the single retain it was made with.
    EXPECT_EQ(RynGlTexture_getRetainCount(image->glTextureName), 1u) << "the look-ups kept no texture retain";
    EXPECT_EQ(RynImage_getJson(nullptr), nullptr);
    EXPECT_EQ(takeText(RynImage_getString(nullptr)), "null");
}

TEST_F(RynImageJsonTest, APointerAtAnotherSizeSharesTheTextureAndReturnsItUnderItsRealSize) {
    // Pixel i has blue byte i, so a pixel's blue byte tells where it came from: pixel (x, y) has
    // blue y * 4 + x.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4 * 3; ++i)
        pixels.insert(pixels.end(), {static_cast<uint8_t>(i), 0, 0, 255});
    RynImage source = ryn::test::makeBgraImage(pixels, 4, 3);
    RynImage_retain(source);
    source->scaleFactor = 2;  // as a maker of a Retina image would set it
    const GLuint texture = source->glTextureName;

    json_object *json = RynImage_getJson(source);
    struct Case {
        uint64_t wide, high, expectedWide, expectedHigh;
    };
    // A zero dimension takes the source's: 0x1 gives 4x1 and 3x0 gives 3x3.
    for (const Case &c : {Case{2, 2, 2, 2}, Case{6, 5, 6, 5}, Case{0, 1, 4, 1}, Case{3, 0, 3, 3}}) {
        SCOPED_TRACE(std::to_string(c.wide) + "x" + std::to_string(c.high));
        HeldImage derived(RynImage_makeFromJsonWithDimensions(json, c.wide, c.high));
        ASSERT_NE(derived.get(), nullptr);
        EXPECT_NE(derived.get(), source);
        EXPECT_EQ(derived->glTextureName, texture);
        EXPECT_EQ(derived->pixelsWide, c.expectedWide);
        EXPECT_EQ(derived->pixelsHigh, c.expectedHigh);
        EXPECT_EQ(derived->scaleFactor, 2.f);
        // Reading covers the image's size and never more: the part the texture has, then zeros.
        const unsigned char *read = RynImage_getBuffer(derived.get(), GL_BGRA);
        // Pixels inside the 4x3 texture keep their blue byte and alpha 255, and pixels outside
        // read as zeros. At 6x5, for example, (2, 1) has blue 6 and (5, 4) is all zeros.
        ASSERT_NE(read, nullptr);
        for (uint64_t y = 0; y < c.expectedHigh; ++y)
            for (uint64_t x = 0; x < c.expectedWide; ++x) {
                const unsigned char *pixel = read + 4 * (y * c.expectedWide + x);
                const bool inside = x < 4 && y < 3;
                EXPECT_EQ(pixel[0], inside ? y * 4 + x : 0) << x << "," << y;
                EXPECT_EQ(pixel[3], inside ? 255 : 0) << x << "," << y;
            }
    }

    // The source goes first: the last derived image must give the texture back as the 4x3 texture it is.
    RynImage last = RynImage_makeFromJsonWithDimensions(json, 1, 1);
    // The last derived image outlives the source. After the source's release the texture still has
    // one retain, and it has none after this image's release.
    RynImage_retain(last);
    json_object_put(json);
    RynImage_release(source);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 1u);
    RynImage_release(last);
    EXPECT_EQ(RynGlTexture_getRetainCount(texture), 0u);
    GLuint reused = 0, elsewhere = 0;
    // A 1x1 texture is taken first, then a 4x3 one. Only the second request matches the released
    // texture's size and gets its name back, and both go back to the pool afterwards.
    RynGlContext_perform([&](RynGlContext context) {
        elsewhere =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 1, 1, GL_BGRA, nullptr);
        reused =
            RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 3, GL_BGRA, nullptr);
    });
    EXPECT_NE(elsewhere, texture);
    EXPECT_EQ(reused, texture);
    RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 1, 1, elsewhere);
    RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, 4, 3, reused);
}

TEST_F(RynImageJsonTest, APointerThatNamesNoLiveImageGivesNull) {
    RynImage gone = ryn::test::makeBgraImage(ryn::test::solidBgra({1, 2, 3, 4}, 1, 1), 1, 1);
    RynImage_retain(gone);
    // Taken while the image is alive; after the release, its pointer names freed memory.
    json_object *stale = RynImage_getJson(gone);
    RynImage_release(gone);

    int local = 0;
    // A stale address, a stack address, a small address, a near-top address, a string and null:
    // each must be refused and logged rather than taken as an image.
    json_object *forgeries[] = {
        stale,
        pointerJson(&local),
        pointerJson(reinterpret_cast<const void *>(0x10)),
        pointerJson(reinterpret_cast<const void *>(-8)),
        json_tokener_parse("{\"pointer\": \"not a number\"}"),
        json_tokener_parse("{\"pointer\": null}"),
    };
    for (json_object *json : forgeries) {
        SCOPED_TRACE(json_object_to_json_string(json));
        std::string log = logOf([&] {
            EXPECT_EQ(RynImage_makeFromJson(json), nullptr);
            EXPECT_EQ(RynImage_makeFromJsonWithDimensions(json, 2, 2), nullptr);
        });
        EXPECT_NE(log.find("names no image here"), std::string::npos) << log;
        json_object_put(json);
    }
}

TEST_F(RynImageJsonTest, SizesMustBeGivenAndUnrecognisedFormsGiveNull) {
    // Sizes with no colour, a zero or negative width, a missing height, an unknown key, non-JSON
    // text and an array all give null.
    const char *texts[] = {
        "null",
        "{}",
        "{\"pixelsWide\": 4, \"pixelsHigh\": 2}",
        "{\"pixelsWide\": 0, \"pixelsHigh\": 2, \"color\": [1, 0, 0, 1]}",
        "{\"pixelsWide\": 4, \"color\": [1, 0, 0, 1]}",
        "{\"pixelsWide\": -4, \"pixelsHigh\": 2, \"color\": [1, 0, 0, 1]}",
        "{\"pixelsWide\": 4, \"pixelsHigh\": 2, \"something\": 1}",
        "not json",
        "[1, 2]",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RynImage_makeFromString(text), nullptr);
    }
    EXPECT_EQ(RynImage_makeFromJson(nullptr), nullptr);
    EXPECT_EQ(RynImage_makeFromString(nullptr), nullptr);
}

}  // namespace
