// Worker threads under an address-space limit: the large scan stack cannot be reserved, and
// the thread starts with a smaller one instead of the program failing to start its work.
#include "platform/workerThread.h"
#include "platform/stackRoom.h"
#include "util/sanitizerMemory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

using namespace voluscope::platform;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The process's address space in use, in bytes.
size_t addressSpaceInUse() {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(WorkerThread, StartsWithASmallerStackUnderAnAddressSpaceLimit) {
    if (voluscope::kAddressSanitizer || kThreadSanitizer) {
        GTEST_SKIP() << "the sanitizers need address space of their own while the limit holds";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    constexpr size_t kHeadroom = size_t{128} << 20; // less than the scan stack asked for
    rlimit lowered = saved;
    lowered.rlim_cur = addressSpaceInUse() + kHeadroom;
    if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max) {
        GTEST_SKIP() << "the hard limit is below what the test needs";
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    bool ran = false;
    size_t room = 0;
    int error = 0;
    {
        TWorkerThread worker;
        error = worker.start([&] {
            ran = true;
            room = stackRoomLeft(stackLowEnd());
        });
        worker.join();
    }
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(ran);
    EXPECT_LT(room, kWorkerStackBytes);
    EXPECT_GE(room, kSmallestStackBytes / 2);
}

TEST(WorkerThread, TheStackRoomShrinksAsCallsGoDeeper) {
    size_t outer = 0;
    size_t inner = 0;
    TWorkerThread worker;
    ASSERT_EQ(worker.start(
                  [&] {
                      const uintptr_t low = stackLowEnd();
                      outer = stackRoomLeft(low);
                      volatile char block[64 * 1024];
                      block[0] = 1;
                      inner = [&]() __attribute__((noinline)) {
                          return stackRoomLeft(low) + block[0] * 0;
                      }
                      ();
                  },
                  size_t{8} << 20),
              0);
    worker.join();
    EXPECT_LE(outer, size_t{8} << 20);
    EXPECT_GT(outer, size_t{7} << 20);
    EXPECT_LT(inner + 64 * 1024, outer);
}

} // namespace
