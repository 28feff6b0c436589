// Private to type/: the one implementation of the list family. A member's source holds only
//
//     #include "RynList_RynInteger.h"
//     #include "RynListTemplate.h"
//     RYN_LIST_DEFINE(RynInteger, false)
//     RYN_LIST_DEFINE_COMPARISONS(RynInteger, RynInteger_areEqual, RynInteger_isLessThan)
//
// and the emitted C functions forward to `ryn::List`, which is written against the element type's own module
// functions (T_makeFromJson, T_getJson, T_getSummary, T_retain, T_release).
#pragma once

#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "RynHeap.h"
#include "RynInteger.h"
#include "RynList.h"
#include "RynLog.h"
#include "RynTypeModule.h"

namespace ryn {

/// The operations of one list member. `Traits` names the element type (`Element`), the list object (`Object`, a
/// struct holding `std::vector<Element> elements`), whether elements are heap values (`isHeap`), the module name and
/// the element functions. Not thread-safe: see RynList.h.
template <typename Traits>
class List {
public:
    using T = typename Traits::Element;
    using Object = typename Traits::Object;

    // Returns a new list with count 0, registered with the heap under `function` and `variable` for diagnostics.
    static Object *create(unsigned line, const char *function, const char *variable) {
        // The object starts with an empty vector. Registering passes Traits::destroy, which
        // forwards through RynListDestroy_T to destroy below, so the heap ends the list with the
        // matching delete after its elements are released.
        Object *list = new Object();
        RynRegisterF(list, Traits::destroy, Traits::moduleName, line, function, variable);
        return list;
    }

    // Returns a new list of `count` copies (each retained), or null if the storage can't be had.
    static Object *createWithCount(uint64_t count, T value, unsigned line, const char *function) {
        std::vector<T> elements;
        // The storage is filled before any list exists, so a count the vector can't hold
        // (length_error or bad_alloc) returns null without leaving a registered list behind.
        if (!guard(function, [&] { elements.assign(count, value); })) return nullptr;
        Object *list = create(line, function, "l");
        // Swapping moves the filled storage into the registered list without copying the elements
        // a second time.
        list->elements.swap(elements);
        // Each stored copy gets its own retain, so count 3 retains `value` three times, matching
        // the three releases when those copies are later removed. Plain values skip the loop.
        if (Traits::isHeap)
            for (uint64_t i = 0; i < count; ++i)
                Traits::retain(value);
        return list;
    }

    // Returns a new list holding `elements` (taken over), retaining each of them.
    static Object *adopt(std::vector<T> &&elements, unsigned line, const char *function) {
        // copy, subset and removeDuplicates all end here. Their vectors hold elements that are
        // still retained only by the source list, so the loop gives the new list one retain per
        // element of its own and leaves the source's retains as they were.
        Object *list = create(line, function, "newList");
        list->elements = std::move(elements);
        if (Traits::isHeap)
            for (const T &element : list->elements)
                Traits::retain(element);
        return list;
    }

    // A null list gives null. The element copy runs under guard, so a failed copy returns null
    // before anything is registered with the heap.
    static Object *copy(Object *list, unsigned line, const char *function) {
        if (!list) return nullptr;
        std::vector<T> elements;
        if (!guard(function, [&] { elements = list->elements; })) return nullptr;
        return adopt(std::move(elements), line, function);
    }

    // The heap's deallocator: releases the elements from the end, then frees the list.
    static void destroy(void *pointer) {
        // removeAll must run before delete: deleting first would drop the vector and skip the
        // release each heap element is owed.
        Object *list = static_cast<Object *>(pointer);
        removeAll(list);
        delete list;
    }

    // An empty vector yields null here rather than whatever vector::data() returns for empty
    // storage, so callers can test the pointer alone.
    static T *data(Object *list) { return list && !list->elements.empty() ? list->elements.data() : nullptr; }

    static uint64_t count(Object *list) { return list ? list->elements.size() : 0; }

    // The element module's reading of a null JSON value is the type's default (0 for RynInteger).
    // Otherwise the position is clamped: with 3 elements, position 0 reads index 0 and position 7
    // reads index 2.
    static T value(Object *list, uint64_t position) {
        if (!list || list->elements.empty()) return Traits::makeFromJson(nullptr);
        return list->elements[clampedIndex(list, position)];
    }

