// The texts of the element assembly methods.
#include "RynMeshElementAssemblyMethod.h"

#include <cstring>

namespace {

// Indexed by method.
const char *const methodTexts[] = {"individualTriangles", "triangleStrip", "triangleFan",
                                   "individualLines",     "lineStrip",     "points"};
// Counted from the table itself, so the lookup loop and the range check both follow its length;
// the table's order must match the enum's values (e.g. "lineStrip" at index 4 is
// RynMesh_LineStrip).
constexpr unsigned methodCount = sizeof methodTexts / sizeof methodTexts[0];

}  // namespace

extern "C" {

RynMesh_ElementAssemblyMethod RynMesh_elementAssemblyMethodFromCString(const char *text) {
    // The match is exact and case-sensitive; e.g. "TriangleStrip" matches no entry and falls
    // through to RynMesh_IndividualTriangles.
    if (text)
        for (unsigned method = 0; method < methodCount; ++method)
            if (!strcmp(text, methodTexts[method])) return static_cast<RynMesh_ElementAssemblyMethod>(method);
    return RynMesh_IndividualTriangles;
}

const char *RynMesh_cStringForElementAssemblyMethod(RynMesh_ElementAssemblyMethod method) {
    // The enum is unsigned 32-bit, so one comparison covers every invalid value; e.g. 6 gives
    // null.
    return method < methodCount ? methodTexts[method] : nullptr;
}

}  // extern "C"
