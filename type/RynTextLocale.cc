/*
 * Reads the process's locale variables, maps C locale names to ICU locales and owns C locale
 * objects. Every name taken from the environment or given to CLocale must pass isPlainLocaleName
 * before it is used, so only plain names reach newlocale or are returned. icuLocaleFor keeps the
 * part of a name before any "." or "@", and lowercasesAsciiSpecially then looks only at that ICU
 * locale's language.
 */
#include "RynTextLocale.h"

#include <langinfo.h>

#include <cstdlib>
#include <cstring>

namespace ryn::text {

// At most 100 characters: the check fails when a 101st is reached. "en_US.UTF-8" passes, "../x"
// fails on its first character and "/usr/x" fails on "/".
bool isPlainLocaleName(const char *identifier) {
    if (!identifier || identifier[0] == '\0' || identifier[0] == '.') return false;
    size_t length = 0;
    for (const char *p = identifier; *p; ++p, ++length) {
        char c = *p;
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.' || c == '@' || c == '=';
        if (!allowed || length >= 100) return false;
    }
    return true;
}

std::string environmentLocaleIdentifier(int category) {
    const char *categoryVariable = nullptr;
    switch (category) {
        case LC_CTYPE:
            categoryVariable = "LC_CTYPE";
            break;
        case LC_TIME:
            categoryVariable = "LC_TIME";
            break;
        case LC_COLLATE:
            categoryVariable = "LC_COLLATE";
            break;
        case LC_MESSAGES:
            categoryVariable = "LC_MESSAGES";
            break;
        default:
            break;
    }
    // The variables are tried in the order LC_ALL, the category's own variable, then LANG.
    // Categories other than the four listed skip straight from LC_ALL to LANG.
    for (const char *variable : {"LC_ALL", categoryVariable, "LANG"}) {
        if (!variable) continue;
        const char *value = getenv(variable);
        if (isPlainLocaleName(value)) return value;
    }
    return "C";
}

icu::Locale icuLocaleFor(const std::string &identifier) {
    // Drop the C library's ".charset" and "@modifier" parts; ICU reads the rest ("tr_TR") as it is.
    std::string name = identifier.substr(0, identifier.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return icu::Locale::getRoot();
    return icu::Locale(name.c_str());
}

bool lowercasesAsciiSpecially(const icu::Locale &locale) {
    const char *language = locale.getLanguage();
    // Turkish and Azeri lowercase "I" to dotless "ı".
    return strcmp(language, "tr") == 0 || strcmp(language, "az") == 0;
}

// A name that is not plain is never passed to newlocale, and the object stays empty.
CLocale::CLocale(const char *identifier)
    : locale_(isPlainLocaleName(identifier) ? newlocale(LC_ALL_MASK, identifier, nullptr) : nullptr) {}

CLocale::~CLocale() {
    if (locale_) freelocale(locale_);
}

std::string CLocale::name() const {
    if (!locale_) return "";
    const char *name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale_);
    return name ? name : "";
}

}  // namespace ryn::text
