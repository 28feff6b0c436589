// Private to type/: the pieces the built-in shaders share.
#pragma once

#include "RynShader.h"

namespace ryn::shader {

/// Vertex stage of the point and line programs: hands `positionForGeometry` (modelviewMatrix × position) and
/// `textureCoordinateForGeometry` to the geometry stage that widens the primitive into triangles.
extern const char *const pointLineVertexSource;

/// Vertex stage of lit triangles: also hands on `vertexPosition` (world space) and `vertexPlaneToWorld` (tangent,
/// bitangent and normal), as the geometry stages of points and lines do.
extern const char *const litTriangleVertexSource;

/// Gives the shader a triangle program (`triangleVertex`, or the default vertex stage for null, with
/// `triangleFragment`) and point and line programs (the point-and-line vertex stage, the widening geometry stage with
/// two output primitives, and `pointLineFragment`).
void addAllModes(RynShader shader, const char *triangleVertex, const char *triangleFragment,
                 const char *pointLineFragment);

/// Sets the placeholder colour "blah" that several built-ins declare (it has no visible effect).
void setPlaceholderColor(RynShader shader);

/// The value clamped to 0…1 (NaN gives 0).
double clampUnit(double value);

}  // namespace ryn::shader
