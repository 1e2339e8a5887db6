/*
 * Converts MAT_ENTRY chunks of a 3DS database into flat ThreeDsMaterial records and back, and
 * lists, copies and deletes them. Reading resets the record, then passes a copy of each child of
 * the entry to ReadMaterialChild, which tries three tables (percentages, flags, maps) before a
 * switch for the rest. ThreeDsPutMaterial empties or creates the entry of that name and writes the
 * record into it, partly from the same tables. The record owns the procedure data of its maps, so
 * it must be set up by ThreeDsInitMaterial and given up through ThreeDsReleaseMaterial. Code that
 * changes entries also has to mark or update the database's material index.
 */
#include "scene/formats/3ds/tds_material_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cmath>
#include <cstring>

namespace {

// Ties a map's chunk ids to its field in the record. Setting up, releasing, reading and writing a
// material all loop over or search this one table, so a map missing from it would be neither read
// nor freed.
struct MapSlot {
    // Id of the chunk under the entry that holds the map's name and settings.
    uint32_t mapId;
    // 0 for the reflection map, which has none.
    uint32_t procedureId;
    // A pointer to a member rather than to data, so one constant table serves every record:
    // material->*slot.map gives that record's map.
    ThreeDsTextureMap ThreeDsMaterial::*map;
};

// In record order; the reflection map and its mask are written apart.
const MapSlot kMapSlots[] = {
    {MAT_TEXMAP, MAT_SXP_TEXT_DATA, &ThreeDsMaterial::texture},
    {MAT_TEXMASK, MAT_SXP_TEXT_MASKDATA, &ThreeDsMaterial::textureMask},
    {MAT_TEX2MAP, MAT_SXP_TEXT2_DATA, &ThreeDsMaterial::texture2},
    {MAT_TEX2MASK, MAT_SXP_TEXT2_MASKDATA, &ThreeDsMaterial::texture2Mask},
    {MAT_OPACMAP, MAT_SXP_OPAC_DATA, &ThreeDsMaterial::opacity},
    {MAT_OPACMASK, MAT_SXP_OPAC_MASKDATA, &ThreeDsMaterial::opacityMask},
    {MAT_BUMPMAP, MAT_SXP_BUMP_DATA, &ThreeDsMaterial::bump},
    {MAT_BUMPMASK, MAT_SXP_BUMP_MASKDATA, &ThreeDsMaterial::bumpMask},
    {MAT_SPECMAP, MAT_SXP_SPEC_DATA, &ThreeDsMaterial::specularMap},
    {MAT_SPECMASK, MAT_SXP_SPEC_MASKDATA, &ThreeDsMaterial::specularMask},
    {MAT_SHINMAP, MAT_SXP_SHIN_DATA, &ThreeDsMaterial::shininessMap},
    {MAT_SHINMASK, MAT_SXP_SHIN_MASKDATA, &ThreeDsMaterial::shininessMask},
    {MAT_SELFIMAP, MAT_SXP_SELFI_DATA, &ThreeDsMaterial::selfIlluminationMap},
    {MAT_SELFIMASK, MAT_SXP_SELFI_MASKDATA, &ThreeDsMaterial::selfIlluminationMask},
    {MAT_REFLMAP, 0, &ThreeDsMaterial::reflection},
    {MAT_REFLMASK, MAT_SXP_REFL_MASKDATA, &ThreeDsMaterial::reflectionMask},
};

// Links a chunk that carries no value to a field: the chunk being there means 1, and its absence
// leaves the 0 set by ThreeDsInitMaterial.
struct FlagChunk {
    uint32_t id;
    uint8_t ThreeDsMaterial::*flag;
};

// Written after MAT_WIRESIZE in this order.
const FlagChunk kFlagChunks[] = {
    {MAT_USE_REFBLUR, &ThreeDsMaterial::useReflectionBlur}, {MAT_USE_XPFALL, &ThreeDsMaterial::useTransparencyFalloff},
    {MAT_SELF_ILLUM, &ThreeDsMaterial::selfIlluminated},    {MAT_ADDITIVE, &ThreeDsMaterial::additive},
    {MAT_WIRE, &ThreeDsMaterial::wire},                     {MAT_WIREABS, &ThreeDsMaterial::wireAbsolute},
    {MAT_FACEMAP, &ThreeDsMaterial::faceMap},               {MAT_PHONGSOFT, &ThreeDsMaterial::soften},
};

// Links a chunk holding a percentage to the float field that receives it as a fraction.
struct PercentChunk {
    uint32_t id;
    float ThreeDsMaterial::*value;
};

// Serves reading alone; ThreeDsPutMaterial writes these values one by one, because the falloff
// needs rounding and a separate sign chunk.
const PercentChunk kPercentChunks[] = {
    {MAT_SHININESS, &ThreeDsMaterial::shininess},       {MAT_SHIN2PCT, &ThreeDsMaterial::shininessStrength},
    {MAT_TRANSPARENCY, &ThreeDsMaterial::transparency}, {MAT_XPFALL, &ThreeDsMaterial::transparencyFalloff},
    {MAT_REFBLUR, &ThreeDsMaterial::reflectionBlur},    {MAT_SELF_ILPCT, &ThreeDsMaterial::selfIllumination},
};

// Tiling uses two bits: 0x10 gives mode 2 with or without 0x01, 0x01 alone gives mode 3, and
// neither gives mode 1.
constexpr uint16_t kTilingDecal = 0x01;
constexpr uint16_t kTilingBoth = 0x10;
// The 0x40 and 0x80 bits together encode tint 0 to 3, while 0x200 stands for tint 4 when 0x80 is
// clear.
constexpr uint16_t kTintOne = 0x40;
constexpr uint16_t kTintTwo = 0x80;
constexpr uint16_t kTintRgb = 0x200;

// Null means that the id is no map chunk, which lets ReadMaterialChild go on to its next test.
const MapSlot* SlotOfMap(uint32_t id)
{
    for (const MapSlot& slot : kMapSlots)
        if (slot.mapId == id)
            return &slot;
    return nullptr;
}

// The reflection row has 0 as its procedure id; skipping such rows keeps a chunk with id 0 from
// being taken for reflection data.
const MapSlot* SlotOfProcedure(uint32_t id)
{
    for (const MapSlot& slot : kMapSlots)
        if (slot.procedureId && slot.procedureId == id)
            return &slot;
    return nullptr;
}

ThreeDsColor ByteColor(const ThreeDsColor24Data& data)
{
    return {data.red / 255.0f, data.green / 255.0f, data.blue / 255.0f};
}

// Truncates instead of rounding: 0.5 gives 127.5 and is stored as 127. Channels must lie in 0..1,
// since converting a float that does not fit a byte has no defined result.
ThreeDsColor24Data ColorBytes(const ThreeDsColor& color)
{
    return {uint8_t(color.red * 255.0f), uint8_t(color.green * 255.0f), uint8_t(color.blue * 255.0f)};
}

// Null means either that no chunk was found or that it has no data. Data must be the struct
// belonging to the id, as the cast is unchecked.
template <typename Data>
Data* FoundData(ThreeDsChunk* root, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(root, id, &chunk);
    return chunk ? static_cast<Data*>(ThreeDsGetChunkData(chunk)) : nullptr;
}

// The chunk is already in the tree when the data is returned, so callers fill it in place and do
// not free it.
template <typename Data>
Data* InsertData(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    auto* data = static_cast<Data*>(ThreeDsNewChunkWithData(&chunk, id));
    ThreeDsInsertChild(parent, chunk);
    return data;
}

ThreeDsChunk* InsertContainer(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, id);
    ThreeDsInsertChild(parent, chunk);
    return chunk;
}

