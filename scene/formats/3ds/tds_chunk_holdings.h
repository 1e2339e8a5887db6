#pragma once

// Which chunks stand inside which in the files of the format: what tells a
// chunk's own sub-chunks from its parent's, and a chunk the reader does not
// know from one it does.

#include <cstdint>

// Whether a chunk of id holder holds sub-chunks of id child in files;
// known: whether the holder's sub-chunks are listed at all.
bool ThreeDsHoldsInFiles(uint32_t holder, uint32_t child, bool& known);

// The same answer found by walking the whole list of holdings, as the
// table behind ThreeDsHoldsInFiles is checked against.
bool ThreeDsHoldsInFilesWalked(uint32_t holder, uint32_t child, bool& known);

// The chunks a read checks the sub-chunks of: every chunk whose sub-chunks
// are listed (a scene file's main chunk, the 3D editor chunk, an object, its
// mesh and face list, a light, a camera, a material, its colours, amounts
// and maps, the keyframer and each kind of node), and the chunks that are
// their own data alone (a mesh's arrays, a node's header and tracks).
bool ThreeDsChecksSubChunks(uint32_t holder);

// Whether a holder may hold more than one sub-chunk of id child: objects,
// materials and views in the 3D editor chunk, nodes in the keyframer,
// material groups in a face list, excluded objects in a light, extended
// data anywhere. Every other sub-chunk stands once in its holder.
bool ThreeDsHeldMoreThanOnce(uint32_t holder, uint32_t child);

// Whether a sub-chunk of id child inside a chunk of id holder is one the
// reader knows there: an id the catalogue names and the holder holds.
bool ThreeDsKnowsSubChunk(uint32_t holder, uint32_t child);
