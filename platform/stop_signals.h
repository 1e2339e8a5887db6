#pragma once

// The signals that ask a program to stop (SIGTERM, SIGINT, SIGHUP) taken as
// a request rather than an end: the window reports the request as a close,
// so the game saves its world and ends as when the player closes it.
namespace platform {

// Catches the three signals. One the process was started ignoring (SIGHUP
// under nohup, SIGINT in a shell's background job) stays ignored.
void CatchStopSignals();

// The signal that asked to stop and was not taken yet, 0 when none; taking it
// clears it. A signal that comes before the one waiting is taken asks
// nothing more.
int TakeStopSignal();

// "SIGTERM", "SIGINT" or "SIGHUP"; "a signal" for any other number.
const char* StopSignalName(int signal);

}  // namespace platform