    // Positions 0 and 1 both map to index 0. Without `expand`, or when the position is inside the
    // list, a position past the end replaces the last element.
    static void setValue(Object *list, T value, uint64_t position, bool expand) {
        if (!list) return;
        std::vector<T> &elements = list->elements;
        uint64_t index = position == 0 ? 0 : position - 1;
        // With expand, a list of 2 and position 5 resize to 5 elements: slots at indexes 2 and 3
        // stay zero and `value` lands at index 4. If the resize throws, the list keeps its size
        // and nothing is retained.
        if (expand && index >= elements.size()) {
            // New slots are zero (null for heap elements) and hold no retain.
            if (!guard(__func__, [&] { elements.resize(index + 1); })) return;
        } else {
            // Not expanding and nothing stored: there is no element to replace, so `value` isn't
            // retained.
            if (elements.empty()) return;
            index = std::min<uint64_t>(index, elements.size() - 1);
        }
        // The retain comes before the release, so storing the element that already sits at this
        // index never lets its count pass through zero in between.
        if (Traits::isHeap) Traits::retain(value);
        // After the swap, `value` holds the replaced element, which is what the next line
        // releases.
        std::swap(elements[index], value);
        if (Traits::isHeap) Traits::release(value);  // the replaced element
    }

    // The index is clamped to the size, not to the last index, so a position past the end appends.
    // With 3 elements, position 9 gives min(8, 3) = 3 (append), and position 2 gives index 1, so
    // the new value becomes the second element.
    static void insertValue(Object *list, T value, uint64_t position) {
        if (!list) return;
        std::vector<T> &elements = list->elements;
        uint64_t index = std::min<uint64_t>(position == 0 ? 0 : position - 1, elements.size());
        // The retain follows a successful insert only, so a failed insert leaves both the list and
        // the value's count as they were.
        if (!guard(__func__, [&] { elements.insert(elements.begin() + static_cast<ptrdiff_t>(index), value); })) return;
        if (Traits::isHeap) Traits::retain(value);
    }

    static void appendValue(Object *list, T value) {
        if (!list) return;
        // As in insertValue, the value is retained only once it is actually stored.
        if (!guard(__func__, [&] { list->elements.push_back(value); })) return;
        if (Traits::isHeap) Traits::retain(value);
    }

    // Both positions are clamped to the list, so exchanging with a position past the end uses the
    // last element. Two positions that clamp to the same index leave the list unchanged, and
    // retain counts never change here.
    static void exchangeValues(Object *list, uint64_t positionA, uint64_t positionB) {
        if (!list || list->elements.empty()) return;
        std::swap(list->elements[clampedIndex(list, positionA)], list->elements[clampedIndex(list, positionB)]);
    }

    // This is a partial Fisher-Yates pass: position i is swapped with a random position from i to
    // the end, so the first limit positions receive elements drawn from the whole list. With n =
    // 10 and chaos 0.3, limit is 3.0 and i runs 0, 1 and 2.
    static void shuffle(Object *list, double chaos) {
        if (!list || list->elements.empty()) return;
        // The negated comparison also returns for NaN, because every comparison with NaN is false.
        if (!(chaos > 0)) return;  // also NaN
        // Chaos above 1 is treated as 1, so limit never exceeds n. The i < n test bounds the loop
        // as well.
        chaos = std::min(chaos, 1.0);
        uint64_t n = list->elements.size();
        double limit = static_cast<double>(n) * chaos;
        for (uint64_t i = 0; static_cast<double>(i) < limit && i < n; ++i) {
            // RynInteger_random includes both bounds, so j lies in [i, n - 1] and always indexes
            // the list. When j equals i, the element stays in place.
            RynInteger j = RynInteger_random(static_cast<RynInteger>(i), static_cast<RynInteger>(n - 1));
            std::swap(list->elements[i], list->elements[static_cast<uint64_t>(j)]);
        }
    }

    // Only the order changes, so no element is retained or released.
    static void reverse(Object *list) {
        if (list) std::reverse(list->elements.begin(), list->elements.end());
    }

