#include "readers.h"

#include "forked_run.h"

#if PEERS_WITH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include <memory>

namespace peers_bench {

#if PEERS_WITH_ASSIMP
bool AssimpReads(Format format)
{
    // The formats it is compared on; it is given no other.
    return format == Format::Obj || format == Format::Tds || format == Format::Dxf || format == Format::Dae ||
           format == Format::Bvh;
}

Measure AssimpImport(const std::string& path, bool memory)
{
    Measure measure;
    // The importer owns the scene it reads: made before and freed after
    // the timing, like the toolkit's manager and scene.
    auto importer = std::make_unique<Assimp::Importer>();
    const long start = memory ? StartMemoryMeter() : -1;
    const double begin = Now();
    const double cpuBegin = ProcessCpuSeconds();
    // No post-processing step: the file read into its scene alone.
    const aiScene* scene = importer->ReadFile(path, 0);
    measure.seconds = Now() - begin;
    measure.cpuSeconds = ProcessCpuSeconds() - cpuBegin;
    measure.ok = scene != nullptr;
    if (memory)
        measure.addedBytes = AddedMemory(start);
    return measure;
}
#else
bool AssimpReads(Format) { return false; }

Measure AssimpImport(const std::string&, bool) { return Measure{}; }
#endif

} // namespace peers_bench
