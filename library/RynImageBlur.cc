// RynImageBlur: the blur object and its three ways of blurring (two passes, one direction, radial).
#include "RynImageBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RynHeap.h"
#include "RynImageBlurPrivate.h"
#include "RynImageRenderer.h"
#include "RynLog.h"

// The trailing comma is part of the stored text.
extern "C" const char *const RynImageBlur__moduleDetails =
    "{ \"title\" : \"RynImageBlur\", \"dependencies\" : [ \"RynImageRenderer\", \"RynInteger\", \"RynReal\", ] }";

namespace {

/// Holds one retain on an image for its scope.
class HeldImage {
public:
    explicit HeldImage(RynImage image) : image(image) { RynImage_retain(image); }
    ~HeldImage() { RynImage_release(image); }
    HeldImage(const HeldImage &) = delete;
    HeldImage &operator=(const HeldImage &) = delete;
    RynImage get() const { return image; }

private:
    RynImage image;
};

// Radii this small (and those that aren't numbers) leave the image as it is.
bool blursNothing(RynImage image, double radius) {
    return !image || !(radius >= 0.0001);
}

double clampedTo(double value, double low, double high) {
    return std::isnan(value) ? low : std::max(low, std::min(value, high));
}

/**
 * One blur's frame: the kernel's weights, the output size, and the uniforms every blur sets. Lets go of the images
 * the shader holds at the end, so that a blur object doesn't keep its last input alive.
 */
class BlurFrame {
public:
    BlurFrame(RynShader shader, RynImage image, RynImage mask, RynBlurShape shape, double weightRadius,
              bool expandBounds)
        : shader(shader),
          image(image),
          weights(RynImageBlur_calculateWeights(shape, weightRadius)),
          source(weights.get() ? sampledForm(image) : nullptr) {
        if (!weights.get()) return;
        count = weights.get()->pixelsWide;
        inset = expandBounds ? count - 1 : 0;
        pixelsWide = image->pixelsWide + 2 * inset;
        pixelsHigh = image->pixelsHigh + 2 * inset;
        // A grown image has transparent edges even when the input is opaque.
        shader->forceNonOpaque = inset > 0;
        RynShader_setUniform_RynReal(shader, "inset", static_cast<double>(inset));
        RynShader_setUniform_RynReal(shader, "width", static_cast<double>(pixelsWide));
        RynShader_setUniform_RynReal(shader, "height", static_cast<double>(pixelsHigh));
        RynShader_setUniform_RynImage(shader, "texture", source.get());
        RynShader_setUniform_RynImage(shader, "mask", mask);
        RynShader_setUniform_RynBoolean(shader, "hasMask", mask != nullptr);
    }

    ~BlurFrame() {
        RynShader_setUniform_RynImage(shader, "texture", nullptr);
        RynShader_setUniform_RynImage(shader, "mask", nullptr);
        RynShader_setUniform_RynImage(shader, "gaussianWeights", nullptr);
    }

    BlurFrame(const BlurFrame &) = delete;
    BlurFrame &operator=(const BlurFrame &) = delete;

    /// Whether the kernel has weights (otherwise the image stays as it is).
    bool hasWeights() const { return weights.get() != nullptr; }

    /// Sets the weights and the quality on the line-sampling shader.
    void setWeights(double quality) {
        RynShader_setUniform_RynImage(shader, "gaussianWeights", weights.get());
        RynShader_setUniform_RynInteger(shader, "gaussianWeightCount", static_cast<RynInteger>(count));
        RynShader_setUniform_RynReal(shader, "quality", clampedTo(quality, 0, 1));
    }

    /// Returns a new image of the shader's drawing at the output size, with the input's depth and wrap mode.
    RynImage render() {
        RynImage output = RynImageRenderer_render(shader, pixelsWide, pixelsHigh, RynImage_getColorDepth(image));
        if (output) RynImage_setWrapMode(output, RynImage_getWrapMode(image));
        return output;
    }

    uint64_t outputHigh() const { return pixelsHigh; }

private:
    // The shaders read their many samples through a 2D sampler, the fastest path: a rectangle texture is copied into
    // a 2D one first. A new image (count 0), or the image itself.
    static RynImage sampledForm(RynImage image) {
        return image->glTextureTarget == GL_TEXTURE_RECTANGLE ? RynImage_makeCopy(image, false, 0, 0, false) : image;
    }