    // The window counts positions from `start` even when start is below 1, and is then clipped to
    // the list. With 5 elements: start 2 and count 3 give positions 2 to 4; start 0 and count 2
    // give only position 1 (last = 0); start 4 and count 10 give positions 4 and 5.
    static Object *subset(Object *list, int64_t start, int64_t itemCount, unsigned line, const char *function) {
        if (!list || list->elements.empty()) return nullptr;
        // 128-bit arithmetic: start + count - 2 can leave the 64-bit range.
        __int128 n = static_cast<__int128>(list->elements.size());
        __int128 first = start < 1 ? 0 : static_cast<__int128>(start) - 1;
        __int128 last = static_cast<__int128>(start) + itemCount - 2;
        if (last >= n) last = n - 1;
        // This covers a count of 0 or less (last falls below first) and a start past the end. For
        // example, start 9 on 5 elements gives first 8 and last 4, so the result is null.
        if (first > last) return nullptr;
        std::vector<T> elements;
        // Both bounds now lie inside [0, n - 1], so the casts back to ptrdiff_t cannot overflow.
        if (!guard(function, [&] {
                elements.assign(list->elements.begin() + static_cast<ptrdiff_t>(first),
                                list->elements.begin() + static_cast<ptrdiff_t>(last + 1));
            }))
            return nullptr;
        return adopt(std::move(elements), line, function);
    }

    // The element is copied out before erase destroys its slot. It is released only after the list
    // no longer holds it. Erasing at the front shifts every remaining element down by one.
    static void removeFirstValue(Object *list) {
        if (!list || list->elements.empty()) return;
        T removed = list->elements.front();
        list->elements.erase(list->elements.begin());
        if (Traits::isHeap) Traits::release(removed);
    }

    // As in removeFirstValue, the copy outlives the slot. Popping at the back shifts nothing.
    static void removeLastValue(Object *list) {
        if (!list || list->elements.empty()) return;
        T removed = list->elements.back();
        list->elements.pop_back();
        if (Traits::isHeap) Traits::release(removed);
    }

    // Plain values need no releases and are dropped in one step. Heap elements are released one by
    // one from the back, which avoids shifting the remaining elements.
    static void removeAll(Object *list) {
        if (!list) return;
        if (!Traits::isHeap) {
            list->elements.clear();
            return;
        }
        while (!list->elements.empty())
            removeLastValue(list);
    }

    // Unlike the reads and replacements, removal doesn't clamp: position 0 or a position past the
    // end leaves the list untouched.
    static void removeValue(Object *list, uint64_t position) {
        if (!list || position == 0 || position > list->elements.size()) return;
        T removed = list->elements[position - 1];
        list->elements.erase(list->elements.begin() + static_cast<ptrdiff_t>(position - 1));
        if (Traits::isHeap) Traits::release(removed);
    }

    // The list is created before the type check, so any JSON that isn't an array yields an empty
    // list rather than null. Each array item goes through the element module and appendValue,
    // which retains it.
    static Object *makeFromJson(json_object *json, unsigned line, const char *function) {
        Object *list = create(line, function, "l");
        if (!json_object_is_type(json, json_type_array)) return list;
        size_t length = json_object_array_length(json);
        for (size_t i = 0; i < length; ++i)
            appendValue(list, Traits::makeFromJson(json_object_array_get_idx(json, i)));
        return list;
    }

    // The capacity hint is capped at INT32_MAX because json-c takes it as an int. For a null list,
    // n is 0, so the loop never dereferences it and the result is an empty array.
    // json_object_array_add takes ownership of each element's JSON value.
    static json_object *getJson(Object *list) {
        uint64_t n = count(list);
        json_object *array = json_object_new_array_ext(static_cast<int>(std::min<uint64_t>(n, INT32_MAX)));
        for (uint64_t i = 0; i < n; ++i)
            json_object_array_add(array, Traits::getJson(list->elements[i]));
        return array;
    }

