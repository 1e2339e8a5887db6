#pragma once

// Unpacked folders kept for the rest of the process: a scene read from an
// archive may name the files unpacked beside it (textures, media) until the
// program is done with it, so the folder goes when the process ends.

// Removes the folder, as ZipRemoveUnpackedFolder does, when this process
// exits normally (a child forked later leaves it alone). A relative path is
// taken from the current folder now.
void ZipRemoveUnpackedFolderAtExit(const char* folder);
