#pragma once

#include <ctime>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace OV::Bench
{
// CPU time of the calling thread in seconds. On a busy machine wall time also
// counts the slices the scheduler gave to other programs; this does not.
inline double threadCpuSeconds() noexcept
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = ((unsigned long long) user.dwHighDateTime << 32) | user.dwLowDateTime;
    return (double) ticks * 1.0e-7;
#elif defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
#else
    return (double) std::clock() / (double) CLOCKS_PER_SEC;
#endif
}
} // namespace OV::Bench
