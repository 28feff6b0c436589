/*
 * Maps a stat mode to a phrase with its article, for messages, by testing the type macros in turn;
 * any other type reads as a special file.
 */
#include "RynRunnerFileKind.h"

#include <sys/stat.h>

namespace ryn::cli {

const char *fileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

}  // namespace ryn::cli
