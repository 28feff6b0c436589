// RynColor's measures over lists of colours.
#include "RynColor.h"
#include "RynList_RynColor.h"
#include "RynTypeModule.h"

using ryn::typemodule::narrowToFloat;

extern "C" {

// Weights each colour by its alpha and divides by the total alpha, then reports the mean alpha.
// For example, {1,0,0,1} and {0,0,1,0.5} give red 0.667, blue 0.333 and alpha 0.75. An empty list
// totals alpha 0 and returns transparent black before count is used as a divisor.
RynColor RynColor_average(RynList_RynColor colors) {
    const uint64_t count = RynListGetCount_RynColor(colors);
    const RynColor *data = RynListGetData_RynColor(colors);
    double alpha = 0, red = 0, green = 0, blue = 0;
    for (uint64_t i = 0; i < count; ++i) {
        alpha += data[i].a;
        red += static_cast<double>(data[i].r) * data[i].a;
        green += static_cast<double>(data[i].g) * data[i].a;
        blue += static_cast<double>(data[i].b) * data[i].a;
    }
    // Fully transparent colours carry no colour to average.
    if (!(alpha >= 0.00001)) return RynColor{0, 0, 0, 0};
    return RynColor{narrowToFloat(red / alpha), narrowToFloat(green / alpha), narrowToFloat(blue / alpha),
                    narrowToFloat(alpha / static_cast<double>(count))};
}

bool RynColor_areAllOpaque(RynList_RynColor colors) {
    const uint64_t count = RynListGetCount_RynColor(colors);
    const RynColor *data = RynListGetData_RynColor(colors);
    // An empty list counts as not all opaque. A NaN alpha also fails the ≥ 1 test.
    if (count == 0) return false;
    for (uint64_t i = 0; i < count; ++i)
        if (!(data[i].a >= 1)) return false;
    return true;
}

}  // extern "C"
