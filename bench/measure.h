// Clocks and memory readings the benchmarks share.
#pragma once

#include <chrono>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double ms(Clock::time_point since)
{
    return ms(Clock::now() - since);
}

// CPU time of the whole process, every thread counted.
inline double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline long residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

} // namespace bench
