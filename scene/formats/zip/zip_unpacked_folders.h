#pragma once

// Unpacked folders kept for the rest of the process: a scene read from an
// archive may name the files unpacked beside it (textures, media) until the
// program is done with it, so the folder goes when the process ends.

// Removes the folder, as ZipRemoveUnpackedFolder does, when this process
// exits normally (a child forked later leaves it alone). A relative path is
// taken from the current folder now.
void ZipRemoveUnpackedFolderAtExit(const char* folder);

// A folder being unpacked into, removed as ZipRemoveUnpackedFolder does when
// SIGPIPE, SIGINT, SIGTERM or SIGHUP ends this process (a child forked later
// leaves it alone). The signals are watched where they would end the
// process as it stands (their default action); a program's own handler, or
// a signal it ignores, is left alone. The signal then takes its default
// action again, so the process ends as it would have. At most 128 folders
// of paths under 512 bytes are watched at once.
void ZipWatchUnpackFolder(const char* folder);
// The folder is gone or kept otherwise: no signal removes it any more.
// Allocates nothing, so it may run at exit.
void ZipUnwatchUnpackFolder(const char* folder);