    // For 3 elements the text starts "List containing 3 items: <ul>" and holds one <li> per
    // summary. The do-while is safe because n is at least 1 here. It stops after 20 items, or once
    // the shown summaries pass 400 bytes, checked after each item is added, so the item that
    // crosses the limit is still shown.
    static char *getSummary(Object *list) {
        uint64_t n = count(list);
        if (n == 0) return strdup("Empty list");
        std::string text;
        bool built = guard(__func__, [&] {
            text = "List containing " + std::to_string(n) + (n == 1 ? " item: <ul>" : " items: <ul>");
            const uint64_t maxItems = 20;
            const size_t maxBytes = 400;
            size_t summaryBytes = 0;
            uint64_t i = 0;
            do {
                char *summary = Traits::getSummary(list->elements[i]);
                const char *shown = summary ? summary : "";
                // A null summary, or one of only spaces, is written as &nbsp; so the item still
                // renders as a visible line.
                bool blank = shown[strspn(shown, " ")] == '\0';
                text += "<li>";
                text += blank ? "&nbsp;" : shown;
                text += "</li>";
                summaryBytes += strlen(shown);
                free(summary);
                ++i;
            } while (i < n && i + 1 <= maxItems && summaryBytes <= maxBytes);
            // Any element not shown adds one ellipsis item. For example, 25 short summaries show
            // 20 items and then the ellipsis.
            if (i < n) text += "<li>\u2026</li>";
            text += "</ul>";
        });
        // If building the text throws, the result is an empty text rather than a partly built one.
        return strdup(built ? text.c_str() : "");
    }

    // Reference order: the address decides when either list is null (a null list first).
    static bool nullFirst(Object *a, Object *b) { return std::less<const void *>()(a, b); }

    // Identical handles, including two nulls, are equal. A null list and an empty list compare
    // unequal. Otherwise the lists must match in length and, position by position, under the
    // element equality.
    template <bool (*areEqual)(T, T)>
    static bool areEqualLists(Object *a, Object *b) {
        if (a == b) return true;
        if (!a || !b || a->elements.size() != b->elements.size()) return false;
        for (size_t i = 0; i < a->elements.size(); ++i)
            if (!areEqual(a->elements[i], b->elements[i])) return false;
        return true;
    }

    // The order puts lists involving null by nullFirst's address order, then shorter before
    // longer, and only then compares elements: [5] is less than [1, 2]. For [1, 3] against [1, 2],
    // index 1 finds 2 < 3, so the result is false.
    template <bool (*isLessThan)(T, T)>
    static bool isLessThanList(Object *a, Object *b) {
        if (!a || !b) return nullFirst(a, b);
        size_t countA = a->elements.size(), countB = b->elements.size();
        if (countA != countB) return countA < countB;
        for (size_t i = 0; i < countA; ++i) {
            if (isLessThan(a->elements[i], b->elements[i])) return true;
            // Neither element precedes the other at this index, so the next index decides. Lists
            // that tie at every index return false.
            if (isLessThan(b->elements[i], a->elements[i])) return false;
        }
        return false;
    }

    // stable_sort also keeps elements that compare equal in their existing order. Elements only
    // move within the list, so no retains change.
    template <bool (*isLessThan)(T, T)>
    static void sort(Object *list) {
        if (!list || list->elements.size() < 2) return;
        // A merge sort stays inside the array even when the element order isn't a strict weak order (NaN reals),
        // where an introsort may read past the ends.
        std::stable_sort(list->elements.begin(), list->elements.end(), isLessThan);
    }

    // Each element is compared against every element kept so far, which takes quadratic time. For
    // example, [3, 1, 3, 2, 1] keeps [3, 1, 2]. The kept elements are retained again by adopt for
    // the new list.
    template <bool (*areEqual)(T, T)>
    static Object *removeDuplicates(Object *list, unsigned line, const char *function) {
        if (!list || list->elements.empty()) return nullptr;
        std::vector<T> kept;
        bool done = guard(function, [&] {
            // Each element is compared with those already kept, so a tolerance equality depends on the order.
            for (const T &element : list->elements)
                if (std::none_of(kept.begin(), kept.end(), [&](const T &k) { return areEqual(k, element); }))
                    kept.push_back(element);
        });
        // A failure while building the kept vector returns null, and no list is registered.
        if (!done) return nullptr;
        return adopt(std::move(kept), line, function);
    }

private:
    // 0 -> first, past the end -> last. The list must not be empty.
    static size_t clampedIndex(Object *list, uint64_t position) {
        // Position 0 and position 1 both give index 0. The subtraction size() - 1 would wrap for
        // an empty list, which is why every caller checks for emptiness first.
        uint64_t index = position == 0 ? 0 : position - 1;
        return static_cast<size_t>(std::min<uint64_t>(index, list->elements.size() - 1));
    }

