// Clocks and FILETIME conversions: the millisecond tick used for glows and pacing, the
// system time as FILETIME, and the user's short date and time texts.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace voluscope::platform {

// Seconds between 1601-01-01 and 1970-01-01, the two epochs.
inline constexpr uint64_t kFileTimeEpochOffsetSeconds = 11644473600ULL;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// Milliseconds of a steady clock as a wrapping 32-bit value; differences of two readings
// are meaningful as unsigned 32-bit arithmetic.
uint32_t timeGetTime();
// The same clock read at the resolution of the system's tick (a few milliseconds), for a
// fraction of the cost: never ahead of timeGetTime. For stamps taken per element.
uint32_t coarseTimeGetTime();

// FILETIME (100 ns ticks since 1601 UTC) of a Unix time; times before 1601 give 0 (no date).
uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

// Unix seconds of a FILETIME (the fraction dropped).
int64_t unixSecondsFromFileTime(uint64_t fileTime);

// The system clock (UTC) as FILETIME.
uint64_t getSystemTimeAsFileTime();

// The local date of a FILETIME in the user's short date format (strftime %x).
std::string formatShortDate(uint64_t fileTime);

// The local time of day of a FILETIME in the user's time format (strftime %X).
std::string formatShortTime(uint64_t fileTime);

} // namespace voluscope::platform
