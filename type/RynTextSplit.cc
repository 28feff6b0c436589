// Splitting a text at a literal separator.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "RynLog.h"
#include "RynText.h"
#include "RynTextUnicode.h"
#include "RynTextUtf8.h"

using namespace ryn::text;

namespace {

bool isWellFormed(const char *text) {
    size_t units = 0;
    bool ascii = false;
    return utf8Measure(text, units, ascii);
}

/// Returns a new array of the parts (each a new registered text), freed by the caller.
RynText *arrayOf(const std::vector<std::string_view> &parts, size_t *partsCount) {
    RynText *array = static_cast<RynText *>(calloc(parts.size() + 1, sizeof(RynText)));
    RynAssert(array);
    for (size_t i = 0; i < parts.size(); ++i)
        array[i] = makeRegisteredText(parts[i].data(), parts[i].size());
    if (partsCount) *partsCount = parts.size();
    return array;
}

}  // namespace

RynText *RynText_split(RynText text, RynText separator, bool includeEmptyParts, size_t *partsCount) {
    if (!text || !separator) return nullptr;
    if (!isWellFormed(text) || !isWellFormed(separator)) return nullptr;

    // Both are well-formed UTF-8, so a byte-wise match of the separator starts and ends on characters and
    // is exactly a match of its UTF-16 code units.
    std::string_view whole(text), cut(separator);
    std::vector<std::string_view> parts;
    if (cut.empty()) {
        // One part per character: a part per code unit would cut surrogate pairs in half.
        for (size_t i = 0; i < whole.size();) {
            size_t length = 1;
            while (i + length < whole.size() && (static_cast<unsigned char>(whole[i + length]) & 0xC0) == 0x80)
                ++length;
            parts.push_back(whole.substr(i, length));
            i += length;
        }
        return arrayOf(parts, partsCount);
    }

    bool lastMatchEndsText = false;
    for (size_t position = 0; position < whole.size();) {
        size_t found = whole.find(cut, position);
        size_t end = found == std::string_view::npos ? whole.size() : found;
        if (end > position || includeEmptyParts) parts.push_back(whole.substr(position, end - position));
        if (found == std::string_view::npos) break;
        position = found + cut.size();
        lastMatchEndsText = position == whole.size();
    }
    if (includeEmptyParts && !whole.empty() && lastMatchEndsText) parts.push_back(std::string_view());
    return arrayOf(parts, partsCount);
}
