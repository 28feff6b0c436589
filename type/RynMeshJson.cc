// The JSON, text and summary forms of meshes. Meshes travel as their address, within this process only.
#include <cinttypes>
#include <cstdint>
#include <string>

#include "RynLog.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"
#include "RynText.h"
#include "RynTypeModule.h"

namespace {

// The summaries listed in full; more are cut to "...".
constexpr uint32_t summarisedSubmeshes = 20;

}  // namespace

extern "C" {

json_object *RynMesh_getJson(RynMesh mesh) {
    if (!mesh) return nullptr;
    json_object *json = json_object_new_object();
    json_object_object_add(json, "pointer",
                           json_object_new_int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(mesh))));
    return json;
}

json_object *RynMesh_getInterprocessJson(RynMesh mesh) {
    return RynMesh_getJson(mesh);
}

// The address comes from outside (a runner's text, a saved value): it is used only if it names a live mesh.
RynMesh RynMesh_makeFromJson(json_object *json) {
    json_object *member = nullptr;
    if (!json || !json_object_object_get_ex(json, "pointer", &member)) return nullptr;
    const uintptr_t address = static_cast<uintptr_t>(json_object_get_int64(member));
    const void *pointer = reinterpret_cast<const void *>(address);
    if (!ryn::mesh::isLive(pointer)) {
        RynLog("RynMesh", __LINE__, __func__, "Error: The mesh JSON's pointer %#" PRIxPTR " names no mesh here.",
               address);
        return nullptr;
    }
    return static_cast<RynMesh>(const_cast<void *>(pointer));
}

char *RynMesh_getSummary(RynMesh mesh) {
    if (!mesh || !mesh->submeshCount) return RynText_format("Empty mesh");
    std::string summary = "Mesh containing: <ul>";
    for (uint32_t i = 0; i < mesh->submeshCount && i < summarisedSubmeshes; ++i) {
        char *submesh = RynSubmesh_getSummary(mesh->submeshes[i]);
        summary += std::string("<li>") + submesh + "</li>";
        free(submesh);
    }
    summary += mesh->submeshCount > summarisedSubmeshes ? "<li>...</li></ul>" : "</ul>";
    return RynText_format("%s", summary.c_str());
}

RynMesh RynMesh_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynMesh_makeFromJson);
}

char *RynMesh_getString(RynMesh mesh) {
    return ryn::typemodule::takeJsonString(RynMesh_getJson(mesh));
}

char *RynMesh_getInterprocessString(RynMesh mesh) {
    return ryn::typemodule::takeJsonString(RynMesh_getInterprocessJson(mesh));
}

}  // extern "C"
