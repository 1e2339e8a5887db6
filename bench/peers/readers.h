#pragma once

// One import of a file, by the toolkit or by the peer of its format, timed
// without set-up and teardown (the toolkit's manager and scene, the peer's
// freeing of what it loaded); with a memory measurement the resident memory
// the import added is taken before anything is freed.

#include <string>

namespace peers_bench {

enum class Format { Obj, Tds, Dxf, Dae, Zev, Bvh };
constexpr int kFormats = 6;

const char* FormatName(Format format);
// The peer's name, or null when it is not built in.
const char* PeerName(Format format);

struct Measure {
    bool ok = false;
    double seconds = 0;
    double addedBytes = -1;
    double cpuSeconds = 0;
};

// The toolkit's import as its programs do it: an importer for the file with
// the reader its extension picks, into a new scene.
Measure ToolkitImport(const std::string& path, bool memory);
Measure PeerImport(Format format, const std::string& path, bool memory);

// The general importer compared on the formats it is given (OBJ, 3DS, DXF,
// COLLADA, BVH), its post-processing off; built in when PEERS_WITH_ASSIMP.
bool AssimpReads(Format format);
Measure AssimpImport(const std::string& path, bool memory);

// The toolkit's writers, each writing the scene imported from source.
enum class Writer { Obj, Dxf, Dae, Tds, Zev7 };
constexpr int kWriters = 5;
const char* WriterName(Writer writer);
const char* WriterExtension(Writer writer);
// Imports source, then writes it to out once as a warm-up and then up to
// rounds times more, as many as fit in budget seconds (at least one),
// sending a record per write (what = 1 for the warm-up, 2 for a timed one)
// after one record (what = 0) when the scene is there.
void TimeWrites(const std::string& source, Writer writer, const std::string& out, int rounds, double budget,
                int channel);
// Imports source and writes it with the writer; false when either fails.
bool ConvertWith(const std::string& source, Writer writer, const std::string& out);

} // namespace peers_bench
