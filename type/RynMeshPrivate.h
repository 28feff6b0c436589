// Private to the mesh module (type/RynMesh*.cc and type/RynSubmesh*.cc): what its sources share.
#pragma once

#include <cstddef>

#include "RynGlContext.h"
#include "RynMesh.h"

namespace ryn::mesh {

/// Bytes of one vertex attribute: four floats.
constexpr size_t attributeBytes = 16;

/// Returns a new mesh (count 0) of `submeshCount` zero-filled records, registered with the heap (as a singleton when
/// `singleton`) and recorded as live. Never null.
RynMesh make(unsigned int submeshCount, bool singleton);

/// Whether `pointer` names a mesh of this process that hasn't been freed. Doesn't touch `pointer` otherwise.
bool isLive(const void *pointer);

/// The number of live meshes, shared shapes included (for tests and diagnostics).
unsigned long countLive();

/// Uploads one submesh inside a GL block (see RynMesh_upload).
void uploadSubmesh(RynGlContext context, RynSubmesh &submesh);

/// A new `malloc` copy of `count` × `size` bytes at `source`; null for null.
void *copyArray(const void *source, size_t count, size_t size);

}  // namespace ryn::mesh
