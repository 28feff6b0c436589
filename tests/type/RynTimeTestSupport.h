// Time zones for the time tests (private to tests/type): every test sets the zone it assumes.
#pragma once

#include <time.h>

#include "RynTextTestSupport.h"

namespace ryn::test {

// POSIX zone rules, so that the tests need no zone database.
constexpr const char *utcZone = "UTC0";
constexpr const char *newYorkZone = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char *berlinZone = "CET-1CEST,M3.5.0,M10.5.0/3";

/// Sets TZ for the length of a scope, and tells the C library each time it changes.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : environment_("TZ", zone) { tzset(); }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    struct ReadZoneAgain {
        ~ReadZoneAgain() { tzset(); }
    };
    // Destroyed in reverse order: the environment is restored first, then the zone read again.
    ReadZoneAgain readAgain_;
    ScopedEnvironment environment_;
};

}  // namespace ryn::test
