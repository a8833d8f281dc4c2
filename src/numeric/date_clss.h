#pragma once
// TDate: proleptic Gregorian dates to day numbers and back. Day 1 is
// 1 March of year 0; 1 January of year 1 is day 307.

#include <cstdint>

namespace tv {

class TDate {
public:
    std::int32_t DayNumber = 0;

    // Refuses (false, nothing changed) a year of 0 or less.
    bool SetDate(std::int32_t day, std::int32_t month, std::int32_t year);
    // Refuses (false, outputs unchanged) a DayNumber of 0 or less.
    bool GetDate(std::int32_t& day, std::int32_t& month, std::int32_t& year);

private:
    std::int32_t Work1 = 0;
    std::int32_t Work2 = 0;
};

} // namespace tv
