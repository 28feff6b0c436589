#include "RynShaderContextMap.h"

RynShaderContextMap &RynShaderContextMap_get(void) {
    // Leaked on purpose: shaders may still be deactivated while static destructors run.
    static RynShaderContextMap *map = new RynShaderContextMap;
    return *map;
}
