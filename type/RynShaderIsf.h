// Private to type/: rewriting the image macros of the interactive shader format before a stage is compiled.
#pragma once

#include <functional>
#include <string>

#include "RynGl.h"
#include "RynShaderIssues.h"

namespace ryn::shader {

/// The texture target a stage should sample the image uniform `name` with: GL_TEXTURE_RECTANGLE or GL_TEXTURE_2D.
/// Asked at each occurrence of an image macro; the first occurrence of a name decides for the whole stage.
using ImageTargetLookup = std::function<GLenum(const std::string &name)>;

/**
 * Returns `source` with the image macros rewritten for `stage` (RynShaderIssues::Vertex, Geometry or Fragment):
 *
 * - IMG_PIXEL(image, coordinate) and IMG_NORM_PIXEL(image, coordinate) become the header's sampling functions
 *   (VVSAMPLER_2DBYPIXEL, VVSAMPLER_2DBYNORM, or their RECT forms for a rectangle texture) with the image's companion
 *   uniforms _image_imgRect, _image_imgSize and _image_flip inserted after the image;
 * - IMG_THIS_PIXEL(image) and IMG_THIS_NORM_PIXEL(image) become texture2D (texture2DRect) at isf_FragNormCoord;
 * - IMG_SIZE(image) becomes _image_imgSize and LIST_LENGTH(list) _list_length;
 * - for each image met, in name order, the placeholder "//uniform RynImage image" becomes the sampler declaration.
 *
 * A macro not followed by "(" is left as written and reported ("Syntax error in <macro>: expected '('."); so is a
 * placeholder that is missing ("Unknown image \"<name>\"."). Reports go to `issues` when given, to the log otherwise.
 */
std::string expandImageMacros(const std::string &source, int stage, RynShaderIssues *issues,
                              const ImageTargetLookup &targetFor);

}  // namespace ryn::shader
