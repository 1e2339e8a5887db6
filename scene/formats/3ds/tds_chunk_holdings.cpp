#include "scene/formats/3ds/tds_chunk_holdings.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct ThreeDsHolding {
    uint16_t holder;
    uint16_t first;
    uint16_t last;
};

// As id ranges; extended data may stand in the main chunk, the 3D editor
// chunk, an object and a node. A range from 1 to 0 holds nothing: the chunk
// is its own data alone.
constexpr ThreeDsHolding kHoldings[] = {
    {M3DMAGIC, M3D_VERSION, M3D_VERSION}, {M3DMAGIC, MDATA, MDATA}, {M3DMAGIC, KFDATA, KFDATA},
    {M3DMAGIC, XDATA_SECTION, XDATA_SECTION},
    {CMAGIC, M3D_VERSION, M3D_VERSION}, {CMAGIC, MDATA, MDATA}, {CMAGIC, KFDATA, KFDATA},
    {CMAGIC, XDATA_SECTION, XDATA_SECTION},
    {MLIBMAGIC, M3D_VERSION, M3D_VERSION}, {MLIBMAGIC, MESH_VERSION, MESH_VERSION}, {MLIBMAGIC, MAT_ENTRY, MAT_ENTRY},
    // The 3D editor chunk: settings, background, fog, views, materials, objects.
    {MDATA, MASTER_SCALE, MASTER_SCALE}, {MDATA, 0x1100, 0x1500}, {MDATA, 0x2100, 0x2310}, {MDATA, 0x3000, 0x3000},
    {MDATA, MESH_VERSION, MESH_VERSION}, {MDATA, NAMED_OBJECT, NAMED_OBJECT}, {MDATA, 0x7000, 0x7FFF},
    {MDATA, MAT_ENTRY, MAT_ENTRY}, {MDATA, XDATA_SECTION, XDATA_SECTION},
    {SOLID_BGND, COLOR_F, LIN_COLOR_F}, {AMBIENT_LIGHT, COLOR_F, LIN_COLOR_F}, {0x3000, 0x3010, 0x3080},
    {NAMED_OBJECT, 0x4010, 0x4017}, {NAMED_OBJECT, N_TRI_OBJECT, N_TRI_OBJECT},
    {NAMED_OBJECT, N_DIRECT_LIGHT, N_DIRECT_LIGHT}, {NAMED_OBJECT, N_CAMERA, N_CAMERA},
    {NAMED_OBJECT, XDATA_SECTION, XDATA_SECTION},
    // A mesh: its arrays, placement and procedure; the face list's material
    // groups, smoothing groups and box map.
    {N_TRI_OBJECT, 0x4110, 0x4111}, {N_TRI_OBJECT, FACE_ARRAY, FACE_ARRAY}, {N_TRI_OBJECT, 0x4140, 0x4140},
    {N_TRI_OBJECT, 0x4160, 0x4160}, {N_TRI_OBJECT, 0x4165, 0x4165}, {N_TRI_OBJECT, 0x4170, 0x4170},
    {N_TRI_OBJECT, 0x4181, 0x4182},
    {FACE_ARRAY, 0x4130, 0x4131}, {FACE_ARRAY, 0x4150, 0x4150}, {FACE_ARRAY, 0x4190, 0x4190},
    {0x4110, 1, 0}, {0x4111, 1, 0}, {0x4130, 1, 0}, {0x4140, 1, 0}, {0x4150, 1, 0}, {0x4160, 1, 0},
    {0x4165, 1, 0}, {0x4170, 1, 0},
    {N_DIRECT_LIGHT, COLOR_F, LIN_COLOR_F}, {N_DIRECT_LIGHT, 0x4610, 0x46FF},
    {N_CAMERA, 0x4710, 0x47FF},
    // A material: its name, colours, amounts, settings and maps.
    {MAT_ENTRY, 0xA000, 0xA2FF}, {MAT_ENTRY, 0xA310, 0xA34F}, {0xA000, 1, 0},
    {0xA010, COLOR_F, LIN_COLOR_F}, {0xA020, COLOR_F, LIN_COLOR_F}, {0xA030, COLOR_F, LIN_COLOR_F},
    {0xA040, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA041, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA042, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA050, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA052, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA053, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA084, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    // The keyframer: its header, segment, time and nodes. Each node kind
    // holds its header, id, extended data and hide track, and the parts
    // and tracks of its kind.
    {KFDATA, 0xB001, 0xB00F}, {0xB008, 1, 0}, {0xB009, 1, 0}, {0xB00A, 1, 0},
    {AMBIENT_NODE_TAG, COL_TRACK_TAG, COL_TRACK_TAG},
    {OBJECT_NODE_TAG, 0xB011, 0xB015}, {OBJECT_NODE_TAG, POS_TRACK_TAG, SCL_TRACK_TAG},
    {OBJECT_NODE_TAG, MORPH_TRACK_TAG, MORPH_TRACK_TAG},
    {CAMERA_NODE_TAG, POS_TRACK_TAG, POS_TRACK_TAG}, {CAMERA_NODE_TAG, FOV_TRACK_TAG, ROLL_TRACK_TAG},
    {TARGET_NODE_TAG, POS_TRACK_TAG, POS_TRACK_TAG},
    {LIGHT_NODE_TAG, POS_TRACK_TAG, POS_TRACK_TAG}, {LIGHT_NODE_TAG, COL_TRACK_TAG, COL_TRACK_TAG},
    {L_TARGET_NODE_TAG, POS_TRACK_TAG, POS_TRACK_TAG},
    {SPOTLIGHT_NODE_TAG, POS_TRACK_TAG, POS_TRACK_TAG}, {SPOTLIGHT_NODE_TAG, ROLL_TRACK_TAG, COL_TRACK_TAG},
    {SPOTLIGHT_NODE_TAG, HOT_TRACK_TAG, FALL_TRACK_TAG},
    {0xB010, 1, 0}, {0xB011, 1, 0}, {0xB012, 1, 0}, {0xB013, 1, 0}, {0xB014, 1, 0}, {0xB015, 1, 0},
    {0xB020, 1, 0}, {0xB021, 1, 0}, {0xB022, 1, 0}, {0xB023, 1, 0}, {0xB024, 1, 0}, {0xB025, 1, 0},
    {0xB026, 1, 0}, {0xB027, 1, 0}, {0xB028, 1, 0}, {0xB029, 1, 0}, {0xB030, 1, 0},
};

// Every node kind holds these.
bool IsNodeCommonId(uint32_t id)
{
    return id == NODE_HDR || id == NODE_ID || id == HIDE_TRACK_TAG || id == XDATA_SECTION;
}

bool IsNodeTag(uint32_t id) { return id >= AMBIENT_NODE_TAG && id <= SPOTLIGHT_NODE_TAG; }

// A texture map's amount, file name and settings (the maps and masks).
bool IsMapId(uint32_t id)
{
    return id == 0xA200 || id == 0xA204 || id == 0xA210 || id == 0xA220 || id == 0xA230 ||
           (id >= 0xA33A && id <= 0xA34C && id != 0xA33B && id != 0xA33F);
}

} // namespace

