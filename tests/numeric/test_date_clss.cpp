/*
 * Checks TDate in both directions between a day number and a day, month and year. DateOf and
 * NumberOf wrap one conversion each and turn a refusal into a test failure, so the tests above
 * them can compare plain values. Known pairs fix the scale, a day-by-day walk covers the range
 * between them, and the remaining tests look at refusals, at days outside their month and at the
 * edge of 32 bits.
 */
#include "numeric/date_clss.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv {
namespace {

struct Date {
    std::int32_t day, month, year;
    bool operator==(const Date&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Date& d)
{
    return out << d.day << '.' << d.month << '.' << d.year;
}

Date DateOf(std::int32_t number)
{
    TDate date;
    date.DayNumber = number;
    // The -7 values match no date the tests expect, so a GetDate that fails or leaves a field
    // unset also shows up in the caller's comparison.
    Date d{-7, -7, -7};
    EXPECT_TRUE(date.GetDate(d.day, d.month, d.year)) << number;
    return d;
}

std::int32_t NumberOf(const Date& d)
{
    TDate date;
    EXPECT_TRUE(date.SetDate(d.day, d.month, d.year)) << d;
    return date.DayNumber;
}

TEST(TDate, KnownDayNumbers)
{
    const struct {
        Date date;
        std::int32_t number;
    } cases[] = {
        {{1, 3, 0}, 1},
        {{31, 12, 0}, 306},
        {{1, 1, 1}, 307},
        {{1, 1, 2000}, 730426},
        {{29, 2, 2000}, 730485},
        {{1, 3, 2000}, 730486},
        {{1, 3, 2004}, 731947},
        {{28, 2, 2008}, 733406},
        {{29, 2, 2008}, 733407},
        {{1, 3, 2008}, 733408},
        {{31, 12, 2007}, 733347},
        {{1, 1, 2008}, 733348},
        {{28, 2, 1900}, 693960},
        {{1, 3, 1900}, 693961},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.date));
        // SetDate refuses year 0 while GetDate returns dates in it, so the two year 0 rows are
        // checked from number to date only.
        if (c.date.year > 0) {
            EXPECT_EQ(NumberOf(c.date), c.number);
        }
        EXPECT_EQ(DateOf(c.number), c.date);
    }
}

bool IsLeap(int year)
{
    // 1900 divides by 100 but not by 400 and has no 29 February; 2000 divides by 400 and has one.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Walks the calendar one day at a time from 1 March of year 0 (day 1) to the
// end of year 9999, counting independently of the conversion's formulas.
TEST(TDate, EveryDayFromYearZeroTo9999)
{
    std::int32_t counter = 1;
    Date d{1, 3, 0};
    int failures = 0;
    // The failure limit keeps a broken conversion from reporting several million days.
    while (d.year <= 9999 && failures < 10) {
        TDate date;
        date.DayNumber = counter;
        Date back{};
        if (!date.GetDate(back.day, back.month, back.year) || !(back == d)) {
            ADD_FAILURE() << "GetDate(" << counter << ") gave " << back << ", expected " << d;
            ++failures;
        }
        if (d.year > 0) {
            TDate set;
            if (!set.SetDate(d.day, d.month, d.year) || set.DayNumber != counter) {
                ADD_FAILURE() << "SetDate(" << d << ") gave " << set.DayNumber << ", expected "
                              << counter;
                ++failures;
            }
            if (d == Date{1, 1, 1}) {
                EXPECT_EQ(counter, 307);
            }
        }
        ++counter;
        if (++d.day > DaysInMonth(d.month, d.year)) {
            d.day = 1;
            if (++d.month > 12) {
                d.month = 1;
                ++d.year;
            }
        }
    }
    EXPECT_EQ(d, (Date{1, 1, 10000}));
    // The 306 days run from 1 March to 31 December of year 0, and 3652059 is 9999 * 365 plus 2424
    // leap days. The last 1 is there because the counter has already moved on to 1 January 10000.
    EXPECT_EQ(counter, 306 + 3652059 + 1);
}

TEST(TDate, RefusalsChangeNothing)
{
    TDate date;
    date.DayNumber = 1234;
    for (const std::int32_t year : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(year);
        EXPECT_FALSE(date.SetDate(1, 3, year));
        EXPECT_EQ(date.DayNumber, 1234);
    }
    for (const std::int32_t number : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(number);
        date.DayNumber = number;
        // Recognisable values show whether a refused GetDate has written to any of its three
        // outputs.
        Date d{5, 6, 7};
        EXPECT_FALSE(date.GetDate(d.day, d.month, d.year));
        EXPECT_EQ(d, (Date{5, 6, 7}));
    }
}

TEST(TDate, DaysOutsideTheMonthEnterTheFormula)
{
    // SetDate takes these days and counts on from the month's start: 32 December 2007 is 733347 +
    // 1 = 733348, the number of 1 January 2008.
    const std::pair<Date, Date> cases[] = {
        {{0, 3, 2000}, {29, 2, 2000}},
        {{31, 4, 2001}, {1, 5, 2001}},
        {{32, 12, 2007}, {1, 1, 2008}},
    };
    for (const auto& [outside, same] : cases) {
        SCOPED_TRACE(testing::Message() << outside << " is " << same);
        EXPECT_EQ(NumberOf(outside), NumberOf(same));
    }
}

TEST(TDate, LargestDatesWithinThirtyTwoBits)
{
    // The last day number is still a date, and the dates there convert back.
    const std::int32_t last = std::numeric_limits<std::int32_t>::max();
    const Date lastDate = DateOf(last);
    EXPECT_EQ(NumberOf(lastDate), last);
    EXPECT_EQ(DateOf(NumberOf({1, 1, 5000000})), (Date{1, 1, 5000000}));

    // A date beyond them is refused instead of wrapping round to another day.
    TDate date;
    date.DayNumber = 42;
    EXPECT_FALSE(date.SetDate(lastDate.day + 1, lastDate.month, lastDate.year));
    EXPECT_FALSE(date.SetDate(1, 1, 6000000));
    // Day 1 of January in year 1 is number 307, so this day would need 306 more than the largest
    // 32-bit value.
    EXPECT_FALSE(date.SetDate(std::numeric_limits<std::int32_t>::max(), 1, 1));
    EXPECT_EQ(date.DayNumber, 42);
}

} // namespace
} // namespace tv
