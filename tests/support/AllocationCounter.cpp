/*
 * Counts allocations per thread by replacing every global operator new and delete when
 * ORVEL_COUNT_ALLOCATIONS is set. Each new form adds one to this thread's counter while its
 * counting flag is on, then takes memory from malloc. start() zeroes the counter and raises the
 * flag, stop() lowers it and returns the total, and count() reads it at any time. Aligned forms
 * store malloc's pointer just below the block they return, so each delete must match its new:
 * plain forms go straight to free, aligned ones through releaseAligned. With the macro off,
 * nothing is counted and the counter stays at zero.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals need no dynamic initialisation, so operator new may touch
// them from the first allocation of any thread.
thread_local bool counting = false;
thread_local long long allocations = 0;

#if ORVEL_COUNT_ALLOCATIONS
void* allocate (std::size_t size) noexcept
{
    if (counting)
        ++allocations;
    // malloc(0) may return null, which allocateOrThrow would take for failure; asking for one byte
    // keeps a zero-size new non-null.
    return std::malloc (size == 0 ? 1 : size);
}

// Over-allocates and keeps the block's start just below the aligned pointer, so
// aligned blocks need no platform allocator of their own.
void* allocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    if (counting)
        ++allocations;
    // Room for the saved pointer plus up to alignment - 1 bytes of padding; the round-up below
    // needs alignment to be a power of two, which the language requires of std::align_val_t
    // values.
    const std::size_t extra = alignment + sizeof (void*);
    void* raw = std::malloc (size + extra);
    if (raw == nullptr)
        return nullptr;
    auto address = reinterpret_cast<std::uintptr_t> (raw) + sizeof (void*);
    // Example: raw at 0x1008 with 8-byte pointers and alignment 64 gives 0x1010, rounded up to
    // 0x1040, and raw is written at 0x1038.
    address = (address + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
    auto* aligned = reinterpret_cast<void*> (address);
    static_cast<void**> (aligned)[-1] = raw;
    return aligned;
}

void releaseAligned (void* p) noexcept
{
    if (p != nullptr)
        std::free (static_cast<void**> (p)[-1]);
}

void* allocateOrThrow (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::size_t alignment)
{
    if (void* p = allocateAligned (size, alignment))
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

namespace OV::Test
{
long long AllocationCounter::count() const { return allocations; }

void AllocationCounter::start()
{
    allocations = 0;
    counting = true;
}

long long AllocationCounter::stop()
{
    counting = false;
    return allocations;
}
} // namespace OV::Test

#if ORVEL_COUNT_ALLOCATIONS
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned (size, (std::size_t) a);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
// Aligned blocks do not start where malloc's block starts, so freeing them needs the pointer saved
// just below them.
void operator delete (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (p); }
#endif
