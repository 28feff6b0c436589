// Helpers for the text and time tests (private to tests/type): the shared heap fixture and holder, for texts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "RynHeapTestSupport.h"
#include "RynTestSupport.h"

namespace ryn::test {}  // namespace ryn::test
