/*
 * Converts between the chunks under a database's MDATA and the two flat settings records, and
 * copies those chunks from one database to another. Reading fills the record with defaults first
 * and then overwrites the fields whose chunks are found, so an absent chunk leaves its default.
 * Writing finds or adds MDATA, makes each value chunk anew under it and fills in its data. Copying
 * works on chunks alone, without passing through a record. The put and copy calls invalidate the
 * database's lists before they touch the tree, and failures are reported through the toolkit's
 * pending error state.
 */
#include "scene/formats/3ds/tds_scene_settings.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <initializer_list>
#include <iterator>

namespace {

// Bytes are divided by 256, not 255: 128 gives 0.5 and 255 gives 0.99609375, so a byte colour does
// not reach 1.0.
constexpr float kColorByteScale = 0.00390625f;
// About 0.392. This one divides by 255, so it differs slightly from a byte of 100 read through
// kColorByteScale, which gives 0.390625.
constexpr float kDefaultAmbient = 100.0f / 255.0f;

const uint32_t kMeshSettingsSet[] = {MASTER_SCALE, LO_SHADOW_BIAS, SHADOW_MAP_SIZE, SHADOW_FILTER,
                                     RAY_BIAS,     O_CONSTS,       MESH_VERSION};
// The three contents stand here with their three USE_ markers, so a copy carries the choice of
// background along with its data.
const uint32_t kBackgroundSet[] = {BIT_MAP, USE_BIT_MAP, SOLID_BGND, USE_SOLID_BGND, V_GRADIENT, USE_V_GRADIENT};

// Looks one level down only, unlike Descendant. A null parent gives null, which lets callers nest
// lookups without testing each step.
ThreeDsChunk* DirectChild(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* found = nullptr;
    ThreeDsFindSibling(parent ? parent->child : nullptr, id, &found);
    return found;
}

ThreeDsChunk* Descendant(ThreeDsChunk* root, uint32_t id)
{
    ThreeDsChunk* found = nullptr;
    ThreeDsFindChunk(root, id, &found);
    return found;
}

// The first chunk of each id in the subtree, in the order Descendant meets
// them (the chunk, then each child's subtree in turn), in one walk.
template <size_t N>
void FirstDescendants(ThreeDsChunk* chunk, const uint32_t (&ids)[N], ThreeDsChunk* (&found)[N], size_t& missing)
{
    // The caller starts found as all null and missing as N. A slot already filled is not
    // overwritten, so the first chunk met in the walk wins over later ones of the same id.
    for (size_t i = 0; i < N; ++i) {
        if (!found[i] && chunk->id == ids[i]) {
            found[i] = chunk;
            --missing;
        }
    }
    // missing is shared by reference through the whole recursion, so once the last id turns up
    // every level stops its loop and the rest of the tree is not visited.
    for (ThreeDsChunk* child = chunk->child; child && missing; child = child->next)
        FirstDescendants(child, ids, found, missing);
}

// Dereferences database without a test, so callers must have checked the pointer before.
ThreeDsChunk* MeshDataOf(ThreeDsDatabase* database) { return Descendant(database->topChunk, MDATA); }

// Reads a value chunk's record into out, then drops data a file holds.
template <typename Record, typename Value>
void ReadSettingValue(ThreeDsChunk* chunk, Value Record::*field, Value* out)
{
    // An absent chunk leaves *out alone, which is how the defaults set by the Init functions
    // survive.
    if (!chunk)
        return;
    // The cast is unchecked: Record has to be the data type that belongs to the chunk's id. The
    // value is copied out before the release below, after which data must not be read.
    if (auto* data = static_cast<Record*>(ThreeDsGetChunkData(chunk)))
        *out = data->*field;
    ThreeDsReleaseChunkData(chunk);
}

bool ReadFloatColor(ThreeDsChunk* chunk, ThreeDsColor* color)
{
    auto* data = chunk ? static_cast<ThreeDsColorFloatData*>(ThreeDsGetChunkData(chunk)) : nullptr;
    if (data)
        *color = {data->red, data->green, data->blue};
    ThreeDsReleaseChunkData(chunk);
    // After the release the pointer is only compared with null, not followed. The result tells
    // ThreeDsReadColorChildren whether to fall back to the byte colour.
    return data != nullptr;
}

bool ReadByteColor(ThreeDsChunk* chunk, ThreeDsColor* color)
{
    auto* data = chunk ? static_cast<ThreeDsColor24Data*>(ThreeDsGetChunkData(chunk)) : nullptr;
    if (data)
        *color = {data->red * kColorByteScale, data->green * kColorByteScale, data->blue * kColorByteScale};
    ThreeDsReleaseChunkData(chunk);
    return data != nullptr;
}

// The direct child of the id made anew (in place when present).
template <typename Record>
Record* FreshValueChild(ThreeDsChunk* parent, uint32_t id)
{
    // Null comes back when either the chunk or its data could not be made, so callers test the
    // result before writing. As in ReadSettingValue, Record must match the id.
    ThreeDsChunk* chunk = nullptr;
    ThreeDsReplaceChild(parent, id, &chunk);
    return chunk ? static_cast<Record*>(ThreeDsAllocChunkData(chunk)) : nullptr;
}

void PutFloat(ThreeDsChunk* mdata, uint32_t id, float value)
{
    if (auto* data = FreshValueChild<ThreeDsFloatData>(mdata, id))
        data->value = value;
}

ThreeDsChunk* FreshChild(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsReplaceChild(parent, id, &chunk);
    return chunk;
}

// Three colours from the first chunk of id inside owner and its next two
// siblings of that id; a missing one ends the run.
void ReadGradientColors(ThreeDsChunk* owner, uint32_t id, ThreeDsColor* colors[3])
{
    // Put writes the colours alternately: COLOR_F, LIN_COLOR_F, COLOR_F and so on. Searching
    // siblings by id steps over the other kind, so a pass for COLOR_F takes the first, third and
    // fifth chunk as top, middle and bottom. With only two present, the third colour keeps its
    // value.
    ThreeDsChunk* chunk = Descendant(owner, id);
    for (int i = 0; i < 3 && chunk; ++i) {
        ReadFloatColor(chunk, colors[i]);
        ThreeDsFindSibling(chunk->next, id, &chunk);
    }
}

bool CheckBoth(ThreeDsDatabase* destination, ThreeDsDatabase* source)
{
    return ThreeDsCheckDatabase(destination, false) && ThreeDsCheckDatabase(source, false);
}

// Only direct children of the source's MDATA are considered. An id of the set that the source
// lacks leaves the destination's chunk of that id as it was.
template <size_t N>
void CopyMeshDataChunks(ThreeDsDatabase* destination, ThreeDsDatabase* source, const uint32_t (&ids)[N])
{
    if (!CheckBoth(destination, source))
        return;
    // Looked up before the destination is touched, so a source without MDATA does not cause an
    // empty one to be added there.
    ThreeDsChunk* from = MeshDataOf(source);
    if (!from)
        return;
    ThreeDsChunk* to = ThreeDsFindOrAddMeshData(destination);
    // The pending flag is tested before each chunk, so an error stops the copy there and chunks
    // already copied stay in the destination.
    for (ThreeDsChunk* chunk = from->child; chunk && !ThreeDsErrorsPending(); chunk = chunk->next) {
        bool inSet = false;
        for (uint32_t id : ids)
            inSet = inSet || chunk->id == id;
        if (!inSet)
            continue;
        // The old chunk is cleared before the copy goes in, so that lookups by id do not meet the
        // former value ahead of the new one.
        if (ThreeDsChunk* old = DirectChild(to, chunk->id))
            ThreeDsClearChunk(old);
        ThreeDsChunk* copy = nullptr;
        ThreeDsCopyChunk(chunk, &copy);
        if (copy)
            ThreeDsInsertChild(to, copy);
    }
}

}  // namespace

