/**
 * The list family: reference-counted growable arrays of one element type with 1-based positions.
 *
 * Every member `RynList_T` (for an element type `T`) has the same C functions; a member's header declares them with
 * the macros below, and its source emits them from the one template in RynListTemplate.h. A null list reads as empty
 * and is left alone by every change. Lists have no lock: a list that several threads reach is treated as immutable.
 *
 * Position rules: position 0 means the first element; reading, replacing or exchanging past the end acts on the last
 * element; inserting past the end appends; removing at 0 or past the end does nothing.
 *
 * Ownership: functions that return a list hand out a new list with reference count 0 (the caller retains it to keep
 * it). Lists of heap elements hold one retain on each element they store; reads hand elements out without a retain.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

/// The opaque list handle of element type `T`. Repeating this typedef is allowed, so element headers can name their
/// list type without including the list's header.
#define RYN_LIST_HANDLE(T) typedef struct RynListObject_##T *RynList_##T;

/// Declares every function of `RynList_T` except the comparisons.
#define RYN_LIST_DECLARE(T)                                                                                           \
    RYN_LIST_HANDLE(T)                                                                                                \
    /** Describes the list module (a constant JSON text). */                                                          \
    extern const char *const RynList_##T##__moduleDetails;                                                            \
    /** Returns a new empty list. */                                                                                  \
    RynList_##T RynListCreate_##T(void);                                                                              \
    /** Returns a new list of `count` copies of `value` (each retained once); null if that much can't be held. */     \
    RynList_##T RynListCreateWithCount_##T(uint64_t count, T value);                                                  \
    /** Returns a new list with the elements of `list` (each retained); null for a null list. */                      \
    RynList_##T RynListCopy_##T(RynList_##T list);                                                                    \
    /** The heap's deallocator of a list: releases the elements and frees the list. Only the heap calls it. */        \
    void RynListDestroy_##T(void *list);                                                                              \
    /** The contiguous storage, valid until the list changes; null for a null or empty list. The list owns it. */     \
    T *RynListGetData_##T(RynList_##T list);                                                                          \
    uint64_t RynListGetCount_##T(RynList_##T list);                                                                   \
    /** The element at `position` (not retained); the type's default for a null or empty list. */                     \
    T RynListGetValue_##T(RynList_##T list, uint64_t position);                                                       \
    /** Replaces the element at `position` (the list retains `value`, releases the old one); with `expand`, grows     \
        the list with zero elements to reach a position past the end. */                                              \
    void RynListSetValue_##T(RynList_##T list, T value, uint64_t position, bool expand);                              \
    /** Inserts `value` so that it ends up at `position`; the list retains it. */                                     \
    void RynListInsertValue_##T(RynList_##T list, T value, uint64_t position);                                        \
    /** The list retains `value`. */                                                                                  \
    void RynListPrependValue_##T(RynList_##T list, T value);                                                          \
    /** The list retains `value`. */                                                                                  \
    void RynListAppendValue_##T(RynList_##T list, T value);                                                           \
    void RynListExchangeValues_##T(RynList_##T list, uint64_t positionA, uint64_t positionB);                         \
    /** Shuffles the first count x `chaos` positions (chaos clamped to 0..1) with the shared random generator. */     \
    void RynListShuffle_##T(RynList_##T list, double chaos);                                                          \
    void RynListReverse_##T(RynList_##T list);                                                                        \
    /** Returns a new list of the elements from `startPosition` for `itemCount` positions, clipped to the list;       \
        null when nothing is left. The new list retains its elements. */                                              \
    RynList_##T RynListSubset_##T(RynList_##T list, int64_t startPosition, int64_t itemCount);                        \
    /** Each removal releases the removed element. */                                                                 \
    void RynListRemoveFirstValue_##T(RynList_##T list);                                                               \
    void RynListRemoveLastValue_##T(RynList_##T list);                                                                \
    void RynListRemoveAll_##T(RynList_##T list);                                                                      \
    void RynListRemoveValue_##T(RynList_##T list, uint64_t position);                                                 \
    /** Returns a new list of the array's elements (empty for anything but an array). Doesn't take `json`. */         \
    RynList_##T RynList_##T##_makeFromJson(json_object *json);                                                        \
    /** Returns a new JSON array the caller releases. */                                                              \
    json_object *RynList_##T##_getJson(RynList_##T list);                                                             \
    /** Returns a new text the caller frees: "Empty list" or an HTML list of up to 20 element summaries. */           \
    char *RynList_##T##_getSummary(RynList_##T list);                                                                 \
    /** Returns a new list (see _makeFromJson) from a JSON text; text that isn't a JSON array gives an empty list. */ \
    RynList_##T RynList_##T##_makeFromString(const char *text);                                                       \
    /** Returns the plain JSON text as a new text the caller frees. */                                                \
    char *RynList_##T##_getString(RynList_##T list);                                                                  \
    void RynList_##T##_retain(RynList_##T list);                                                                      \
    void RynList_##T##_release(RynList_##T list);

/// Declares the functions of `RynList_T` that need an element equality and order.
#define RYN_LIST_DECLARE_COMPARISONS(T)                                                                            \
    /** Sorts into ascending element order in place. */                                                            \
    void RynListSort_##T(RynList_##T list);                                                                        \
    /** Returns a new list of the first occurrence of each distinct element (retained); null for null or empty. */ \
    RynList_##T RynListRemoveDuplicates_##T(RynList_##T list);                                                     \
    bool RynList_##T##_areEqual(RynList_##T a, RynList_##T b);                                                     \
    bool RynList_##T##_isLessThan(RynList_##T a, RynList_##T b);
