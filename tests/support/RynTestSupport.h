// Shared helpers for Ryn's tests (private to tests/).
#pragma once

#include <chrono>
#include <functional>

namespace ryn::test {

/// Polls `condition` every millisecond until it holds or `timeout` has passed; returns its last value.
bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace ryn::test
