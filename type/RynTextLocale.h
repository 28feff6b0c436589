// Private to the text and time types: the process's locale environment, and C locales installed for one
// thread at a time.
#pragma once

#include <locale.h>

#include <string>

#include <unicode/locid.h>

namespace ryn::text {

/// Whether `identifier` is a plain locale name: 1 to 100 letters, digits and "_", "-", ".", "@", "=",
/// not starting with ".". Anything else (a path, say) is never handed to the C library's locale loader.
bool isPlainLocaleName(const char *identifier);

/// The locale that the process's locale environment names for `category` (LC_CTYPE, LC_TIME, ...):
/// LC_ALL, else the category's own variable, else LANG, else "C". A value that isn't a plain locale
/// name counts as unset.
std::string environmentLocaleIdentifier(int category);

/// The ICU locale for a C locale name: "tr_TR.UTF-8" gives tr_TR; "C", "POSIX" and "" give the root.
icu::Locale icuLocaleFor(const std::string &identifier);

/// Whether the ICU locale's language lowercases ASCII "I" to something other than "i".
bool lowercasesAsciiSpecially(const icu::Locale &locale);

/// An owned C locale object with every category loaded from one name.
class CLocale {
public:
    /// Loads `identifier` (if it is a plain locale name); the object is empty when that fails.
    explicit CLocale(const char *identifier);
    ~CLocale();
    CLocale(const CLocale &) = delete;
    CLocale &operator=(const CLocale &) = delete;

    bool isLoaded() const { return locale_ != nullptr; }
    locale_t get() const { return locale_; }
    /// The C library's name of the loaded locale ("" when empty).
    std::string name() const;

private:
    locale_t locale_;
};

/// Installs `locale` for the calling thread only, and puts the thread's previous locale back when it ends.
class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(locale_t locale) : previous_(locale ? uselocale(locale) : nullptr) {}
    ~ScopedThreadLocale() {
        if (previous_) uselocale(previous_);
    }
    ScopedThreadLocale(const ScopedThreadLocale &) = delete;
    ScopedThreadLocale &operator=(const ScopedThreadLocale &) = delete;

private:
    locale_t previous_;
};

}  // namespace ryn::text
