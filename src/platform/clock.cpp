// Clocks and FILETIME conversions.
#include "platform/clock.h"

#include <time.h>

#include <chrono>

namespace voluscope::platform {

uint32_t timeGetTime() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the value wraps to 0 after 4294967296 ms, about 49.7
    // days. A reading of 10 taken after one of 4294967290 still differs by 16 in unsigned
    // arithmetic.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t coarseTimeGetTime() {
    // steady_clock is CLOCK_MONOTONIC; its coarse reading is the time of the last tick.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Seconds are widened to 64 bits before the multiplication, and the nanoseconds are cut, not
    // rounded: 5 s and 7999999 ns give 5007.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

uint64_t fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    // The sum is signed so that times before 1970 work: -1 becomes 11644473599, still a valid
    // FILETIME second.
    const int64_t sinceFileTimeEpoch = seconds + static_cast<int64_t>(kFileTimeEpochOffsetSeconds);
    if (sinceFileTimeEpoch < 0) {
        return 0;
    }
    return static_cast<uint64_t>(sinceFileTimeEpoch) * kFileTimeTicksPerSecond + nanoseconds / 100;
}

int64_t unixSecondsFromFileTime(uint64_t fileTime) {
    return static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) -
           static_cast<int64_t>(kFileTimeEpochOffsetSeconds);
}

uint64_t getSystemTimeAsFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeFromUnix(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

namespace {

std::string formatLocal(uint64_t fileTime, const char* format) {
    const time_t seconds = static_cast<time_t>(unixSecondsFromFileTime(fileTime));
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char buffer[255];
    // strftime returns 0 when the text does not fit, which gives an empty string; the buffer's
    // content is then unspecified.
    const size_t length = strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

} // namespace

std::string formatShortDate(uint64_t fileTime) {
    return formatLocal(fileTime, "%x");
}

std::string formatShortTime(uint64_t fileTime) {
    return formatLocal(fileTime, "%X");
}

} // namespace voluscope::platform