// Wraps the number in a container of the given id: 25 stored here is read back as 0.25 by
// ThreeDsReadPercentage.
void InsertPercent(ThreeDsChunk* parent, uint32_t id, int16_t hundredths)
{
    InsertData<ThreeDsInt16Data>(InsertContainer(parent, id), INT_PERCENTAGE)->value = hundredths;
}

void InsertByteColor(ThreeDsChunk* parent, uint32_t id, const ThreeDsColor& color)
{
    *InsertData<ThreeDsColor24Data>(parent, id) = ColorBytes(color);
}

// false when a diffuse or specular colour chunk holds no colour.
bool ReadMaterialColor(ThreeDsChunk* chunk, ThreeDsColor* color)
{
    // Bytes are preferred to floats. With neither, an ambient chunk leaves the colour as it was
    // and carries on, while diffuse and specular fail here, before LIN_COLOR_24 is looked at.
    if (auto* bytes = FoundData<ThreeDsColor24Data>(chunk, COLOR_24))
        *color = ByteColor(*bytes);
    else if (auto* floats = FoundData<ThreeDsColorFloatData>(chunk, COLOR_F))
        *color = {floats->red, floats->green, floats->blue};
    else if (chunk->id != MAT_AMBIENT)
        return false;
    // When present, this colour replaces the one just read.
    if (auto* linear = FoundData<ThreeDsColor24Data>(chunk, LIN_COLOR_24))
        *color = ByteColor(*linear);
    return true;
}

