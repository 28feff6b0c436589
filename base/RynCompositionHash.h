// This file is private to base/: the key under which the engine files a (sub)composition.
#pragma once

#include <stdint.h>

#include <string>

namespace ryn {

/// The hash of a composition identifier; distinct identifiers of one process are assumed not to collide.
uint64_t compositionHash(const std::string &compositionIdentifier);

}  // namespace ryn
