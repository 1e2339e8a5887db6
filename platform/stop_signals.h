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

// Once set, a stop signal that comes while a stop is under way (one was
// taken, or NoteStopUnderWay said so) ends the process at once, from the
// handler: "asked again to stop by SIGTERM: " and `line` go to the
// standard output and the standard error, and the process exits with
// `exitCode`. For a program whose stop may hang (a save on a stalled
// disk). `line` must live as long as the process (a literal); a later call
// changes what is said and the code.
void SetStopAgainEnding(const char* line, int exitCode);

// A stop is under way that no signal asked for (the program ends on its
// own, and nothing takes signals any more): a stop signal from now on ends
// the process at once, as above; one waiting is dropped.
void NoteStopUnderWay();

}  // namespace platform
