#pragma once

namespace OV::Test
{
// Counts calls of the global operator new (every form) made on the calling thread
// while a count is running. The test binary replaces operator new and delete with
// pass-through versions that feed this count; other threads are never counted.
class AllocationCounter
{
public:
    AllocationCounter() { start(); }
    ~AllocationCounter() { stop(); }

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // False in a build where operator new is left alone (the thread sanitizer
    // brings its own); nothing is counted there.
    static constexpr bool available() noexcept { return ORVEL_COUNT_ALLOCATIONS != 0; }

    // Allocations since construction on this thread, excluding any made after stop().
    long long count() const;

    static void start();
    // Ends the count and returns it.
    static long long stop();
};
} // namespace OV::Test

// At the top of a test that is about allocations and nothing else.
#define ORVEL_SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED()                                      \
    if (! OV::Test::AllocationCounter::available())                                       \
    GTEST_SKIP() << "allocations are not counted in this build"

