/**
 * The preview page's files (runner/cli/serve: the page, its script and style), built into the executable, so that
 * the page works on a machine with no network and can't be swapped on disk.
 *
 * Read only: any thread.
 */
#pragma once

#include <stddef.h>

#include <string>

namespace ryn::cli {

struct ServeAsset {
    const char *path;         ///< "/index.html"
    const char *contentType;  ///< "text/html; charset=utf-8"
    const unsigned char *bytes;
    size_t size;
};

/// The file served at `path` ("/" is "/index.html"); null when there is none.
const ServeAsset *findServeAsset(const std::string &path);

/// Generated at build time (RynRunnerServeAssetTable.cc).
extern const ServeAsset serveAssetTable[];
extern const size_t serveAssetTableSize;

}  // namespace ryn::cli