void ThreeDsReadColorChildren(ThreeDsChunk* owner, ThreeDsColor* color)
{
    if (!owner || !color)
        return;
    if (!ReadFloatColor(DirectChild(owner, COLOR_F), color))
        ReadByteColor(DirectChild(owner, COLOR_24), color);
    // The linear pair runs second and overwrites: a COLOR_F of 0.5 with a LIN_COLOR_24 byte of 64
    // ends as 0.25.
    if (!ReadFloatColor(DirectChild(owner, LIN_COLOR_F), color))
        ReadByteColor(DirectChild(owner, LIN_COLOR_24), color);
}

void ThreeDsAppendColorChunk(ThreeDsChunk* parent, uint32_t id, const ThreeDsColor& color)
{
    ThreeDsChunk* chunk = nullptr;
    auto* data = static_cast<ThreeDsColorFloatData*>(ThreeDsNewChunkWithData(&chunk, id));
    if (!data)
        return;
    *data = {color.red, color.green, color.blue};
    ThreeDsAppendChild(parent, chunk);
}

// Searches the whole tree before adding anything, so repeated calls do not pile up sections. The
// database must already be checked, as the put and copy functions do.
ThreeDsChunk* ThreeDsFindOrAddMeshData(ThreeDsDatabase* database)
{
    ThreeDsChunk* mdata = MeshDataOf(database);
    if (!mdata) {
        ThreeDsNewChunkWithId(&mdata, MDATA);
        ThreeDsInsertChild(database->topChunk, mdata);
    }
    return mdata;
}

