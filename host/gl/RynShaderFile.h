/**
 * A shader written in the interactive shader format: stage sources plus the inputs the format's header
 * declares. The expanded sources have `include(...)` lines and the shader-format header expanded, ready
 * for RynShader_makeFromFile.
 *
 * The header, inserted after the `#version` line (or at the top), declares in every stage present:
 * - for each image input `name`: the placeholder line `//uniform RynImage name;` (the shader module turns
 *   it into a sampler declaration of the right kind; these lines come in name order) and the companions `uniform vec4
 * _name_imgRect;`, `uniform vec2 _name_imgSize;`, `uniform bool _name_flip;`;
 * - for each other input a uniform: float → float, bool → bool, long → int, color → vec4, point2D → vec2;
 * - `uniform float TIME`, `TIMEDELTA`, `uniform vec4 DATE`, `uniform int FRAMEINDEX`,
 *   `uniform vec2 viewportSize` with `RENDERSIZE` standing for it;
 * - the sampling functions the image macros expand to, each taking (sampler, imgRect, imgSize, flip,
 *   coordinate): `VVSAMPLER_2DBYPIXEL` and `VVSAMPLER_2DBYNORM` for sampler2D,
 *   `VVSAMPLER_2DRECTBYPIXEL` and `VVSAMPLER_2DRECTBYNORM` for sampler2DRect. BYPIXEL takes a position
 *   in pixels of the image, BYNORM one from 0 to 1; `flip` mirrors vertically; imgRect is the image's
 *   area in the texture's own coordinates ((0, 0, 1, 1) for 2D, (0, 0, width, height) for rectangle).
 * The vertex stage also gets the attributes `position` and `textureCoordinate`, `uniform mat4
 * modelviewMatrix`, the projection snippet, the varying `fragmentTextureCoordinate` (vec4) and
 * `void isf_vertShaderInit()`, which sets both. In the vertex and fragment stages `isf_FragNormCoord`
 * (vec2) is the normalised texture coordinate of the fragment (fragmentTextureCoordinate.xy); a
 * fragment stage without a vertex stage gets the shader module's default vertex source, which writes
 * that varying too. Compiler line numbers still count the file's own lines.
 *
 * Immutable after construction; may be read from any thread.
 */
#pragma once

#include <string>
#include <vector>

class RynShaderFile {
public:
    struct Input {
        enum Type { Image, Float, Bool, Long, Color, Point2D };
        std::string name;
        Type type;
    };

    /// An absent stage is the empty text.
    RynShaderFile(std::string name, std::string vertexSource, std::string geometrySource, std::string fragmentSource,
                  std::vector<Input> inputs = {});

    const std::string &name() const { return fileName; }
    std::string expandedVertexSource() const { return expanded(vertexSource, 0); }
    std::string expandedGeometrySource() const { return expanded(geometrySource, 1); }
    std::string expandedFragmentSource() const { return expanded(fragmentSource, 2); }

private:
    std::string expanded(const std::string &source, int stage) const;
    std::string header(int stage) const;

    std::string fileName;
    std::string vertexSource;
    std::string geometrySource;
    std::string fragmentSource;
    std::vector<Input> inputs;
};
