/**
 * How much the GL layer's pools keep idle for reuse: the limits on their free entries (textures, buffers, shared
 * surfaces nobody uses at the moment). A pool keeps at most `perSize` free entries of one description, `count` in
 * all and `bytes` in all, and releases an entry that has been idle for more than `seconds`, whether or not the pool
 * is used again. When an entry is given back, the longest-idle ones are released until the rest fits; the entry just
 * given back always stays (unless its description already has `perSize` free), so that even an output larger than
 * `bytes` on its own is still reused frame after frame.
 *
 * The defaults (docs/shared-surfaces.md, "Memory") hold a few 1080p frames: enough that the same size every frame
 * always reuses, while a stream of distinct sizes can't make a pool grow.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    unsigned long perSize;     ///< free entries of one description
    unsigned long count;       ///< free entries in all
    unsigned long long bytes;  ///< free bytes in all (see above for an entry larger on its own)
    double seconds;            ///< longest idle time before an entry is released
} RynGlIdleLimits;

#ifdef __cplusplus
}
#endif
