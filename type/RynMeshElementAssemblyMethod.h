/**
 * RynMesh_ElementAssemblyMethod: how a mesh's elements form primitives. Shaders keep one program per kind of
 * primitive and pick it by this value; the mesh type draws with it.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 32 bits; any 32-bit value may be passed (values outside the table count as points wherever a kind is chosen).
typedef enum
#ifdef __cplusplus
    : uint32_t
#endif
{ RynMesh_IndividualTriangles = 0,  ///< GL_TRIANGLES
  RynMesh_TriangleStrip = 1,        ///< GL_TRIANGLE_STRIP
  RynMesh_TriangleFan = 2,          ///< GL_TRIANGLE_FAN
  RynMesh_IndividualLines = 3,      ///< GL_LINES
  RynMesh_LineStrip = 4,            ///< GL_LINE_STRIP
  RynMesh_Points = 5,               ///< GL_POINTS
} RynMesh_ElementAssemblyMethod;

/// The method whose text ("individualTriangles", "triangleStrip", "triangleFan", "individualLines", "lineStrip",
/// "points") this is; any other text, and null, give RynMesh_IndividualTriangles.
RynMesh_ElementAssemblyMethod RynMesh_elementAssemblyMethodFromCString(const char *text);
/// The method's constant text (not to be freed); null for values above 5.
const char *RynMesh_cStringForElementAssemblyMethod(RynMesh_ElementAssemblyMethod method);

#ifdef __cplusplus
}
#endif
