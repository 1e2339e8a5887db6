// Arbitrary bytes as a 3DS file in memory: the chunk tree read (headers,
// own data skipped, sub-chunks appended), written back straight from the
// file, loaded whole, copied and written again, which must give the same
// bytes; written output read back must write the same once more. Then the
// keyframer hierarchy is resolved both ways, the node index queried, the
// versions and keyframer settings read and set. Counts and lengths from
// the bytes must never read outside the data, allocate beyond it, nest
// without bound or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_alloc.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_keyframer.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "fuzz/support/tds_memory_file.h"
#include "scene/io/zevfile/zev_memory_file.h"

namespace {

std::vector<uint8_t> BytesOf(ThreeDsFile* record) {
  void* buffer = nullptr;
  record->file->GetMemoryBuffer(&buffer);
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  return std::vector<uint8_t>(bytes, bytes + record->file->GetSize());
}

// The tree written to a new memory file; empty after an error.
std::vector<uint8_t> WriteTree(ThreeDsChunk* root) {
  ThreeDsFile* output = fuzz::OpenThreeDsBytes(nullptr, 0, kThreeDsModeWrite);
  ThreeDsSetCurrentFile(output);
  ThreeDsSeek(0);
  ThreeDsWriteChunk(root, output->slot);
  std::vector<uint8_t> bytes = ThreeDsErrorsPending() ? std::vector<uint8_t>() : BytesOf(output);
  ThreeDsCloseFile(output);
  return bytes;
}

ThreeDsChunk* ReadTree(ThreeDsFile* input) {
  ThreeDsChunk* root = nullptr;
  ThreeDsReadChunkTree(input->slot, &root);
  // Any root id: its sub-chunks are read too.
  if (root && !ThreeDsErrorsPending() && !root->child && root->length > 6) ThreeDsReadChunkChildren(root);
  return root;
}

void ExerciseKeyframer(ThreeDsChunk*& root) {
  ThreeDsDatabase* database = nullptr;
  ThreeDsInitDatabase(&database);
  database->topChunk = root;
  root = nullptr;
  ThreeDsResolveParentNames(database->topChunk);
  ThreeDsRefreshNodeIndex(database);
  for (uint32_t tag = 0xB001; tag <= 0xB007; ++tag) {
    ThreeDsNameList* names = nullptr;
    ThreeDsListNodeNames(database, tag, &names);
    for (uint32_t i = 0; names && i < names->count; ++i) ThreeDsFindNodeEntry(database, names->names[i], tag);
    ThreeDsNameListFree(&names);
  }
  ThreeDsResolveParentIds(database);
  ThreeDsGetDatabaseVersion(database);
  ThreeDsGetKeyframerVersion(database);
  ThreeDsKeyframeSettings* settings = nullptr;
  ThreeDsGetKeyframeSettings(database, &settings);
  if (settings) {
    settings->segment.inUse = 1;
    ThreeDsPutKeyframeSettings(database, settings);
  }
  ThreeDsFreeKeyframeSettings(&settings);
  ThreeDsSetDatabaseVersion(database, 2);
  WriteTree(database->topChunk);
  ThreeDsNodeListRelease();
  ThreeDsReleaseDatabase(&database);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ThreeDsClearErrors();
  ThreeDsFile* input = fuzz::OpenThreeDsBytes(data, size, kThreeDsModeRead);
  ThreeDsChunk* root = ReadTree(input);
  if (root && !ThreeDsErrorsPending()) {
    const std::vector<uint8_t> fromFile = WriteTree(root);
    ThreeDsLoadChunkTree(root);
    ThreeDsChunk* copy = nullptr;
    if (!ThreeDsErrorsPending()) ThreeDsCopyChunk(root, &copy);
    ThreeDsFreeChunk(&root);
    if (copy && !ThreeDsErrorsPending() && !fromFile.empty()) {
      const std::vector<uint8_t> fromCopy = WriteTree(copy);
      if (!ThreeDsErrorsPending())
        fuzz::Check(fromCopy == fromFile, "the loaded copy wrote other bytes than the file-backed tree");
      // What was written reads back and writes the same.
      ThreeDsFile* again = fuzz::OpenThreeDsBytes(fromFile.data(), fromFile.size(), kThreeDsModeRead);
      ThreeDsChunk* reread = ThreeDsErrorsPending() ? nullptr : ReadTree(again);
      if (reread && !ThreeDsErrorsPending()) {
        const std::vector<uint8_t> rewritten = WriteTree(reread);
        if (!ThreeDsErrorsPending())
          fuzz::Check(rewritten == fromFile, "written bytes did not write back the same");
      }
      ThreeDsFreeChunk(&reread);
    }
    ThreeDsClearErrors();
    if (copy) ExerciseKeyframer(copy);
    ThreeDsFreeChunk(&copy);
  }
  ThreeDsFreeChunk(&root);
  ThreeDsClearErrors();
  ThreeDsCloseAllFiles();
  ThreeDsClearErrors();
  return 0;
}
