/*
 * Checks that the counter sees each form of new made on the counting thread between start and
 * stop, and none made on another thread; keep() publishes each pointer so no new/delete pair is
 * optimised away.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

namespace
{
// Publishing the pointer keeps the compiler from eliding a new/delete pair.
void* volatile escaped = nullptr;

void* keep (void* p)
{
    escaped = p;
    return p;
}

void release (int* p) { delete static_cast<int*> (keep (p)); }
} // namespace

TEST (AllocationCounterTest, CountsEveryFormOnThisThreadOnlyWhileRunning)
{
    ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();
    struct alignas (64) Wide
    {
        char bytes[64];
    };

    // Handshake: 0 holds the other thread back, 1 lets it allocate 50 ints while this thread
    // counts, 2 reports it done.
    std::atomic<int> phase { 0 };
    std::thread other ([&phase] {
        while (phase.load() != 1)
            std::this_thread::yield();
        for (int i = 0; i < 50; ++i)
            release (new int (i));
        phase.store (2);
    });

    OV::Test::AllocationCounter::start();
    phase.store (1);
    while (phase.load() != 2)
        std::this_thread::yield();
    const auto whileOtherAllocated = OV::Test::AllocationCounter::stop();

    OV::Test::AllocationCounter::start();
    release (new int (1));
    delete[] static_cast<int*> (keep (new int[8]));
    auto* wide = static_cast<Wide*> (keep (new Wide));
    const bool aligned = reinterpret_cast<std::uintptr_t> (wide) % 64 == 0;
    delete wide;
    release (new (std::nothrow) int (2));
    const auto own = OV::Test::AllocationCounter::stop();
    release (new int (3));
    other.join();

    EXPECT_EQ (whileOtherAllocated, 0);
    // Plain, array, 64-byte aligned and nothrow new; the new made after stop() is not counted.
    EXPECT_EQ (own, 4);
    EXPECT_TRUE (aligned);
}
