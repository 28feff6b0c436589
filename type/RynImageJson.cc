// The JSON and text forms of images within this process.
#include <cinttypes>
#include <cstdint>

#include "RynImagePrivate.h"
#include "RynLog.h"
#include "RynTypeModule.h"

namespace {

bool memberOf(json_object *json, const char *key, json_object **member) {
    return json_object_object_get_ex(json, key, member);
}

/// A size member: present, an integer from 1 up. 0 otherwise.
uint64_t sizeMember(json_object *json, const char *key) {
    json_object *member = nullptr;
    if (!memberOf(json, key, &member)) return 0;
    int64_t size = json_object_get_int64(member);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

/**
 * The image a "pointer" member names, used only if it is a live image of this process: the address comes from
 * outside (a runner's text, a saved value) and is never dereferenced otherwise. At another requested size, a new image
 * on the same texture (a requested 0 keeps that side's size).
 */
RynImage imageFromPointer(json_object *pointerMember, uint64_t pixelsWide, uint64_t pixelsHigh) {
    const uintptr_t address = static_cast<uintptr_t>(json_object_get_int64(pointerMember));
    ryn::image::LiveImage live;
    if (!ryn::image::findLive(reinterpret_cast<const void *>(address), true, live)) {
        RynLog("RynImage", __LINE__, __func__, "Error: The image JSON's pointer %#" PRIxPTR " names no image here.",
               address);
        return nullptr;
    }
    ryn::image::Description description = live.description;
    if (!pixelsWide) pixelsWide = description.pixelsWide;
    if (!pixelsHigh) pixelsHigh = description.pixelsHigh;
    if (pixelsWide == description.pixelsWide && pixelsHigh == description.pixelsHigh) {
        RynGlTexture_release(RynGlTexturePool_Allocate, description.target, description.internalFormat,
                             static_cast<uint16_t>(description.storageWide),
                             static_cast<uint16_t>(description.storageHigh), description.name);
        return live.image;
    }
    // Shares the texture (and so returns it to the pool under its storage size, not under the new pixel size).
    description.pixelsWide = pixelsWide;
    description.pixelsHigh = pixelsHigh;
    RynImage image = ryn::image::make(description, true);
    if (image) image->scaleFactor = live.scaleFactor;
    return image;
}

}  // namespace

extern "C" {

json_object *RynImage_getJson(RynImage image) {
    if (!image) return nullptr;
    json_object *json = json_object_new_object();
    json_object_object_add(json, "pointer",
                           json_object_new_int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(image))));
    return json;
}

RynImage RynImage_makeFromJson(json_object *json) {
    return RynImage_makeFromJsonWithDimensions(json, 0, 0);
}

RynImage RynImage_makeFromJsonWithDimensions(json_object *json, uint64_t pixelsWide, uint64_t pixelsHigh) {
    if (!json) return nullptr;
    json_object *member = nullptr;
    if (memberOf(json, "pointer", &member)) return imageFromPointer(member, pixelsWide, pixelsHigh);

    const uint64_t jsonWide = sizeMember(json, "pixelsWide"), jsonHigh = sizeMember(json, "pixelsHigh");
    if (!jsonWide || !jsonHigh) return nullptr;
    float scaleFactor = 1;
    if (memberOf(json, "scaleFactor", &member))
        scaleFactor = ryn::typemodule::narrowToFloat(json_object_get_double(member));

    if (memberOf(json, "color", &member))
        return RynImage_makeColorImage(RynColor_makeFromJson(member), jsonWide, jsonHigh);
    if (memberOf(json, "ioSurface", &member)) {
        const int64_t id = json_object_get_int64(member);
        if (id <= 0 || id > UINT32_MAX) {
            RynLog("RynImage", __LINE__, __func__, "Error: IOSurfaceLookup(%" PRId64 ") failed.", id);
            return nullptr;
        }
        RynImage image = ryn::image::receiveSurface(static_cast<uint32_t>(id), jsonWide, jsonHigh,
                                                    pixelsWide ? pixelsWide : jsonWide,
                                                    pixelsHigh ? pixelsHigh : jsonHigh, scaleFactor);
        ryn::image::applySampling(image, json);
        return ryn::image::makeCubeMapIfAsked(image, json);
    }
    return nullptr;
}

RynImage RynImage_makeFromString(const char *text) {
    return ryn::typemodule::makeFromString(text, RynImage_makeFromJson);
}

char *RynImage_getString(RynImage image) {
    return ryn::typemodule::takeJsonString(RynImage_getJson(image));
}

char *RynImage_getInterprocessString(RynImage image) {
    return ryn::typemodule::takeJsonString(RynImage_getInterprocessJson(image));
}

}  // extern "C"
