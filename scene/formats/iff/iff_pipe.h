#pragma once

// Streams on pipes to commands: "pipe:" names, drivers and the
// two compression filters. The library's end of the pipe becomes an "fd:"
// stream, so everything else works on it as on any non-seekable stream.
// Commands start with posix_spawn; only the caller's own names
// (with special names switched on) ever start one.

#include "scene/formats/iff/iff_stream.h"

#include <sys/types.h>

FlStream* FlOpenPipe(const char* command, const char* mode, FlStream* stream, bool filter);
FlStream* FlOpenFilter(const char* command, const char* mode, FlStream* stream);
FlStream* FlOpenCommand(const char* command, const char* mode);
FlStream* FlOpenCommandOn(const char* command, const char* mode, FlStream* stream);

// Starts the command with the given standard input and output (the
// process's standard error stays); the process id, or -1 (error 40).
// Commands with ">", "<", "|" or starting with "more" or "dir" run through
// "/bin/sh -c"; others are split at blanks and found on "PATH".
pid_t FlSpawn(const char* command, int input, int output);
pid_t FlSpawnWith(const char* command, int flags, int input, int output);
// Runs the command on the process's own standard handles and waits: 0 when
// it ran and ended with status 0, -1 otherwise.
int FlRunCommand(const char* command);

// Joins the stream's copy thread and waits for its command; a command that
// ended with a non-zero status gives error 40 (EIO). 0 otherwise.
int FlEndCommand(FlStream* stream);
