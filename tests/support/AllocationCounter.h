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

    // Allocations since construction on this thread, excluding any made after stop().
    long long count() const;

    static void start();
    // Ends the count and returns it.
    static long long stop();
};
} // namespace OV::Test
