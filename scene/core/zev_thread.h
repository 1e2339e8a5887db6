#pragma once

// A thread that runs one callback. It is never killed: Terminate asks it to
// stop (see IsStopRequested) and waits for it to end. A thread made
// suspended waits at a start gate until Resume; once its callback runs it
// can no longer be suspended.

class ZevThread {
public:
    using Callback = void (*)(void* userData);

    // Priorities 1 (idle) .. 7 (time critical), 4 being normal.
    enum Priority {
        kIdle = 1,
        kLowest = 2,
        kBelowNormal = 3,
        kNormal = 4,
        kAboveNormal = 5,
        kHighest = 6,
        kTimeCritical = 7,
    };

    // IsAlive results.
    enum Alive {
        kEnded = 0,
        kRunning = 1,
        kNoThread = 2,
    };

    // A null callback or a thread the system refuses leaves the object
    // without a thread; every operation then gives its neutral result.
    ZevThread(Callback callback, void* userData, bool suspended);
    // Starts suspended, applies the priority (a refused one is ignored),
    // then resumes unless suspended was asked.
    ZevThread(Callback callback, void* userData, int priority, bool suspended);
    // Terminates: asks the thread to stop and waits for it.
    virtual ~ZevThread();
    ZevThread(const ZevThread&) = delete;
    ZevThread& operator=(const ZevThread&) = delete;

    // True while the thread is still held at its start gate (each Suspend
    // needs a Resume); false once the callback has begun or without thread.
    bool Suspend();
    // Lowers the suspend count; the thread starts when it reaches 0.
    bool Resume();
    // Waits for the callback to end, then releases the thread; a thread still
    // held at its start gate is let through first. False without thread.
    bool Join();
    // Asks the thread to stop, releases it from the start gate (a callback
    // that never began is skipped), waits for it and releases it. False
    // without thread.
    bool Terminate();

    // 0 without thread or when the thread's niceness matches no level.
    int GetPriority();
    // False without thread, outside 1 .. 7, or when the system refuses (a
    // raise above normal usually needs privileges).
    bool SetPriority(int priority);
    int IsAlive();

    // For a callback: true once its ZevThread was asked to terminate.
    // False on threads that no ZevThread started.
    static bool IsStopRequested();

    struct Record;

private:
    void Start(Callback callback, void* userData, bool suspended);

    Record* mRecord = nullptr;
};
