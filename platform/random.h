#pragma once

// The process's source of small random integers. Each thread has its own
// state, starting as if seeded with 1, so threads never disturb each other's
// sequences and a thread that seeds itself gets a reproducible sequence.
namespace platform {

inline constexpr int kRandMax = 32767;

// Next integer of the calling thread's sequence, 0 to kRandMax inclusive.
int Rand();

// Restarts the calling thread's sequence; other threads are not affected.
void Srand(unsigned int seed);

}  // namespace platform