void ReadTiling(uint16_t flags, ThreeDsTextureMap* map)
{
    // The 0x10 bit is tested first because TilingFlags writes mode 2 as 0x11; testing 0x01 first
    // would turn it into mode 3.
    map->tiling = (flags & kTilingBoth) ? 2 : (flags & kTilingDecal) ? 3 : 1;
    map->tilingBit100 = (flags & 0x100) ? 1 : 0;
    map->tilingBit20 = (flags & 0x20) ? 1 : 0;
    map->tilingBit2 = (flags & 0x02) ? 1 : 0;
    map->tilingBit8 = (flags & 0x08) ? 1 : 0;
    // 0xC0 gives 3 and 0x80 gives 2; without 0x80, 0x200 gives 4 even when 0x40 is set, and 0x40
    // alone gives 1.
    if (flags & kTintTwo)
        map->tint = (flags & kTintOne) ? 3 : 2;
    else if (flags & kTintRgb)
        map->tint = 4;
    else
        map->tint = (flags & kTintOne) ? 1 : 0;
}

// The inverse of ReadTiling. Tiling 3 with tint 3 gives 0x01 | 0xC0 = 0xC1, which reads back as
// the same pair. Flag bits that have no field in the record are not reproduced.
uint16_t TilingFlags(const ThreeDsTextureMap* map)
{
    uint16_t flags = 0;
    if (map->tiling == 2)
        flags |= kTilingDecal | kTilingBoth;
    else if (map->tiling == 3)
        flags |= kTilingDecal;
    flags |= map->tilingBit100 ? 0x100 : 0;
    flags |= map->tilingBit20 ? 0x20 : 0;
    flags |= map->tilingBit2 ? 0x02 : 0;
    flags |= map->tilingBit8 ? 0x08 : 0;
    // Indexed by the tint mode, so the order must match the numbers ReadTiling assigns; the range
    // test below keeps other values from reading outside the array.
    const uint16_t tints[] = {0, kTintOne, kTintTwo, uint16_t(kTintOne | kTintTwo), kTintRgb};
    if (map->tint >= 0 && map->tint <= 4)
        flags |= tints[map->tint];
    return flags;
}

// Reads one entry child; false ends the read.
bool ReadMaterialChild(ThreeDsChunk* child, ThreeDsMaterial* material)
{
    // The table ids are tried first, and each match returns at once, so the switch further down
    // sees just the ids that no table covers.
    for (const PercentChunk& percent : kPercentChunks) {
        if (child->id == percent.id) {
            material->*percent.value = ThreeDsReadPercentage(child);
            return true;
        }
    }
    for (const FlagChunk& flag : kFlagChunks) {
        if (child->id == flag.id) {
            material->*flag.flag = 1;
            // A wire material is also given shading 0. A MAT_SHADING child later in the list would
            // still replace it.
            if (child->id == MAT_WIRE)
                material->shading = 0;
            return true;
        }
    }
    if (const MapSlot* slot = SlotOfMap(child->id)) {
        ThreeDsReadTextureMap(child, &(material->*slot->map));
        // The bump map can carry a second percentage of its own, which overrides the general one
        // that ThreeDsReadTextureMap has just stored.
        if (child->id == MAT_BUMPMAP)
            if (auto* bump = FoundData<ThreeDsInt16Data>(child, MAT_BUMP_PERCENT))
                material->bump.percent = bump->value / 100.0f;
        return true;
    }
    // Procedure data sits beside the map chunk under the entry, not inside it, so it is matched to
    // its map through the table.
    if (const MapSlot* slot = SlotOfProcedure(child->id)) {
        ThreeDsTextureMap& map = material->*slot->map;
        if (auto* block = static_cast<ThreeDsRawBlockData*>(ThreeDsGetChunkData(child))) {
            // Frees a block from an earlier chunk of the same id, then takes over the new bytes
            // instead of copying them. Clearing the chunk's pointer and size leaves the record as
            // the one owner.
            ZevFree(map.procedureData);
            map.procedureSize = int32_t(block->size);
            map.procedureData = block->bytes;
            block->bytes = nullptr;
            block->size = 0;
        }
        return true;
    }
    switch (child->id) {
    case MAT_NAME:
        // Appends to the name cleared by ThreeDsInitMaterial; text too long for the field is cut,
        // leaving room for the terminator.
        if (auto* name = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(child)))
            strncat(material->name, name->text ? name->text : "", sizeof(material->name) - 1);
        return true;
    case MAT_AMBIENT:
    case MAT_DIFFUSE:
    case MAT_SPECULAR: {
        ThreeDsColor* color = child->id == MAT_AMBIENT   ? &material->ambient
                              : child->id == MAT_DIFFUSE ? &material->diffuse
                                                         : &material->specular;
        if (!ReadMaterialColor(child, color)) {
            ThreeDsPushError(ERR_UNFOUND_CHUNK);
            return false;
        }
        return true;
    }
    // Turns the falloff negative, 0.3 into -0.3. This relies on MAT_XPFALL coming earlier in the
    // list: otherwise 0 is negated and the later value is stored as positive.
    case MAT_XPFALLIN:
        material->transparencyFalloff = -material->transparencyFalloff;
        return true;
    case MAT_TWO_SIDE:
        material->twoSided = 1;
        return true;
    case MAT_SHADING:
        if (auto* shading = static_cast<ThreeDsInt16Data*>(ThreeDsGetChunkData(child)))
            material->shading = shading->value;
        return true;
    case MAT_WIRESIZE:
        if (auto* size = static_cast<ThreeDsFloatData*>(ThreeDsGetChunkData(child)))
            material->wireSize = size->value;
        return true;
    case MAT_ACUBIC:
        // Both bits of each mask must be set, so 0x08 without 0x01 leaves cubicFlag8 at 0. A value
        // of 0x19 sets both flags.
        if (auto* cubic = static_cast<ThreeDsAcubicData*>(ThreeDsGetChunkData(child))) {
            material->cubicInUse = 1;
            material->cubicFlag8 = (cubic->flags & 0x09) == 0x09;
            material->cubicFlag10 = (cubic->flags & 0x11) == 0x11;
            material->cubicSize = int32_t(cubic->mapSize);
            material->cubicFrameStep = int32_t(cubic->frameInterval);
        }
        return true;
    default:
        // Sub-chunks the record has no field for (MAT_DECAL, MAT_SHIN3PCT,
        // extended data ...) are skipped so that the rest is still read.
        return true;
    }
}

