// The published-output node class: generated for the composition's one published output.
#include "ryn.out.1.outputImage.RynImage.h"

extern "C" const char *const ryn_out_1_outputImage_RynImage__moduleDetails = "{}";

// outputImage: data, type, event, the event's details, the data's details; gather: event, its details.
// clang-format off
extern "C" const char *const ryn_out_1_outputImage_RynImage__declarations[] = {
    "rynInputData",
    "rynType:RynImage",
    "rynInputEvent",
    "rynDetails:{\"data\":\"outputImage\"}",
    "rynDetails:{}",
    "rynInputEvent",
    "rynDetails:{}",
    nullptr,
};
// clang-format on

// The generated code reads the published output from this node's input port; there is nothing to do here.
extern "C" void ryn_out_1_outputImage_RynImage__nodeEvent(RynImage outputImage, bool outputImageEvent,
                                                          bool gatherEvent) {}