    RynShader shader;
    RynImage image;
    HeldImage weights;
    HeldImage source;  ///< what the shader samples: the image, or its 2D copy
    uint64_t count = 0, inset = 0, pixelsWide = 0, pixelsHigh = 0;
};

void setLine(RynShader shader, bool radial, RynInteger symmetry, bool zoom, RynPoint2d direction) {
    RynShader_setUniform_RynBoolean(shader, "radial", radial);
    RynShader_setUniform_RynInteger(shader, "symmetry", symmetry);
    RynShader_setUniform_RynBoolean(shader, "zoom", zoom);
    RynShader_setUniform_RynPoint2d(shader, "direction", direction);
}

float reciprocal(uint64_t size) {
    return static_cast<float>(1.0 / static_cast<double>(size));
}

}  // namespace

extern "C" {

static void RynImageBlur_free(void *pointer) {
    auto blur = static_cast<RynImageBlur>(pointer);
    RynShader_release(blur->blurShader);
    RynShader_release(blur->discBlurShader);
    free(blur);
}

RynImageBlur RynImageBlur_make(void) {
    auto blur = static_cast<RynImageBlur>(calloc(1, sizeof(RynImageBlurObject)));
    RynAssert(blur);
    RynRegisterF(blur, RynImageBlur_free, "RynImageBlur", 145, "RynImageBlur_make", "bi");
    blur->blurShader = ryn::blur::makeBlurShader();
    RynShader_retain(blur->blurShader);
    blur->discBlurShader = ryn::blur::makeDiscBlurShader();
    RynShader_retain(blur->discBlurShader);
    return blur;
}

RynImage RynImageBlur_blur(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape, double radius,
                           double quality, bool expandBounds) {
    if (!blur || blursNothing(image, radius)) return image;

    if (shape == RynBlurShape_Disc) {
        RynShader shader = blur->discBlurShader;
        BlurFrame frame(shader, image, mask, shape, radius, expandBounds);
        if (!frame.hasWeights()) return image;
        RynShader_setUniform_RynReal(shader, "radius", radius);
        RynShader_setUniform_RynReal(shader, "quality", clampedTo(quality, 0.01, 1));
        return frame.render();
    }

    RynShader shader = blur->blurShader;
    BlurFrame frame(shader, image, mask, shape, radius, expandBounds);
    if (!frame.hasWeights()) return image;
    frame.setWeights(quality);
    setLine(shader, false, 2, false, RynPoint2d{reciprocal(image->pixelsWide), 0});
    HeldImage horizontal(frame.render());
    if (!horizontal.get()) return nullptr;

    // The second pass reads the first, which already has the output's size.
    RynShader_setUniform_RynReal(shader, "inset", 0);
    RynShader_setUniform_RynImage(shader, "texture", horizontal.get());
    RynShader_setUniform_RynPoint2d(shader, "direction", RynPoint2d{0, reciprocal(frame.outputHigh())});
    return frame.render();
}

RynImage RynImageBlur_blurDirectionally(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape,
                                        bool symmetric, bool expandBounds, double radius, double quality,
                                        double angle) {
    if (!blur || blursNothing(image, radius)) return image;
    RynShader shader = blur->blurShader;
    BlurFrame frame(shader, image, mask, shape, radius, expandBounds);
    if (!frame.hasWeights()) return image;
    frame.setWeights(quality);
    const double radians = angle * M_PI / 180;
    setLine(shader, false, symmetric ? 2 : 1, false,
            RynPoint2d{static_cast<float>(std::cos(radians) / static_cast<double>(image->pixelsWide)),
                       static_cast<float>(std::sin(radians) / static_cast<double>(image->pixelsHigh))});
    return frame.render();
}

RynImage RynImageBlur_blurRadially(RynImageBlur blur, RynImage image, RynImage mask, RynBlurShape shape,
                                   RynBlurDispersion dispersion, RynBlurDirection direction, RynPoint2d center,
                                   double radius, double quality, bool expandBounds) {
    if (!blur || blursNothing(image, radius)) return image;
    RynShader shader = blur->blurShader;
    const bool rotation = dispersion == RynBlurDispersion_Rotation;
    BlurFrame frame(shader, image, mask, shape, rotation ? radius * 2 : radius, expandBounds);
    if (!frame.hasWeights()) return image;
    frame.setWeights(quality);
    const float step = reciprocal(image->pixelsWide);
    setLine(shader, rotation, static_cast<RynInteger>(direction), true, RynPoint2d{step, step});
    RynShader_setUniform_RynPoint2d(shader, "center", RynShader_samplerCoordinatesFromRynCoordinates(center, image));
    return frame.render();
}

RynImage RynImage_blur(RynImage image, double radius) {
    RynImageBlur blur = RynImageBlur_make();
    RynRetain(blur);
    RynImage blurred = RynImageBlur_blur(blur, image, nullptr, RynBlurShape_Gaussian, radius, 1, false);
    RynRelease(blur);
    return blurred;
}

}  // extern "C"