// In a material library the entries hang directly under the top chunk; in other databases they
// belong to the mesh data section, which is created when missing.
ThreeDsChunk* MaterialSection(ThreeDsDatabase* database)
{
    if (database->topChunk->id == MLIBMAGIC)
        return database->topChunk;
    return ThreeDsFindOrAddMeshData(database);
}

}  // namespace

// The integer form is divided by 100, so 25 gives 0.25, while the float form is returned unscaled.
// A chunk with neither gives 0.
float ThreeDsReadPercentage(ThreeDsChunk* chunk)
{
    if (auto* hundredths = FoundData<ThreeDsInt16Data>(chunk, INT_PERCENTAGE))
        return hundredths->value / 100.0f;
    if (auto* value = FoundData<ThreeDsFloatData>(chunk, FLOAT_PERCENTAGE))
        return value->value;
    return 0.0f;
}

void ThreeDsInitTextureMap(ThreeDsTextureMap* map)
{
    if (!map) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Carried over the memset because this function does not free the block; clearing the pointer
    // would lose it. The map must therefore hold a valid or null pointer on entry, and a caller
    // who wants the block gone frees it first.
    uint8_t* procedureData = map->procedureData;
    const int32_t procedureSize = map->procedureSize;
    memset(map, 0, sizeof(*map));
    map->procedureData = procedureData;
    map->procedureSize = procedureSize;
    map->tiling = 1;
    // Scale 1, and the offsets, rotation and blur zeroed above, are the values
    // ThreeDsWriteTextureMap leaves out, so an omitted chunk reads back unchanged.
    map->uScale = map->vScale = 1.0f;
    map->tint2 = {1.0f, 1.0f, 1.0f};
    map->redTint = {1.0f, 0.0f, 0.0f};
    map->greenTint = {0.0f, 1.0f, 0.0f};
    map->blueTint = {0.0f, 0.0f, 1.0f};
}