    // Runs `work`; an allocation failure (or a length the vector refuses) is logged and reported as false, so that
    // no exception reaches the C callers. `work` leaves the list as it was when it throws.
    template <typename Work>
    static bool guard(const char *function, Work &&work) {
        // std::bad_alloc and std::length_error from the vector both derive from std::exception and
        // are caught here. The log line carries the caller's function name, passed in by each
        // caller.
        try {
            work();
            return true;
        } catch (const std::exception &e) {
            RynLog(Traits::moduleName, __LINE__, function, "Error: couldn't grow the list: %s", e.what());
            return false;
        }
    }
};

}  // namespace ryn

/// Emits every C function of `RynList_T` except the comparisons. `isHeap`: whether elements are reference-counted.
#define RYN_LIST_DEFINE(T, heap)                                                                                  \
    struct RynListObject_##T {                                                                                    \
        std::vector<T> elements;                                                                                  \
    };                                                                                                            \
    namespace {                                                                                                   \
    struct RynListTraits_##T {                                                                                    \
        using Element = T;                                                                                        \
        using Object = RynListObject_##T;                                                                         \
        static constexpr bool isHeap = heap;                                                                      \
        static constexpr const char *moduleName = "RynList_" #T;                                                  \
        static T makeFromJson(json_object *json) { return T##_makeFromJson(json); }                               \
        static json_object *getJson(T value) { return T##_getJson(value); }                                       \
        static char *getSummary(T value) { return T##_getSummary(value); }                                        \
        static void retain(T value) { T##_retain(value); }                                                        \
        static void release(T value) { T##_release(value); }                                                      \
        static void destroy(void *list) { RynListDestroy_##T(list); }                                             \
    };                                                                                                            \
    using RynListOf_##T = ryn::List<RynListTraits_##T>;                                                           \
    }                                                                                                             \
    const char *const RynList_##T##__moduleDetails = "{ \"title\" : \"List of " #T                                \
                                                     " elements\", \"keywords\" : [ ], \"version\" : \"1.0.0\", " \
                                                     "\"dependencies\" : [ \"RynInteger\", \"" #T "\" ] }";       \
    extern "C" {                                                                                                  \
    RynList_##T RynListCreate_##T(void) {                                                                         \
        return RynListOf_##T::create(__LINE__, __func__, "l");                                                    \
    }                                                                                                             \
    RynList_##T RynListCreateWithCount_##T(uint64_t count, T value) {                                             \
        return RynListOf_##T::createWithCount(count, value, __LINE__, __func__);                                  \
    }                                                                                                             \
    RynList_##T RynListCopy_##T(RynList_##T list) {                                                               \
        return RynListOf_##T::copy(list, __LINE__, __func__);                                                     \
    }                                                                                                             \
    void RynListDestroy_##T(void *list) {                                                                         \
        RynListOf_##T::destroy(list);                                                                             \
    }                                                                                                             \
    T *RynListGetData_##T(RynList_##T list) {                                                                     \
        return RynListOf_##T::data(list);                                                                         \
    }                                                                                                             \
    uint64_t RynListGetCount_##T(RynList_##T list) {                                                              \
        return RynListOf_##T::count(list);                                                                        \
    }                                                                                                             \
    T RynListGetValue_##T(RynList_##T list, uint64_t position) {                                                  \
        return RynListOf_##T::value(list, position);                                                              \
    }                                                                                                             \
    void RynListSetValue_##T(RynList_##T list, T value, uint64_t position, bool expand) {                         \
        RynListOf_##T::setValue(list, value, position, expand);                                                   \
    }                                                                                                             \
    void RynListInsertValue_##T(RynList_##T list, T value, uint64_t position) {                                   \
        RynListOf_##T::insertValue(list, value, position);                                                        \
    }                                                                                                             \
    void RynListPrependValue_##T(RynList_##T list, T value) {                                                     \
        RynListOf_##T::insertValue(list, value, 1);                                                               \
    }                                                                                                             \
    void RynListAppendValue_##T(RynList_##T list, T value) {                                                      \
        RynListOf_##T::appendValue(list, value);                                                                  \
    }                                                                                                             \
    void RynListExchangeValues_##T(RynList_##T list, uint64_t positionA, uint64_t positionB) {                    \
        RynListOf_##T::exchangeValues(list, positionA, positionB);                                                \
    }                                                                                                             \
    void RynListShuffle_##T(RynList_##T list, double chaos) {                                                     \
        RynListOf_##T::shuffle(list, chaos);                                                                      \
    }                                                                                                             \
    void RynListReverse_##T(RynList_##T list) {                                                                   \
        RynListOf_##T::reverse(list);                                                                             \
    }                                                                                                             \
    RynList_##T RynListSubset_##T(RynList_##T list, int64_t startPosition, int64_t itemCount) {                   \
        return RynListOf_##T::subset(list, startPosition, itemCount, __LINE__, __func__);                         \
    }                                                                                                             \
    void RynListRemoveFirstValue_##T(RynList_##T list) {                                                          \
        RynListOf_##T::removeFirstValue(list);                                                                    \
    }                                                                                                             \
    void RynListRemoveLastValue_##T(RynList_##T list) {                                                           \
        RynListOf_##T::removeLastValue(list);                                                                     \
    }                                                                                                             \
    void RynListRemoveAll_##T(RynList_##T list) {                                                                 \
        RynListOf_##T::removeAll(list);                                                                           \
    }                                                                                                             \
    void RynListRemoveValue_##T(RynList_##T list, uint64_t position) {                                            \
        RynListOf_##T::removeValue(list, position);                                                               \
    }                                                                                                             \
    RynList_##T RynList_##T##_makeFromJson(json_object *json) {                                                   \
        return RynListOf_##T::makeFromJson(json, __LINE__, __func__);                                             \
    }                                                                                                             \
    json_object *RynList_##T##_getJson(RynList_##T list) {                                                        \
        return RynListOf_##T::getJson(list);                                                                      \
    }                                                                                                             \
    char *RynList_##T##_getSummary(RynList_##T list) {                                                            \
        return RynListOf_##T::getSummary(list);                                                                   \
    }                                                                                                             \
    RynList_##T RynList_##T##_makeFromString(const char *text) {                                                  \
        return ryn::typemodule::makeFromString(text, RynList_##T##_makeFromJson);                                 \
    }                                                                                                             \
    char *RynList_##T##_getString(RynList_##T list) {                                                             \
        return ryn::typemodule::takeJsonString(RynList_##T##_getJson(list));                                      \
    }                                                                                                             \
    void RynList_##T##_retain(RynList_##T list) {                                                                 \
        RynRetain(list);                                                                                          \
    }                                                                                                             \
    void RynList_##T##_release(RynList_##T list) {                                                                \
        RynRelease(list);                                                                                         \
    }                                                                                                             \
    }

/// Emits the comparison functions of `RynList_T` from an element equality and a strict element order, each a
/// function `bool (T, T)`.
#define RYN_LIST_DEFINE_COMPARISONS(T, areEqual, isLessThan)                        \
    extern "C" {                                                                    \
    void RynListSort_##T(RynList_##T list) {                                        \
        RynListOf_##T::sort<isLessThan>(list);                                      \
    }                                                                               \
    RynList_##T RynListRemoveDuplicates_##T(RynList_##T list) {                     \
        return RynListOf_##T::removeDuplicates<areEqual>(list, __LINE__, __func__); \
    }                                                                               \
    bool RynList_##T##_areEqual(RynList_##T a, RynList_##T b) {                     \
        return RynListOf_##T::areEqualLists<areEqual>(a, b);                        \
    }                                                                               \
    bool RynList_##T##_isLessThan(RynList_##T a, RynList_##T b) {                   \
        return RynListOf_##T::isLessThanList<isLessThan>(a, b);                     \
    }                                                                               \
    }