void ThreeDsInitMeshSettings(ThreeDsMeshSettings** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // A record passed in is reused. Every field is assigned below, so neither its old contents nor
    // the uninitialised bytes of a new allocation remain.
    if (!*ref)
        *ref = static_cast<ThreeDsMeshSettings*>(ZevMalloc(sizeof(ThreeDsMeshSettings)));
    ThreeDsMeshSettings& settings = **ref;
    settings.masterScale = 1.0f;
    settings.lowShadowBias = 1.0f;
    settings.rayBias = 1.0f;
    settings.shadowMapSize = 512;
    settings.shadowFilter = 3.0f;
    settings.ambientLight = {kDefaultAmbient, kDefaultAmbient, kDefaultAmbient};
    settings.objectConstants = {0.0f, 0.0f, 0.0f};
}

void ThreeDsInitBackground(ThreeDsBackground** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // A new record's bitmap is set to null at once because the free below would otherwise act on
    // an uninitialised pointer. A record passed in must likewise hold null or a name it owns.
    if (!*ref) {
        *ref = static_cast<ThreeDsBackground*>(ZevMalloc(sizeof(ThreeDsBackground)));
        (*ref)->bitmap = nullptr;
    }
    ThreeDsBackground& background = **ref;
    // A bitmap name already held is freed rather than lost.
    ZevFree(background.bitmap);
    background.bitmap = nullptr;
    background.solid = {0.0f, 0.0f, 0.0f};
    background.gradientMidPoint = 0.5f;
    background.gradientTop = background.gradientMiddle = background.gradientBottom = {0.0f, 0.0f, 0.0f};
    background.inUse = kThreeDsNoBackground;
}

void ThreeDsReleaseMeshSettings(ThreeDsMeshSettings** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ZevFree(*ref);
    *ref = nullptr;
}

void ThreeDsReleaseBackground(ThreeDsBackground** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // The name is owned by the record and has to go first, while the record can still be read.
    if (*ref)
        ZevFree((*ref)->bitmap);
    ZevFree(*ref);
    *ref = nullptr;
}

