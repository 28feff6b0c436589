// Times from and to text: the RFC 822, ISO 8601 and locale parsers, and formatting in a locale.
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <string>

#include "RynTime.h"
#include "RynTimeTestSupport.h"

using ryn::test::Held;
using ryn::test::ScopedEnvironment;
using ryn::test::ScopedTimeZone;

namespace {

// 2020-05-20 13:45:10 UTC.
constexpr RynTime mayUtc = 611675110;
// Offsets in the cases below are written in hours of seconds.
constexpr double hour = 3600;

// EXPECT_EQ can't test for NaN because NaN never compares equal, so failures are checked through
// this.
bool isNan(RynTime time) {
    return std::isnan(time);
}

// The offset is applied, not the zone: at -0400 the clock is four hours behind UTC, so the same
// clock reading is four hours later. 15:45:10 at +0200 is the same instant as mayUtc, and trailing
// spaces and a newline are allowed.
TEST(TimeParse, Rfc822HonoursTheStatedOffset) {
    ScopedTimeZone zone(ryn::test::newYorkZone);
    EXPECT_EQ(RynTime_makeFromRFC822("Wed, 20 May 2020 13:45:10 +0000"), mayUtc);
    EXPECT_EQ(RynTime_makeFromRFC822("Wed, 20 May 2020 13:45:10 -0400"), mayUtc + 4 * hour);
    EXPECT_EQ(RynTime_makeFromRFC822("Wed, 20 May 2020 15:45:10 +0200  \n"), mayUtc);
    // A zone name isn't read: the clock time is local (New York, daylight saving time in May).
    EXPECT_EQ(RynTime_makeFromRFC822("Wed, 20 May 2020 09:45 EDT"), mayUtc - 10);
    // A missing time, trailing words and a missing weekday all give NaN, as does a null pointer.
    for (const char *bad : {"", "Wed, 20 May 2020", "Wed, 20 May 2020 13:45:10 +0000 extra", "20 May 2020 13:45:10"})
        EXPECT_TRUE(isNan(RynTime_makeFromRFC822(bad))) << bad;
    EXPECT_TRUE(isNan(RynTime_makeFromRFC822(nullptr)));
}

// The result is the same instant under all three zones. A "T" or a space can separate date and
// time, and "Z" or "+00:00" can follow. A missing zone, a date alone and any non-zero offset such
// as +02:00 give NaN.
TEST(TimeParse, Iso8601ReadsItsFourFormsAsUtc) {
    for (const char *zoneName : {ryn::test::utcZone, ryn::test::newYorkZone, ryn::test::berlinZone}) {
        ScopedTimeZone zone(zoneName);
        for (const char *text : {"2020-05-20T13:45:10Z", "2020-05-20 13:45:10Z", "2020-05-20T13:45:10+00:00",
                                 "2020-05-20 13:45:10+00:00", "2020-05-20T13:45:10Z "})
            EXPECT_EQ(RynTime_makeFromISO8601(text), mayUtc) << text << " in " << zoneName;
        for (const char *bad : {"", "2020-05-20T13:45:10", "2020-05-20", "2020-05-20T13:45:10+02:00", "yesterday"})
            EXPECT_TRUE(isNan(RynTime_makeFromISO8601(bad))) << bad;
    }
}

// The cases run in the C.UTF-8 locale and New York time. A date alone means local midnight: mayUtc
// minus 9:45:10 is 2020-05-20 00:00 in New York. A clock time alone lands on the day before 2000's
// first day, in EST (UTC-5) since that day is in winter.
TEST(TimeParse, UnknownFormatReadsTheLocalesForms) {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    ScopedTimeZone zone(ryn::test::newYorkZone);
    struct Case {
        const char *text;
        RynTime expected;
    } cases[] = {
        {"2020-05-20 13:45:10Z", mayUtc},
        {"05/20/20 09:45:10 AM", mayUtc},  // two-digit year
        {"05/20/20 09:45:10", mayUtc},
        {"May 20, 2020 09:45:10 AM", mayUtc},
        {"Wednesday, May 20, 2020 09:45:10", mayUtc},
        {"05/20/20", mayUtc - 9 * hour - 45 * 60 - 10},
        {"May 20, 2020", mayUtc - 9 * hour - 45 * 60 - 10},
        // Only a clock time: the year 2000 and the day before its first (1999-12-31, EST).
        {"01:02:03 PM", RynTime_make(1999, 12, 31, 13, 2, 3)},
        {"01:02:03", RynTime_make(1999, 12, 31, 1, 2, 3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RynTime_makeFromUnknownFormat(c.text), c.expected) << c.text;
    // Blank, wordy or impossible input gives NaN rather than a normalised guess.
    for (const char *bad : {"", "   ", "soon", "13/45/2020 99:99:99"})
        EXPECT_TRUE(isNan(RynTime_makeFromUnknownFormat(bad))) << bad;
    EXPECT_TRUE(isNan(RynTime_makeFromUnknownFormat(nullptr)));
}

// uselocale(nullptr) only queries the thread's locale. Comparing the handle before and after shows
// that both parsers put back whatever locale they switch to.
TEST(TimeParse, LeavesTheThreadsLocaleAsItWas) {
    locale_t before = uselocale(nullptr);
    RynTime_makeFromUnknownFormat("05/20/20");
    RynTime_makeFromRFC822("Wed, 20 May 2020 13:45:10 +0000");
    EXPECT_EQ(uselocale(nullptr), before);
}

// Time 0 is 2001-01-01 00:00:00 UTC, a Monday. Formats 0 to 11 are checked both through the
// process locale and with "C" named explicitly. Formats 12, -1 and 1000 give a null text, and so
// do NaN and 1e300.
TEST(TimeFormat, EveryFormatInTheCLocale) {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    ScopedTimeZone zone(ryn::test::utcZone);
    const char *expected[] = {
        "2001-01-01 00:00:00Z",
        "01/01/01 12:00:00 AM",
        "01/01/01 00:00:00",
        "Jan  1, 2001 12:00:00 AM",
        "Jan  1, 2001 00:00:00",
        "Monday, January  1, 2001 12:00:00 AM",
        "Monday, January  1, 2001 00:00:00",
        "01/01/01",
        "Jan  1, 2001",
        "Monday, January  1, 2001",
        "12:00:00 AM",
        "00:00:00",
    };
    for (int format = 0; format < 12; ++format) {
        EXPECT_EQ(Held(RynTime_format(0, format)).str(), expected[format]) << format;
        EXPECT_EQ(Held(RynTime_formatWithLocale(0, format, "C")).str(), expected[format]) << format;
    }
    for (int format : {12, -1, 1000})
        EXPECT_TRUE(Held(RynTime_format(0, format)).isNull()) << format;
    EXPECT_TRUE(Held(RynTime_format(NAN, 1)).isNull());
    EXPECT_TRUE(Held(RynTime_format(1e300, 1)).isNull());
}

// Format 0 prints UTC with a "Z" even in New York, so mayUtc shows 13:45:10Z. Format 11 prints the
// New York clock, 09:45:10.
TEST(TimeFormat, FormatZeroIsUtcAndTheOthersLocal) {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    ScopedTimeZone zone(ryn::test::newYorkZone);
    EXPECT_EQ(Held(RynTime_format(mayUtc, 0)).str(), "2020-05-20 13:45:10Z");
    EXPECT_EQ(Held(RynTime_format(mayUtc, 11)).str(), "09:45:10");
    // Before 1970 a fractional time is still in the second it belongs to.
    ScopedTimeZone utc(ryn::test::utcZone);
    // 978307200 seconds separate 1970 from 2001, so this time is half a second before 1970 UTC.
    // The second is floored to 23:59:59; truncating toward zero would have given 00:00:00.
    EXPECT_EQ(Held(RynTime_format(-978307200.5, 0)).str(), "1969-12-31 23:59:59Z");
}

// What one format writes, the unknown-format parser reads back, in summer time and in winter.
TEST(TimeFormat, RoundTripsThroughTheUnknownFormatParser) {
    // 200 days after mayUtc falls in December, so each zone is tried in both summer and winter
    // time. Formats 0 to 6 carry both date and seconds; formats 7 to 11 drop the date or the
    // clock, so they can't round-trip.
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    for (const char *zoneName : {ryn::test::newYorkZone, ryn::test::berlinZone, ryn::test::utcZone})
        for (RynTime time : {mayUtc, mayUtc + 200 * 86400.0}) {
            // The zone is set inside the time loop, so each time's formatting and parsing share
            // one zone.
            ScopedTimeZone zone(zoneName);
            for (int format = 0; format <= 6; ++format) {
                Held text(RynTime_format(time, format));
                EXPECT_EQ(RynTime_makeFromUnknownFormat(text.get()), time)
                    << text.str() << " (format " << format << ", " << zoneName << ")";
            }
        }
}

// An unknown name, path-like names, an empty string, "C" and null all format as format 2 does in
// the C locale.
TEST(TimeFormat, UnloadableOrUnsafeLocaleNamesFallBackToC) {
    ScopedTimeZone zone(ryn::test::utcZone);
    const char *identifiers[] = {"xx_XX", "../../../etc/passwd", "/tmp/x", "", "C", nullptr};
    for (const char *identifier : identifiers)
        EXPECT_EQ(Held(RynTime_formatWithLocale(0, 2, identifier)).str(), "01/01/01 00:00:00")
            << (identifier ? identifier : "null");
}

// Probing with newlocale keeps the test from failing on machines without the locale. In en_US,
// dates carry four-digit years, and the same text parses back to time 0 under that locale.
TEST(TimeFormat, EnglishUsLocaleWhenInstalled) {
    locale_t probe = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    if (!probe) GTEST_SKIP() << "en_US.UTF-8 isn't installed (scripts/install-deps.sh generates it)";
    freelocale(probe);
    ScopedTimeZone zone(ryn::test::utcZone);
    // Identifiers without a character set get UTF-8.
    EXPECT_EQ(Held(RynTime_formatWithLocale(0, 1, "en_US")).str(), "01/01/2001 12:00:00 AM");
    EXPECT_EQ(Held(RynTime_formatWithLocale(0, 7, "en_US.UTF-8")).str(), "01/01/2001");
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(RynTime_makeFromUnknownFormat("01/01/2001 12:00:00 AM"), 0);
}

// The "threadsafe" death-test style re-runs the test binary for the child, so this formatting is
// the child's first. The regex requires that first call to write two locale lines naming C.UTF-8.
// Exit code 0 requires that the later calls, captured separately, write nothing containing
// "Locale", even when a different identifier is passed.
TEST(TimeFormatLog, NamesTheLocaleOncePerProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that this is its first formatting.
    EXPECT_EXIT(
        {
            ScopedTimeZone zone(ryn::test::utcZone);
            Held first(RynTime_formatWithLocale(0, 1, "C.UTF-8"));
            testing::internal::CaptureStderr();
            Held second(RynTime_formatWithLocale(0, 1, "C.UTF-8"));
            Held third(RynTime_formatWithLocale(0, 1, "C"));
            std::string later = testing::internal::GetCapturedStderr();
            exit(later.find("Locale") == std::string::npos ? 0 : 1);
        },
        testing::ExitedWithCode(0), "macOS Locale: C\\.UTF-8\n.*    C Locale: C\\.UTF-8\n");
}

}  // namespace
