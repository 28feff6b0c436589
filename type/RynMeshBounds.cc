// The box that a mesh's vertex positions fill after a transformation.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "RynMesh.h"

namespace {

const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// The running minimum and maximum of transformed positions.
struct Extent {
    float low[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float high[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity()};
    bool any = false;

    void add(const float *m, const float *p) {
        for (int axis = 0; axis < 3; ++axis) {
            float value = m[axis] * p[0] + m[4 + axis] * p[1] + m[8 + axis] * p[2] + m[12 + axis];
            low[axis] = std::min(low[axis], value);
            high[axis] = std::max(high[axis], value);
        }
        any = true;
    }
};

// The submesh's positions read back from the GPU into a new `malloc` array the caller frees; null if they can't be.
// The mesh itself is left as it is: it may be shared with other threads.
float *downloadedPositions(const RynSubmesh &submesh) {
    RynSubmesh positionsOnly =
        RynSubmesh_makeGl(submesh.vertexCount, submesh.gpu.vertexBuffer, submesh.gpu.vertexBufferSize,
                          RynSubmesh_getStride(submesh), 0, 0, 0, 0, 0, 0, 0, submesh.elementAssemblyMethod);
    RynSubmesh_download(&positionsOnly);
    return positionsOnly.positions;
}

}  // namespace

extern "C" {

RynBox RynMesh_bounds(RynMesh mesh, const float *matrix) {
    const float *m = matrix ? matrix : identity;
    Extent extent;
    for (uint32_t i = 0; mesh && i < mesh->submeshCount; ++i) {
        const RynSubmesh &submesh = mesh->submeshes[i];
        if (!submesh.vertexCount) continue;
        float *downloaded = submesh.positions ? nullptr : downloadedPositions(submesh);
        const float *positions = submesh.positions ? submesh.positions : downloaded;
        for (uint32_t v = 0; positions && v < submesh.vertexCount; ++v)
            extent.add(m, positions + 4 * v);
        free(downloaded);
    }
    RynBox box{};
    if (!extent.any) return box;
    box.center = RynPoint3d{(extent.low[0] + extent.high[0]) / 2, (extent.low[1] + extent.high[1]) / 2,
                            (extent.low[2] + extent.high[2]) / 2};
    box.size =
        RynPoint3d{extent.high[0] - extent.low[0], extent.high[1] - extent.low[1], extent.high[2] - extent.low[2]};
    return box;
}

}  // extern "C"