void ThreeDsInitMaterial(ThreeDsMaterial** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Must be zeroed memory, as the loop below frees each map's procedureData, which in a new
    // record has to be null.
    if (!*ref)
        *ref = static_cast<ThreeDsMaterial*>(ZevCalloc(1, sizeof(ThreeDsMaterial)));
    ThreeDsMaterial& material = **ref;
    // Procedure data already held is freed rather than lost.
    for (const MapSlot& slot : kMapSlots) {
        ThreeDsTextureMap& map = material.*slot.map;
        ZevFree(map.procedureData);
        map.procedureData = nullptr;
        map.procedureSize = 0;
        ThreeDsInitTextureMap(&map);
    }
    // The name is later filled by appending, so text left from an earlier read would otherwise
    // stay in front of the new one.
    memset(material.name, 0, sizeof(material.name));
    material.ambient = material.diffuse = material.specular = {0.0f, 0.0f, 0.0f};
    material.shininess = material.shininessStrength = material.reflectionBlur = 0.0f;
    material.transparency = material.transparencyFalloff = material.selfIllumination = 0.0f;
    material.wireSize = 1.0f;
    material.shading = 3;
    material.useReflectionBlur = material.useTransparencyFalloff = material.twoSided = 0;
    material.selfIlluminated = material.additive = material.wire = material.wireAbsolute = 0;
    material.faceMap = material.soften = 0;
    material.cubicInUse = material.cubicFlag8 = material.cubicFlag10 = 0;
    material.cubicSize = 100;
    material.cubicFrameStep = 1;
}

// Frees the procedure block of each map before the record that points to them. Unlike
// ThreeDsReleaseLight, it accepts a null ref without pushing an error.
void ThreeDsReleaseMaterial(ThreeDsMaterial** ref)
{
    if (!ref || !*ref)
        return;
    for (const MapSlot& slot : kMapSlots)
        ZevFree(((*ref)->*slot.map).procedureData);
    ZevFree(*ref);
    *ref = nullptr;
}

// Overlays the map with what the children hold and does not reset it first: a setting without a
// chunk keeps its previous value. ThreeDsInitMaterial supplies the defaults when a whole material
// is read.
void ThreeDsReadTextureMap(ThreeDsChunk* mapChunk, ThreeDsTextureMap* map)
{
    if (!mapChunk || !map) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    for (ThreeDsChunk* child = mapChunk->child; child && !ThreeDsErrorsPending(); child = child->next) {
        ThreeDsChunk* copy = ThreeDsBeginRecordRead(child);
        void* data = copy ? ThreeDsGetChunkData(copy) : nullptr;
        if (data) {
            // Both helpers cast without checking and are meant to be called just from the cases
            // whose id has that kind of data.
            auto floatValue = [data] { return static_cast<ThreeDsFloatData*>(data)->value; };
            auto byteColor = [data] { return ByteColor(*static_cast<ThreeDsColor24Data*>(data)); };
            switch (copy->id) {
            case INT_PERCENTAGE: map->percent = static_cast<ThreeDsInt16Data*>(data)->value / 100.0f; break;
            case FLOAT_PERCENTAGE: map->percent = floatValue(); break;
            case MAT_MAPNAME:
                // Emptied first because strncat appends, and the map may still hold a name from
                // before.
                map->name[0] = '\0';
                strncat(map->name, static_cast<ThreeDsTextData*>(data)->text ? static_cast<ThreeDsTextData*>(data)->text : "",
                        sizeof(map->name) - 1);
                break;
            case MAT_MAP_TILING: ReadTiling(static_cast<ThreeDsUInt16Data*>(data)->value, map); break;
            case MAT_MAP_TEXBLUR: map->blur = floatValue(); break;
            case MAT_MAP_USCALE: map->uScale = floatValue(); break;
            case MAT_MAP_VSCALE: map->vScale = floatValue(); break;
            case MAT_MAP_UOFFSET: map->uOffset = floatValue(); break;
            case MAT_MAP_VOFFSET: map->vOffset = floatValue(); break;
            case MAT_MAP_ANG: map->rotation = floatValue(); break;
            case MAT_MAP_COL1: map->tint1 = byteColor(); break;
            case MAT_MAP_COL2: map->tint2 = byteColor(); break;
            case MAT_MAP_RCOL: map->redTint = byteColor(); break;
            case MAT_MAP_GCOL: map->greenTint = byteColor(); break;
            case MAT_MAP_BCOL: map->blueTint = byteColor(); break;
            default: break;
            }
        }
        // Runs for each child, with or without data, so that each ThreeDsBeginRecordRead is paired
        // before the loop moves on.
        ThreeDsEndRecordRead(child, &copy);
    }
}