void ThreeDsGetMeshSettings(ThreeDsDatabase* database, ThreeDsMeshSettings** ref)
{
    if (!database || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Without MDATA the function returns before Init, so a null *ref stays null and no error is
    // pushed here; callers must test the record before using it.
    ThreeDsChunk* mdata = MeshDataOf(database);
    if (!mdata)
        return;
    ThreeDsInitMeshSettings(ref);
    ThreeDsMeshSettings& settings = **ref;
    ReadSettingValue(DirectChild(mdata, MASTER_SCALE), &ThreeDsFloatData::value, &settings.masterScale);
    ReadSettingValue(DirectChild(mdata, LO_SHADOW_BIAS), &ThreeDsFloatData::value, &settings.lowShadowBias);
    ReadSettingValue(DirectChild(mdata, RAY_BIAS), &ThreeDsFloatData::value, &settings.rayBias);
    ReadSettingValue(DirectChild(mdata, SHADOW_MAP_SIZE), &ThreeDsInt16Data::value, &settings.shadowMapSize);
    ReadSettingValue(DirectChild(mdata, SHADOW_FILTER), &ThreeDsFloatData::value, &settings.shadowFilter);
    ReadSettingValue(DirectChild(mdata, O_CONSTS), &ThreeDsPointData::point, &settings.objectConstants);
    ThreeDsReadColorChildren(DirectChild(mdata, AMBIENT_LIGHT), &settings.ambientLight);
}

void ThreeDsPutMeshSettings(ThreeDsDatabase* database, const ThreeDsMeshSettings* settings)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(database);
    if (!settings) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* mdata = ThreeDsFindOrAddMeshData(database);
    FreshChild(mdata, MESH_VERSION);
    PutFloat(mdata, MASTER_SCALE, settings->masterScale);
    PutFloat(mdata, LO_SHADOW_BIAS, settings->lowShadowBias);
    if (auto* data = FreshValueChild<ThreeDsInt16Data>(mdata, SHADOW_MAP_SIZE))
        data->value = settings->shadowMapSize;
    PutFloat(mdata, SHADOW_FILTER, settings->shadowFilter);
    PutFloat(mdata, RAY_BIAS, settings->rayBias);
    // The same colour is written as both kinds, so ThreeDsReadColorChildren, which lets the linear
    // one win, reads back what was put.
    if (ThreeDsChunk* ambient = FreshChild(mdata, AMBIENT_LIGHT)) {
        ThreeDsAppendColorChunk(ambient, COLOR_F, settings->ambientLight);
        ThreeDsAppendColorChunk(ambient, LIN_COLOR_F, settings->ambientLight);
    }
    if (auto* data = FreshValueChild<ThreeDsPointData>(mdata, O_CONSTS))
        data->point = settings->objectConstants;
}

void ThreeDsGetBackground(ThreeDsDatabase* database, ThreeDsBackground** ref)
{
    if (!database || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* mdata = MeshDataOf(database);
    if (!mdata)
        return;
    ThreeDsInitBackground(ref);
    ThreeDsBackground& background = **ref;
    // The order fixes the meaning of found: 0 to 2 are the contents, 3 to 5 the USE_ markers.
    // Changing it means changing every index below.
    static const uint32_t kLooked[] = {BIT_MAP, SOLID_BGND, V_GRADIENT, USE_BIT_MAP, USE_SOLID_BGND, USE_V_GRADIENT};
    ThreeDsChunk* found[std::size(kLooked)] = {};
    size_t missing = std::size(kLooked);
    FirstDescendants(mdata, kLooked, found, missing);
    if (ThreeDsChunk* bitmap = found[0]) {
        auto* text = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(bitmap));
        // A BIT_MAP chunk without text gives an empty string, not null. The text is duplicated
        // before the release because the record keeps its own copy.
        background.bitmap = ThreeDsStrDup(text && text->text ? text->text : "");
        ThreeDsReleaseChunkData(bitmap);
    }
    if (ThreeDsChunk* solid = found[1]) {
        ReadFloatColor(Descendant(solid, COLOR_F), &background.solid);
        ReadFloatColor(Descendant(solid, LIN_COLOR_F), &background.solid);
    }
    if (ThreeDsChunk* gradient = found[2]) {
        // V_GRADIENT carries the midpoint as its own data and the colours as child chunks, so it
        // is read both ways.
        ReadSettingValue(gradient, &ThreeDsFloatData::value, &background.gradientMidPoint);
        ThreeDsColor* colors[3] = {&background.gradientTop, &background.gradientMiddle, &background.gradientBottom};
        ReadGradientColors(gradient, COLOR_F, colors);
        ReadGradientColors(gradient, LIN_COLOR_F, colors);
    }
    // When several markers are present, bitmap wins over solid and solid over gradient, whatever
    // their order in the file. With none, inUse keeps the value Init gave it.
    if (found[3])
        background.inUse = kThreeDsBitmapBackground;
    else if (found[4])
        background.inUse = kThreeDsSolidBackground;
    else if (found[5])
        background.inUse = kThreeDsGradientBackground;
}

