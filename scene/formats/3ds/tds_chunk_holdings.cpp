#include "scene/formats/3ds/tds_chunk_holdings.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk.h"

namespace {

struct ThreeDsHolding {
    uint16_t holder;
    uint16_t first;
    uint16_t last;
};

// As id ranges; extended data may stand in the main chunk, the 3D editor
// chunk, an object and a node.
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
    {NAMED_OBJECT, N_DIRECT_LIGHT, N_DIRECT_LIGHT}, {NAMED_OBJECT, 0x4700, 0x4700},
    {NAMED_OBJECT, XDATA_SECTION, XDATA_SECTION},
    {N_TRI_OBJECT, 0x4110, 0x41FF},
    {N_DIRECT_LIGHT, COLOR_F, LIN_COLOR_F}, {N_DIRECT_LIGHT, 0x4610, 0x46FF},
    {0x4700, 0x4710, 0x47FF},
    // A material: its name, colours, amounts, settings and maps.
    {MAT_ENTRY, 0xA000, 0xA2FF}, {MAT_ENTRY, 0xA310, 0xA34F},
    {0xA010, COLOR_F, LIN_COLOR_F}, {0xA020, COLOR_F, LIN_COLOR_F}, {0xA030, COLOR_F, LIN_COLOR_F},
    {0xA040, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA041, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA042, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA050, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA052, INT_PERCENTAGE, FLOAT_PERCENTAGE}, {0xA053, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    {0xA084, INT_PERCENTAGE, FLOAT_PERCENTAGE},
    // The keyframer: its header, segment, time and nodes; a node's header,
    // pivot, box, tracks and id.
    {KFDATA, 0xB001, 0xB00F},
    {0xB001, 0xB010, 0xB0FF}, {0xB002, 0xB010, 0xB0FF}, {0xB003, 0xB010, 0xB0FF}, {0xB004, 0xB010, 0xB0FF},
    {0xB005, 0xB010, 0xB0FF}, {0xB006, 0xB010, 0xB0FF}, {0xB007, 0xB010, 0xB0FF},
    {0xB001, XDATA_SECTION, XDATA_SECTION}, {0xB002, XDATA_SECTION, XDATA_SECTION},
    {0xB003, XDATA_SECTION, XDATA_SECTION}, {0xB004, XDATA_SECTION, XDATA_SECTION},
    {0xB005, XDATA_SECTION, XDATA_SECTION}, {0xB006, XDATA_SECTION, XDATA_SECTION},
    {0xB007, XDATA_SECTION, XDATA_SECTION},
};

// A texture map's amount, file name and settings (the maps and masks).
bool IsMapId(uint32_t id)
{
    return id == 0xA200 || id == 0xA204 || id == 0xA210 || id == 0xA220 || id == 0xA230 ||
           (id >= 0xA33A && id <= 0xA34C && id != 0xA33B && id != 0xA33F);
}

} // namespace

bool ThreeDsHoldsInFiles(uint32_t holder, uint32_t child, bool& known)
{
    known = IsMapId(holder);
    if (known)
        return (child >= INT_PERCENTAGE && child <= FLOAT_PERCENTAGE) || child == 0xA300 ||
               (child >= 0xA351 && child <= 0xA36F);
    bool holds = false;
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
    return holder == M3DMAGIC || holder == MDATA ||
           holder == NAMED_OBJECT || holder == N_TRI_OBJECT || holder == KFDATA ||
           (holder >= AMBIENT_NODE_TAG && holder <= SPOTLIGHT_NODE_TAG);
}

bool ThreeDsKnowsSubChunk(uint32_t holder, uint32_t child)
{
    bool known = false;
    return ThreeDsChunkIsNamed(child) && ThreeDsHoldsInFiles(holder, child, known);
}