void ThreeDsWriteTextureMap(ThreeDsChunk* mapChunk, const ThreeDsTextureMap* map)
{
    if (!mapChunk || !map) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // A map without a name counts as unused, and the chunk is left as it was.
    if (map->name[0] == '\0')
        return;
    // Adding 0.5 rounds to the nearest hundredth: 0.456 gives 46.1 and is stored as 46.
    InsertData<ThreeDsInt16Data>(mapChunk, INT_PERCENTAGE)->value = int16_t(map->percent * 100.0f + 0.5f);
    InsertData<ThreeDsTextData>(mapChunk, MAT_MAPNAME)->text = ThreeDsStrDup(map->name);
    InsertData<ThreeDsUInt16Data>(mapChunk, MAT_MAP_TILING)->value = TilingFlags(map);
    // Comparisons written as "not equal" so that NaN counts as different.
    if (!(map->uScale == 1.0f) || !(map->vScale == 1.0f)) {
        // The two scales are written as a pair, so u = 2 with v = 1 still stores both.
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_USCALE)->value = map->uScale;
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_VSCALE)->value = map->vScale;
    }
    if (!(map->uOffset == 0.0f) || !(map->vOffset == 0.0f)) {
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_UOFFSET)->value = map->uOffset;
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_VOFFSET)->value = map->vOffset;
    }
    if (!(map->rotation == 0.0f))
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_ANG)->value = map->rotation;
    if (!(map->blur == 0.0f))
        InsertData<ThreeDsFloatData>(mapChunk, MAT_MAP_TEXBLUR)->value = map->blur;
    // Colours are written just for the modes that use them: two for tint 2 or 3, three for tint 4.
    // Tint 0 and 1 live in the tiling flags alone.
    if (map->tint == 2 || map->tint == 3) {
        InsertByteColor(mapChunk, MAT_MAP_COL1, map->tint1);
        InsertByteColor(mapChunk, MAT_MAP_COL2, map->tint2);
    } else if (map->tint == 4) {
        InsertByteColor(mapChunk, MAT_MAP_RCOL, map->redTint);
        InsertByteColor(mapChunk, MAT_MAP_GCOL, map->greenTint);
        InsertByteColor(mapChunk, MAT_MAP_BCOL, map->blueTint);
    }
}