void ThreeDsPutBackground(ThreeDsDatabase* database, const ThreeDsBackground* background)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(database);
    if (!background) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* mdata = ThreeDsFindOrAddMeshData(database);
    // The chunk gets its own copy of the name, so the caller's record can be released
    // independently. A null name is stored as an empty string.
    if (auto* text = FreshValueChild<ThreeDsTextData>(mdata, BIT_MAP))
        text->text = ThreeDsStrDup(background->bitmap ? background->bitmap : "");
    if (ThreeDsChunk* solid = FreshChild(mdata, SOLID_BGND)) {
        ThreeDsAppendColorChunk(solid, COLOR_F, background->solid);
        ThreeDsAppendColorChunk(solid, LIN_COLOR_F, background->solid);
    }
    ThreeDsChunk* gradient = FreshChild(mdata, V_GRADIENT);
    if (auto* mid = gradient ? static_cast<ThreeDsFloatData*>(ThreeDsAllocChunkData(gradient)) : nullptr) {
        mid->value = background->gradientMidPoint;
        // Nothing but position tells the three colours apart, so top, middle and bottom must be
        // appended in the order ReadGradientColors expects.
        for (const ThreeDsColor* color : {&background->gradientTop, &background->gradientMiddle, &background->gradientBottom}) {
            ThreeDsAppendColorChunk(gradient, COLOR_F, *color);
            ThreeDsAppendColorChunk(gradient, LIN_COLOR_F, *color);
        }
    }
    ThreeDsChunk* use = Descendant(mdata, USE_BIT_MAP);
    if (!use)
        use = Descendant(mdata, USE_SOLID_BGND);
    if (!use)
        use = Descendant(mdata, USE_V_GRADIENT);
    // Clearing comes before the switch so that the old marker is dropped even when no background
    // is in use and the function returns at the default case.
    if (use)
        ThreeDsClearChunk(use);
    uint32_t useId = 0;
    switch (background->inUse) {
    case kThreeDsSolidBackground: useId = USE_SOLID_BGND; break;
    case kThreeDsGradientBackground: useId = USE_V_GRADIENT; break;
    case kThreeDsBitmapBackground: useId = USE_BIT_MAP; break;
    // inUse is a plain integer, so an unknown value also ends here and is treated as no
    // background.
    default: return;
    }
    if (use) {
        // The cleared chunk is reused under the new id and keeps its place: a former USE_BIT_MAP
        // becomes USE_SOLID_BGND when the record asks for solid.
        use->id = useId;
    } else {
        ThreeDsNewChunkWithId(&use, useId);
        ThreeDsInsertChild(mdata, use);
    }
}

void ThreeDsCopyMeshSettings(ThreeDsDatabase* destination, ThreeDsDatabase* source)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(destination);
    CopyMeshDataChunks(destination, source, kMeshSettingsSet);
}

void ThreeDsCopyBackground(ThreeDsDatabase* destination, ThreeDsDatabase* source)
{
    // Chunks replaced here may hold listed chunks of a damaged file.
    ThreeDsInvalidateAllLists(destination);
    CopyMeshDataChunks(destination, source, kBackgroundSet);
}
