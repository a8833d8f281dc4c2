#include "numeric/date_clss.h"

#include <limits>

// Day numbers count from 1 March of year 0, so that a leap day is the last day
// of its March-based year and the month lengths follow one formula. C++ '/' and
// '%' truncate toward zero, as these formulas expect.

namespace tv {

namespace {

// r := r - step and centuries + 1 when r >= threshold.
void StepWhenAtLeast(std::int32_t& r, std::int32_t& centuries, std::int32_t threshold,
                     std::int32_t step)
{
    if (r >= threshold) {
        r -= step;
        ++centuries;
    }
}

} // namespace

bool TDate::SetDate(std::int32_t day, std::int32_t month, std::int32_t year)
{
    if (year <= 0)
        return false;
    // Worked in 64 bits: a date whose number does not fit 32 bits is refused
    // rather than wrapped into some other day.
    const std::int64_t m = (std::int64_t{month} + 9) % 12;
    const std::int64_t y = std::int64_t{year} - 1 + (std::int64_t{month} + 9) / 12;
    const std::int64_t c = y / 100;
    const std::int64_t number = (153 * m + 2) / 5 + 365 * y + y / 4 - c + c / 4 + day;
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return false;
    Work1 = static_cast<std::int32_t>(c);
    DayNumber = static_cast<std::int32_t>(number);
    return true;
}

bool TDate::GetDate(std::int32_t& day, std::int32_t& month, std::int32_t& year)
{
    const std::int32_t n = DayNumber;
    if (n <= 0)
        return false;
    Work1 = n;
    // One apart on purpose: the first days of some 400-year cycles come out a
    // few days beyond 146097 and are taken up by the century steps below.
    std::int32_t r = n - (n / 146098) * 146097;
    Work2 = 0;
    for (int i = 0; i < 3; ++i)
        StepWhenAtLeast(r, Work2, 36525, 36524);
    if (r != 36525) {
        StepWhenAtLeast(r, Work2, 36526, 36525);
        for (int i = 0; i < 3; ++i)
            StepWhenAtLeast(r, Work2, 36525, 36524);
    }
    const std::int32_t y = (r - 1 - r / 1461) / 365;
    r = r - 365 * y - y / 4; // 1-based day of the March-based year

    const std::int32_t m = ((5 * r - 3) / 153 + 2) % 12 + 1;
    year = ((Work1 / 146098) * 4 + Work2) * 100 + y + 1 - (m + 9) / 12;
    month = m;
    day = r - (153 * ((m + 9) % 12) + 2) / 5;
    return true;
}

} // namespace tv
