/**
 * Names the kind of a file for messages about files the runner won't read or replace.
 */
#pragma once

#include <sys/types.h>

namespace ryn::cli {

/// "a folder", "a character device", "a FIFO (named pipe)", ... for `mode` from stat; a static text.
const char *fileKindOf(mode_t mode);

}  // namespace ryn::cli
