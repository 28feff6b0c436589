/*
 * Finds a built-in preview-page file by a linear scan of the asset table, comparing each path
 * exactly.
 */
#include "RynRunnerServeAssets.h"

namespace ryn::cli {

const ServeAsset *findServeAsset(const std::string &path) {
    const std::string wanted = path == "/" ? "/index.html" : path;
    // The first matching entry wins, and the comparison is case-sensitive, so "/INDEX.HTML" finds
    // nothing.
    for (size_t i = 0; i < serveAssetTableSize; ++i)
        if (wanted == serveAssetTable[i].path) return &serveAssetTable[i];
    return nullptr;
}

}  // namespace ryn::cli
