#pragma once

// Which chunks stand inside which in the files of the format: what tells a
// chunk's own sub-chunks from its parent's, and a chunk the reader does not
// know from one it does.

#include <cstdint>

// Whether a chunk of id holder holds sub-chunks of id child in files;
// known: whether the holder's sub-chunks are listed at all.
bool ThreeDsHoldsInFiles(uint32_t holder, uint32_t child, bool& known);

// The chunks a read checks the sub-chunks of, since what they hold carries
// the scene: a scene file's main chunk, the 3D editor chunk, an object, its
// mesh, the keyframer and its nodes. (A project's main chunk holds settings
// of many kinds besides.)
bool ThreeDsChecksSubChunks(uint32_t holder);

// Whether a sub-chunk of id child inside a chunk of id holder is one the
// reader knows there: an id the catalogue names and the holder holds.
bool ThreeDsKnowsSubChunk(uint32_t holder, uint32_t child);
