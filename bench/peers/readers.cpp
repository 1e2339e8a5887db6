/*
 * Measures how long the toolkit takes to load or write a model file, and how long a peer library
 * takes to load or decode the same one. The two import functions go through Timed, which runs a
 * loading lambda, reads the clocks and, if asked, the memory meter, and copies the lambda's ok
 * flag into a Measure. Toolkit work runs inside a Session, which holds the manager, settings and
 * scene, so a scene has to be imported before it can be written. TimeWrites sends its results over
 * a channel instead of returning them, and ConvertWith does one untimed import and write.
 */
#include "readers.h"

#include "compressed_arrays.h"
#include "forked_run.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <libxml/parser.h>

#if PEERS_WITH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif
#if PEERS_WITH_LIB3DS
#include <lib3ds/file.h>
#endif
#if PEERS_WITH_DXFLIB
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace peers_bench {

// The enum value is the index, so the table has to follow the order of Format: Format::Bvh is 5
// and picks "BVH". There is no range check.
const char* FormatName(Format format)
{
    static const char* const names[] = {"OBJ", "3DS", "DXF", "DAE", "ZEV", "BVH"};
    return names[static_cast<int>(format)];
}

// The cases that give null here are the ones for which PeerImport returns an empty Measure, so a
// peer added or removed has to change in both switches under the same macro.
const char* PeerName(Format format)
{
    switch (format) {
    case Format::Obj:
#if PEERS_WITH_TINYOBJLOADER
        return "tinyobjloader";
#else
        return nullptr;
#endif
    case Format::Tds:
#if PEERS_WITH_LIB3DS
        return "lib3ds";
#else
        return nullptr;
#endif
    case Format::Dxf:
#if PEERS_WITH_DXFLIB
        return "dxflib";
#else
        return nullptr;
#endif
    case Format::Dae:
        return "libxml2 parse";
    case Format::Zev:
        return "zlib inflate floor";
    case Format::Bvh:
        return nullptr; // no reader of its own format's here
    }
    return nullptr;
}

namespace {

// A manager with the programs' IO settings and an empty scene.
struct Session {
    Session() : manager(ZevManager::Create())
    {
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        manager->SetIOSettings(settings);
        scene = ZevScene::Create(manager, "bench");
    }
    // Only the manager is destroyed by hand; the settings and the scene were both created through
    // it.
    ~Session() { manager->Destroy(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Import(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        // The -1 names no particular reader. Import runs only if Initialize succeeded, and the
        // importer is destroyed on either outcome.
        const bool done = importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene, false);
        importer->Destroy();
        return done;
    }

    bool Write(Writer writer, const std::string& out)
    {
        if (writer == Writer::Tds) {
            // No registry entry: the writer as its own benchmark drives it.
            ZevStatus status;
            ThreeDsClearErrors();
            ThreeDsFileWriter tds(*manager, 0, status);
            return tds.FileCreate(out.c_str()) && tds.Write(scene);
        }
        const ZevIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
        // The native format is asked for directly, while OBJ, DXF and DAE are found by extension.
        // Writer::Tds never gets here.
        const int id = writer == Writer::Zev7 ? registry.GetNativeWriterFormat()
                                              : registry.FindWriterIdByExtension(WriterExtension(writer));
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        const bool done = exporter->Initialize(out.c_str(), id, settings) && exporter->Export(scene, false);
        exporter->Destroy();
        return done;
    }

    ZevManager* manager;
    ZevIOSettings* settings = nullptr;
    ZevScene* scene = nullptr;
};

// Runs load once between two clock readings. The memory meter starts before the clocks, so its own
// cost stays out of the times, and it is read again while the loaded data is still alive. Load may
// return any type with an ok member that frees itself on destruction. Without the memory option
// addedBytes keeps its default of -1.
template <typename Load>
Measure Timed(bool memory, Load load)
{
    Measure measure;
    const long start = memory ? StartMemoryMeter() : -1;
    const double begin = Now();
    const double cpuBegin = ProcessCpuSeconds();
    auto loaded = load();
    measure.seconds = Now() - begin;
    measure.cpuSeconds = ProcessCpuSeconds() - cpuBegin;
    measure.ok = loaded.ok;
    if (memory)
        measure.addedBytes = AddedMemory(start);
    return measure; // loaded is freed here, untimed
}

#if PEERS_WITH_TINYOBJLOADER
struct ObjLoaded {
    tinyobj::attrib_t attributes;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    bool ok = false;
};

ObjLoaded LoadObj(const std::string& path)
{
    ObjLoaded loaded;
    std::string warning;
    std::string error;
    const size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash because it is the base for finding material files:
    // "data/a/cube.obj" gives "data/a/", and a bare "cube.obj" gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Polygons kept as they are, as the toolkit's reader keeps them.
    loaded.ok = tinyobj::LoadObj(&loaded.attributes, &loaded.shapes, &loaded.materials, &warning, &error,
                                 path.c_str(), folder.c_str(), false);
    return loaded;
}
#endif

#if PEERS_WITH_DXFLIB
// Keeps what a drawing reader needs of the entities it meets.
class DxfCollector : public DL_CreationAdapter {
public:
    void addPoint(const DL_PointData& d) override { points.push_back({d.x, d.y, d.z}); }
    void addLine(const DL_LineData& d) override
    {
        points.push_back({d.x1, d.y1, d.z1});
        points.push_back({d.x2, d.y2, d.z2});
    }
    // Arcs and circles share the points vector, with the radius in the third slot where other
    // entities put z.
    void addArc(const DL_ArcData& d) override { points.push_back({d.cx, d.cy, d.radius}); }
    void addCircle(const DL_CircleData& d) override { points.push_back({d.cx, d.cy, d.radius}); }
    // Only the announced vertex count is kept; the vertices themselves arrive through addVertex.
    void addPolyline(const DL_PolylineData& d) override { polylines.push_back(static_cast<int>(d.number)); }
    void addVertex(const DL_VertexData& d) override { points.push_back({d.x, d.y, d.z}); }
    void add3dFace(const DL_3dFaceData& d) override
    {
        for (int k = 0; k < 4; ++k)
            points.push_back({d.x[k], d.y[k], d.z[k]});
    }
    void addSolid(const DL_SolidData& d) override
    {
        for (int k = 0; k < 4; ++k)
            points.push_back({d.x[k], d.y[k], d.z[k]});
    }
    void addInsert(const DL_InsertData& d) override { inserts.push_back(d.name); }
    void addBlock(const DL_BlockData& d) override { blocks.push_back(d.name); }
    void addLayer(const DL_LayerData& d) override { layers.push_back(d.name); }

    std::vector<std::array<double, 3>> points;
    std::vector<int> polylines;
    std::vector<std::string> inserts;
    std::vector<std::string> blocks;
    std::vector<std::string> layers;
};

struct DxfLoaded {
    DxfCollector collector;
    bool ok = false;
};
#endif

// What a C library loaded, freed with its own function when let go.
template <typename T, void (*Free)(T*)>
struct Loaded {
    explicit Loaded(T* loaded) : held(loaded), ok(loaded != nullptr) {}
    // The moved-from object gives up its pointer so that Free runs once. The ok flag is a separate
    // field and survives the move.
    Loaded(Loaded&& other) noexcept : held(other.held), ok(other.ok) { other.held = nullptr; }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded()
    {
        if (held)
            Free(held);
    }
    T* held;
    bool ok;
};

// The result for loads that leave nothing to free: the toolkit's data stays in the Session's
// scene, and the inflating pass reports only success.
struct Flag {
    bool ok = false;
};

} // namespace

Measure ToolkitImport(const std::string& path, bool memory)
{
    // Built before Timed starts and destroyed after it returns, so creating and destroying the
    // manager fall outside the measurement and the scene is still alive when memory is read.
    Session session;
    return Timed(memory, [&] { return Flag{session.Import(path)}; });
}

// A format with no peer breaks out of the switch and gets a default Measure: ok false, zero
// seconds and addedBytes of -1.
Measure PeerImport(Format format, const std::string& path, bool memory)
{
    switch (format) {
    case Format::Obj:
#if PEERS_WITH_TINYOBJLOADER
        return Timed(memory, [&] { return LoadObj(path); });
#else
        break;
#endif
    case Format::Tds:
#if PEERS_WITH_LIB3DS
        return Timed(memory, [&] { return Loaded<Lib3dsFile, lib3ds_file_free>(lib3ds_file_load(path.c_str())); });
#else
        break;
#endif
    case Format::Dxf:
#if PEERS_WITH_DXFLIB
        return Timed(memory, [&] {
            // The collector is on the heap, so handing the result out moves one pointer and leaves
            // the filled vectors where they are.
            auto loaded = std::make_unique<DxfLoaded>();
            DL_Dxf dxf;
            loaded->ok = dxf.in(path, &loaded->collector);
            struct Held {
                std::unique_ptr<DxfLoaded> held;
                bool ok;
            };
            // Read before the move: once loaded has been moved from it is null and can't be
            // dereferenced.
            const bool ok = loaded->ok;
            return Held{std::move(loaded), ok};
        });
#else
        break;
#endif
    case Format::Dae:
        return Timed(memory, [&] {
            // The options the toolkit's reader parses with.
            return Loaded<xmlDoc, xmlFreeDoc>(xmlReadFile(
                path.c_str(), nullptr,
                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE | XML_PARSE_BIG_LINES |
                    XML_PARSE_COMPACT));
        });
    case Format::Bvh:
        break;
    case Format::Zev: {
        // Finding the arrays is not timed: the floor is their reading and
        // inflating only.
        const std::vector<CompressedArray> arrays = FindCompressedArrays(path);
        return Timed(memory, [&] {
            uint64_t bytes = 0;
            // A file in which no arrays were found counts as a failure, since a time for inflating
            // nothing would say nothing.
            return Flag{!arrays.empty() && InflateArrays(path, arrays, bytes)};
        });
    }
    }
    return Measure{};
}

const char* WriterName(Writer writer)
{
    // Writer has its own order, different from Format: 3DS is index 3 here and index 1 in
    // FormatName.
    static const char* const names[] = {"OBJ", "DXF", "DAE", "3DS", "ZEV 7 binary"};
    return names[static_cast<int>(writer)];
}

const char* WriterExtension(Writer writer)
{
    static const char* const extensions[] = {"obj", "dxf", "dae", "3ds", "zev"};
    return extensions[static_cast<int>(writer)];
}

void TimeWrites(const std::string& source, Writer writer, const std::string& out, int rounds, double budget,
                int channel)
{
    Session session;
    const bool imported = session.Import(source);
    // Sent before the early return, so the receiver also learns of a failed import.
    SendRecord(channel, Record{0, imported ? 1 : 0, 0, -1});
    if (!imported)
        return;
    // Round 0 is the warm-up, so the loop runs rounds + 1 times at most. A failed write is still
    // reported before the loop ends.
    for (int round = 0; round <= rounds; ++round) {
        const double begin = Now();
        const double cpuBegin = ProcessCpuSeconds();
        const bool wrote = session.Write(writer, out);
        const double seconds = Now() - begin;
        SendRecord(channel, Record{round == 0 ? 1 : 2, wrote ? 1 : 0, seconds, -1, ProcessCpuSeconds() - cpuBegin});
        if (!wrote)
            return;
        // The warm-up's time sets how many timed writes follow. With a budget of 10 seconds, 5
        // rounds and a warm-up of 3 seconds, 10 / 3 truncates to 3, so three are made; a warm-up
        // of 20 seconds gives 0, raised to 1. A time of zero would divide by zero, so rounds is
        // then left alone.
        if (round == 0 && seconds > 0)
            rounds = std::max(1, std::min(rounds, static_cast<int>(budget / seconds)));
    }
}

bool ConvertWith(const std::string& source, Writer writer, const std::string& out)
{
    Session session;
    // The writer isn't started when the import fails, so out is then left untouched.
    return session.Import(source) && session.Write(writer, out);
}

} // namespace peers_bench