// Checks the id before resetting the record, so a wrong chunk leaves *ref untouched. If a child
// fails later, the record stays allocated and partly filled, and the caller still has to release
// it.
void ThreeDsReadMaterial(ThreeDsChunk* entry, ThreeDsMaterial** ref)
{
    if (!entry || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (entry->id != MAT_ENTRY) {
        ThreeDsPushError(ERR_INVALID_CHUNK);
        return;
    }
    ThreeDsInitMaterial(ref);
    for (ThreeDsChunk* child = entry->child; child && !ThreeDsErrorsPending(); child = child->next) {
        // Ids from 0x8000 to 0x80FF, both ends included, have no field in the record and are
        // passed over without making a copy.
        if (child->id >= 0x8000 && child->id <= 0x80FF)
            continue;
        ThreeDsChunk* copy = ThreeDsBeginRecordRead(child);
        const bool goOn = copy && ReadMaterialChild(copy, *ref);
        // Called before the result is looked at, so the copy is handed back even when the child
        // ends the read.
        ThreeDsEndRecordRead(child, &copy);
        if (!goOn)
            return;
    }
}

void ThreeDsMaterialNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    if (!database || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // The count is asked for first, and the loop reads that many entries of the index; keep this
    // order.
    const uint32_t count = ThreeDsMaterialCount(database);
    ThreeDsNameListCreate(out, 0);
    for (uint32_t i = 0; i < count && !ThreeDsErrorsPending(); ++i) {
        const char* name = database->materialIndex->entries[i].name;
        // An entry without a name is listed as an empty string, so the list has one name per
        // material.
        ThreeDsNameListAdd(out, name ? name : "");
    }
}

void ThreeDsGetMaterialByIndex(ThreeDsDatabase* database, uint32_t index, ThreeDsMaterial** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Without an entry at that index nothing is read and *ref keeps its value.
    if (ThreeDsChunk* entry = ThreeDsMaterialEntryAt(database, index))
        ThreeDsReadMaterial(entry, ref);
}

void ThreeDsGetMaterialByName(ThreeDsDatabase* database, const char* name, ThreeDsMaterial** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Stays null when the lookup finds nothing, in which case the record is left alone.
    ThreeDsChunk* entry = nullptr;
    ThreeDsFindMaterialEntry(database, name, &entry);
    if (entry)
        ThreeDsReadMaterial(entry, ref);
}

// Adds the material or replaces the one of the same name. An existing entry is emptied and
// refilled, so it stays where it is in the tree, and its extra data is set aside and put back at
// the end.
void ThreeDsPutMaterial(ThreeDsDatabase* database, const ThreeDsMaterial* material)
{
    if (!material) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, true))
        return;
    ThreeDsChunk* section = MaterialSection(database);
    ThreeDsChunk* entry = nullptr;
    ThreeDsFindMaterialEntry(database, material->name, &entry);
    ThreeDsChunk* extraData = nullptr;
    // Remembered now because entry is non-null from here on, and the index is handled differently
    // for new and replaced materials.
    const bool added = !entry;
    if (entry) {
        ThreeDsEmptyKeepingExtraData(entry, &extraData);
        ThreeDsInvalidateAllLists(database);
    } else {
        entry = InsertContainer(section, MAT_ENTRY);
    }
    if (ThreeDsErrorsPending()) {
        // By this point the entry may have been emptied or added, so the index can no longer be
        // relied on.
        database->materialIndexStale = 1;
        return;
    }
    auto* name = InsertData<ThreeDsTextData>(entry, MAT_NAME);
    name->text = ThreeDsStrDup(material->name);
    // A new material can be added to the index directly. A replaced one, or one whose name could
    // not be copied, marks the index stale instead.
    if (added && name->text)
        ThreeDsListAddedMaterial(database, entry, name->text);
    else
        database->materialIndexStale = 1;
    // Each colour is stored twice with the same bytes, as COLOR_24 and LIN_COLOR_24; on reading,
    // the second one wins.
    for (uint32_t id : {uint32_t(MAT_AMBIENT), uint32_t(MAT_DIFFUSE), uint32_t(MAT_SPECULAR)}) {
        const ThreeDsColor& color = id == MAT_AMBIENT ? material->ambient
                                    : id == MAT_DIFFUSE ? material->diffuse
                                                        : material->specular;
        ThreeDsChunk* holder = InsertContainer(entry, id);
        InsertByteColor(holder, COLOR_24, color);
        InsertByteColor(holder, LIN_COLOR_24, color);
    }
    // Fractions become whole hundredths by truncation: 0.456 is stored as 45.
    InsertPercent(entry, MAT_SHININESS, int16_t(material->shininess * 100.0f));
    InsertPercent(entry, MAT_SHIN2PCT, int16_t(material->shininessStrength * 100.0f));
    InsertPercent(entry, MAT_TRANSPARENCY, int16_t(material->transparency * 100.0f));
    const float falloff = material->transparencyFalloff;
    // Stores the rounded magnitude, with the sign going into MAT_XPFALLIN. For -0.256 the sum is
    // -26.1, cut to -26 and stored as 26, and the record reads back -0.26. The half is subtracted
    // for negative values so that they round away from zero too.
    InsertPercent(entry, MAT_XPFALL, int16_t(std::abs(int(falloff * 100.0f + (falloff > 0.0f ? 0.5f : -0.5f)))));
    if (falloff < 0.0f)
        InsertContainer(entry, MAT_XPFALLIN);
    InsertPercent(entry, MAT_REFBLUR, int16_t(material->reflectionBlur * 100.0f));
    InsertData<ThreeDsInt16Data>(entry, MAT_SHADING)->value = int16_t(material->shading);
    InsertPercent(entry, MAT_SELF_ILPCT, int16_t(material->selfIllumination * 100.0f));
    if (material->twoSided)
        InsertContainer(entry, MAT_TWO_SIDE);
    InsertData<ThreeDsFloatData>(entry, MAT_WIRESIZE)->value = material->wireSize;
    for (const FlagChunk& flag : kFlagChunks)
        if (material->*flag.flag)
            InsertContainer(entry, flag.id);
    for (const MapSlot& slot : kMapSlots) {
        const ThreeDsTextureMap& map = material->*slot.map;
        // The reflection map is written even without a name when cubic settings are in use, and it
        // gets just a percentage and a name, not the tiling, scale or tint settings.
        if (slot.mapId == MAT_REFLMAP) {
            if (map.name[0] == '\0' && !material->cubicInUse)
                continue;
            ThreeDsChunk* reflection = InsertContainer(entry, MAT_REFLMAP);
            InsertData<ThreeDsInt16Data>(reflection, INT_PERCENTAGE)->value = int16_t(map.percent * 100.0f);
            InsertData<ThreeDsTextData>(reflection, MAT_MAPNAME)->text = ThreeDsStrDup(map.name);
            continue;
        }
        // An unnamed map is skipped as a whole, and its procedure data is not written either.
        if (map.name[0] == '\0')
            continue;
        ThreeDsChunk* mapChunk = InsertContainer(entry, slot.mapId);
        ThreeDsWriteTextureMap(mapChunk, &map);
        // Bump strength goes out a second time in its own chunk, the one ReadMaterialChild
        // prefers.
        if (slot.mapId == MAT_BUMPMAP)
            ThreeDsAppendChild(mapChunk, [&] {
                ThreeDsChunk* bump = nullptr;
                static_cast<ThreeDsInt16Data*>(ThreeDsNewChunkWithData(&bump, MAT_BUMP_PERCENT))->value =
                    int16_t(map.percent * 100.0f);
                return bump;
            }());
        // The block is copied because the record keeps its own. The row whose procedure id is 0
        // has already left the loop, so slot.procedureId is a real chunk id here.
        if (map.procedureSize > 0 && map.procedureData) {
            auto* block = InsertData<ThreeDsRawBlockData>(entry, slot.procedureId);
            block->size = uint32_t(map.procedureSize);
            block->bytes = static_cast<uint8_t*>(ZevMalloc(block->size));
            memcpy(block->bytes, map.procedureData, block->size);
        }
    }
    if (material->cubicInUse) {
        auto* cubic = InsertData<ThreeDsAcubicData>(entry, MAT_ACUBIC);
        // 0x01 is set whenever the chunk is written, as the reader needs it beside 0x08 and 0x10:
        // the results are 0x01, 0x09, 0x11 or 0x19.
        cubic->flags = int16_t((material->cubicFlag8 ? 0x09 : 0x01) | (material->cubicFlag10 ? 0x10 : 0));
        cubic->mapSize = uint32_t(material->cubicSize);
        cubic->frameInterval = uint32_t(material->cubicFrameStep);
    }
    // Put back last, so the kept extra data follows the chunks made from the record.
    if (extraData)
        ThreeDsAppendChild(entry, extraData);
}

void ThreeDsDeleteMaterialByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsChunk* entry = nullptr;
    ThreeDsFindMaterialEntry(database, name, &entry);
    if (entry)
        ThreeDsClearChunk(entry);
    // Done whether or not an entry was found, so the lists are invalidated even when nothing was
    // deleted.
    ThreeDsInvalidateAllLists(database);
}

void ThreeDsDeleteMaterialByIndex(ThreeDsDatabase* database, uint32_t index)
{
    // An index without a material clears nothing, but the lists are invalidated all the same.
    if (ThreeDsChunk* entry = ThreeDsMaterialEntryAt(database, index))
        ThreeDsClearChunk(entry);
    ThreeDsInvalidateAllLists(database);
}

namespace {

// Shared by the copies by name and by index. A null entry, from a lookup that found nothing,
// returns without an error; an entry without a name is refused with ERR_INVALID_CHUNK, since the
// name is needed to replace an existing material.
void CopyMaterialEntry(ThreeDsDatabase* destination, ThreeDsChunk* entry)
{
    if (!entry || ThreeDsErrorsPending())
        return;
    ThreeDsChunk* nameChunk = nullptr;
    ThreeDsFindChunk(entry, MAT_NAME, &nameChunk);
    auto* name = nameChunk ? static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(nameChunk)) : nullptr;
    if (!name || !name->text) {
        ThreeDsPushError(ERR_INVALID_CHUNK);
        return;
    }
    ThreeDsChunk* section = MaterialSection(destination);
    // A material of the same name in the destination goes first, so the copy replaces it instead
    // of standing beside it.
    ThreeDsDeleteMaterialByName(destination, name->text);
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(entry, &copy);
    if (copy)
        ThreeDsInsertChild(section, copy);
    // Set after the insertion, because the index does not yet list the copied entry.
    destination->materialIndexStale = 1;
}

}  // namespace

void ThreeDsCopyMaterialByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    // The source is checked just when the destination passes, and nothing in either is changed
    // before both checks have succeeded.
    if (!ThreeDsCheckDatabase(destination, true) || !ThreeDsCheckDatabase(source, true))
        return;
    ThreeDsChunk* entry = nullptr;
    ThreeDsFindMaterialEntry(source, name, &entry);
    CopyMaterialEntry(destination, entry);
}

void ThreeDsCopyMaterialByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t index)
{
    if (!ThreeDsCheckDatabase(destination, true) || !ThreeDsCheckDatabase(source, true))
        return;
    // The index counts materials of the source; the place in the destination is decided by
    // ThreeDsInsertChild.
    CopyMaterialEntry(destination, ThreeDsMaterialEntryAt(source, index));
}
