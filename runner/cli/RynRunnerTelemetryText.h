/**
 * Telemetry as `ryn-runner watch` prints it: one line a message, its time first.
 */
#pragma once

#include <string>

#include "RynRunnerTelemetry.h"

namespace ryn::cli {

/// "  12.345  published output  outputImage  data  640x480 pixels @ 1x; ..." for a message received `seconds` after
/// the watch began.
std::string describeTelemetry(const TelemetryMessage &message, double seconds);

/// A value summary on one line: the markup some summaries carry ("<div>a</div><div>b</div>") becomes "a; b".
std::string readableSummary(const std::string &summary);

}  // namespace ryn::cli
