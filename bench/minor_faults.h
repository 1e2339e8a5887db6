#pragma once

// Minor page faults of the process so far: a benchmark reads the count
// before and after the work it times to report the first touches of fresh
// memory that work paid for.

#include <sys/resource.h>

inline long BenchMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
