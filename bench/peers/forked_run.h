#pragma once

// Work run in a forked child under a time limit: the child hands back one
// record per timed piece of work through a pipe, so a child that passes the
// limit is stopped with what it sent so far kept. The added resident memory
// is the child's high-water mark over the resident size it had when the
// measured work began (the mark is reset there through /proc).

#include <functional>
#include <vector>

namespace peers_bench {

struct Record {
    int what = 0;        // which reader or writer the time belongs to
    int ok = 0;          // the work did what it should
    double seconds = 0;  // wall time of the work
    double addedBytes = -1; // resident memory added, -1 when not measured
    double cpuSeconds = 0;  // processor time of the process (all its threads)
};

struct ChildOutcome {
    std::vector<Record> records;
    bool overLimit = false; // stopped after waiting limit seconds for a record
    bool crashed = false;   // ended by a signal or a non-zero exit
};

// Sends one record to the parent; called in the child.
void SendRecord(int channel, const Record& record);

// Runs work(channel) in a child; waits at most firstLimit seconds for the
// first record and limit seconds for each later one (and for the end).
ChildOutcome RunForked(const std::function<void(int channel)>& work, double firstLimit, double limit);

// Wall clock in seconds.
double Now();
// Processor time of the process so far, every thread's, in seconds.
double ProcessCpuSeconds();

// Starts a memory measurement: resets the high-water mark and returns the
// resident bytes now.
long StartMemoryMeter();
// Resident high-water bytes since StartMemoryMeter over what it returned.
double AddedMemory(long start);

} // namespace peers_bench
