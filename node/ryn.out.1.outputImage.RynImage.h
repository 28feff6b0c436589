/**
 * The published-output node: collects the image for the published output, which the generated code reads from
 * its input port.
 *
 * Ports: 0 refresh; 1 outputImage (RynImage, passing); 2 gather (event only, passing). Stateless.
 */
#pragma once

#include <stdbool.h>

#include "RynImage.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const ryn_out_1_outputImage_RynImage__moduleDetails;
/// The parameter declarations, in port order, ending with a null entry.
extern const char *const ryn_out_1_outputImage_RynImage__declarations[];

/// Does nothing.
void ryn_out_1_outputImage_RynImage__nodeEvent(RynImage outputImage, bool outputImageEvent, bool gatherEvent);

#ifdef __cplusplus
}
#endif