namespace {

constexpr size_t kHoldingCount = sizeof(kHoldings) / sizeof(kHoldings[0]);
static_assert(kHoldingCount < 255, "a holder's run is numbered in a byte");

// The holdings in holder order, with each holder's run found through a
// table by id: every chunk of a file asks, several times.
struct ThreeDsHoldingsByHolder {
    ThreeDsHoldingsByHolder()
    {
        std::copy(std::begin(kHoldings), std::end(kHoldings), sorted.begin());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ThreeDsHolding& a, const ThreeDsHolding& b) { return a.holder < b.holder; });
        for (size_t i = 0; i < kHoldingCount;) {
            size_t end = i;
            while (end < kHoldingCount && sorted[end].holder == sorted[i].holder)
                ++end;
            runs[runCount++] = Run{uint16_t(i), uint16_t(end)};
            runOfHolder[sorted[i].holder] = uint8_t(runCount);
            i = end;
        }
    }
    struct Run {
        uint16_t begin;
        uint16_t end;
    };
    std::array<ThreeDsHolding, kHoldingCount> sorted{};
    std::array<Run, kHoldingCount> runs{};
    size_t runCount = 0;
    // 0: no holdings listed; otherwise the run's place plus one.
    std::array<uint8_t, 0x10000> runOfHolder{};
};

const ThreeDsHoldingsByHolder& HoldingsByHolder()
{
    static const ThreeDsHoldingsByHolder holdings;
    return holdings;
}

} // namespace

bool ThreeDsHoldsInFiles(uint32_t holder, uint32_t child, bool& known)
{
    known = IsMapId(holder);
    if (known)
        return (child >= INT_PERCENTAGE && child <= FLOAT_PERCENTAGE) || child == MAT_BUMP_PERCENT ||
               child == 0xA300 || (child >= 0xA350 && child <= 0xA36F);
    bool holds = IsNodeTag(holder) && IsNodeCommonId(child);
    const ThreeDsHoldingsByHolder& holdings = HoldingsByHolder();
    const int run = holder <= 0xFFFF ? holdings.runOfHolder[holder] : 0;
    if (run == 0)
        return holds;
    known = true;
    const ThreeDsHoldingsByHolder::Run& range = holdings.runs[size_t(run - 1)];
    for (uint16_t at = range.begin; at < range.end && !holds; ++at)
        holds = child >= holdings.sorted[at].first && child <= holdings.sorted[at].last;
    return holds;
}

bool ThreeDsHoldsInFilesWalked(uint32_t holder, uint32_t child, bool& known)
{
    known = IsMapId(holder);
    if (known)
        return (child >= INT_PERCENTAGE && child <= FLOAT_PERCENTAGE) || child == MAT_BUMP_PERCENT ||
               child == 0xA300 || (child >= 0xA350 && child <= 0xA36F);
    bool holds = IsNodeTag(holder) && IsNodeCommonId(child);
    for (const ThreeDsHolding& holding : kHoldings) {
        if (holding.holder != holder)
            continue;
        known = true;
        holds = holds || (child >= holding.first && child <= holding.last);
    }
    return holds;
}

bool ThreeDsChecksSubChunks(uint32_t holder)
{
    // A project's main chunk holds settings of many kinds besides; a
    // material library is no scene.
    if (holder == CMAGIC || holder == MLIBMAGIC)
        return false;
    bool known = false;
    ThreeDsHoldsInFiles(holder, 0, known);
    return known;
}

bool ThreeDsHeldMoreThanOnce(uint32_t holder, uint32_t child)
{
    if (child == XDATA_SECTION)
        return true;
    switch (holder) {
    case MDATA: return child == NAMED_OBJECT || child == MAT_ENTRY || (child >= 0x7000 && child <= 0x7FFF);
    case KFDATA: return IsNodeTag(child);
    case FACE_ARRAY: return child == MSH_MAT_GROUP || child == 0x4131;
    case N_DIRECT_LIGHT: return child == DL_EXCLUDE;
    default: return false;
    }
}

bool ThreeDsKnowsSubChunk(uint32_t holder, uint32_t child)
{
    bool known = false;
    return ThreeDsChunkIsNamed(child) && ThreeDsHoldsInFiles(holder, child, known);
}
