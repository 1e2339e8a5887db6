/*
 * Runs a piece of work in a forked child and collects the fixed-size records it writes into a pipe
 * until the pipe closes or a deadline passes. The parent joins the bytes back into records,
 * restarts the clock after each whole one and reaps the child before returning. The memory and
 * processor figures are the calling process's own, so they have to be taken in the child, around
 * the work.
 */
#include "forked_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peers_bench {

// The monotonic clock is not moved by a change of the system time; only differences between two
// calls mean something.
double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Threads add up, so four busy for one second give about 4 s. A forked child starts again from
// zero.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SendRecord(int channel, const Record& record)
{
    // Smaller than PIPE_BUF: one write, never split.
    const char* bytes = reinterpret_cast<const char*>(&record);
    size_t left = sizeof(record);
    while (left > 0) {
        const ssize_t wrote = write(channel, bytes, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        // Gives up without a message; the parent sees it as a missing record.
        if (wrote <= 0)
            return;
        bytes += wrote;
        left -= static_cast<size_t>(wrote);
    }
}

namespace {

// key includes its colon. Gives -1 when the file cannot be opened or has no such line.
long StatusKilobytes(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof(line), status)) {
        if (std::strncmp(line, key, length) == 0) {
            // strtol skips the padding before the number and stops at the unit after it.
            value = std::strtol(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

long StartMemoryMeter()
{
    // Free memory still resident (the heap the child shares with the parent
    // included) would be reused without showing: handed back first.
    malloc_trim(0);
    // "5" resets the peak resident size to the present one.
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    // In kilobytes, the unit AddedMemory expects back, or -1 when it could not be read.
    return StatusKilobytes("VmRSS:");
}

double AddedMemory(long start)
{
    const long peak = StatusKilobytes("VmHWM:");
    if (peak < 0 || start < 0)
        return -1;
    // From 20,480 kB to a peak of 30,720 kB gives 10,485,760 bytes.
    return static_cast<double>(peak - start) * 1024.0;
}

ChildOutcome RunForked(const std::function<void(int channel)>& work, double firstLimit, double limit)
{
    ChildOutcome outcome;
    int ends[2];
    if (pipe(ends) != 0) {
        outcome.crashed = true;
        return outcome;
    }
    // Text still buffered would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        outcome.crashed = true;
        return outcome;
    }
    if (child == 0) {
        close(ends[0]);
        work(ends[1]);
        close(ends[1]);
        // No destructors of the parent's statics (its temporary folder).
        _exit(0);
    }
    // While the parent held this end open, the pipe would not report its end after the child
    // exits, and the loop would wait for the deadline.
    close(ends[1]);
    Record record;
    size_t have = 0;
    double deadline = Now() + firstLimit;
    bool ended = false;
    while (!ended) {
        // Worked out anew on each pass, so interrupted or early waits do not lengthen the limit.
        const double left = deadline - Now();
        if (left <= 0) {
            outcome.overLimit = true;
            break;
        }
        pollfd wait{ends[0], POLLIN, 0};
        // The added millisecond rounds up: 0.0004 s left would otherwise poll with 0 and spin.
        const int ready = poll(&wait, 1, static_cast<int>(left * 1000.0) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        // A read may bring part of a record; the next one goes on at byte have.
        const ssize_t got = read(ends[0], reinterpret_cast<char*>(&record) + have, sizeof(record) - have);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean that the child closed its end; an incomplete last record is dropped.
        if (got <= 0) {
            ended = true;
            break;
        }
        have += static_cast<size_t>(got);
        if (have == sizeof(record)) {
            outcome.records.push_back(record);
            have = 0;
            deadline = Now() + limit;
        }
    }
    // Records received before the kill stay in the outcome.
    if (outcome.overLimit)
        kill(child, SIGKILL);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed here for its time is not also called crashed, so the two flags exclude each
    // other.
    if (!outcome.overLimit && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        outcome.crashed = true;
    return outcome;
}

} // namespace peers_bench
