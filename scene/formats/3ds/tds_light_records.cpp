/*
 * Converts light objects of a 3DS chunk tree into flat ThreeDsLight records and back, and counts,
 * lists, copies and deletes them. Lookups by index or name pick a named object, told apart by
 * whether it holds a DL_SPOTLIGHT, and hand it to ThreeDsReadLight, which sets defaults in the
 * record and then overlays what the chunks hold. ThreeDsWriteLight goes the other way and builds a
 * fresh light chunk from the record. Readers take a pointer to a record pointer: a null record is
 * allocated, an existing one is refilled, and ThreeDsReleaseLight frees it with its exclusions and
 * spotlight part.
 */
#include "scene/formats/3ds/tds_light_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {

// Used for red, green and blue alike; a light chunk without a colour child keeps this grey in the
// record.
constexpr float kDefaultLightLevel = 0.708852f;

// Tells the two kinds apart by the presence of DL_SPOTLIGHT alone. An object that is no light at
// all also gives false, so a caller must make sure elsewhere that it holds an N_DIRECT_LIGHT.
bool IsSpotLightObject(ThreeDsChunk* object)
{
    ThreeDsChunk* spot = nullptr;
    ThreeDsFindChunk(object, DL_SPOTLIGHT, &spot);
    return spot != nullptr;
}

// The n-th light of one kind (spotlights or omni lights) in list order.
ThreeDsChunk* LightObjectAt(ThreeDsDatabase* database, bool spot, uint32_t n)
{
    // i runs over lights of both kinds, while n counts down on lights of the wanted kind. With
    // omni, spot, spot and a request for spotlight 1: i = 0 is passed over, i = 1 lowers n from 1
    // to 0, and i = 2 is returned.
    for (uint32_t i = 0;; ++i) {
        ThreeDsChunk* object = ThreeDsNamedObjectOfKind(database, N_DIRECT_LIGHT, i);
        if (!object)
            return nullptr;
        // The kind test must stay on the left: n-- is then evaluated for matching lights alone,
        // and the others do not use up the index.
        if (IsSpotLightObject(object) == spot && n-- == 0)
            return object;
    }
}

// Asks for index 0, 1, 2 and so on until none is found; three matching lights end with a null at
// index 3, so the count is 3. Each request walks from the first light again.
uint32_t LightCount(ThreeDsDatabase* database, bool spot)
{
    uint32_t count = 0;
    while (LightObjectAt(database, spot, count))
        ++count;
    return count;
}

void LightNames(ThreeDsDatabase* database, bool spot, ThreeDsNameList** out)
{
    if (!database || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsNameListCreate(out, 0);
    for (uint32_t i = 0; ThreeDsChunk* object = LightObjectAt(database, spot, i); ++i) {
        auto* name = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(object));
        // A light without a name still gets an entry, an empty one, so the number of additions
        // equals the number of lights.
        ThreeDsNameListAdd(out, name && name->text ? name->text : "");
    }
}

// Frees the bitmap name before the struct that holds its pointer. The pointer is cleared at the
// end, so the record can be given a new part or be released afterwards.
void FreeSpotPart(ThreeDsLight* light)
{
    if (light->spot)
        ZevFree(light->spot->projectorBitmap);
    ZevFree(light->spot);
    light->spot = nullptr;
}

// Searches the list that starts at the parent's first child. Null means either no such chunk or a
// chunk without data. The cast is unchecked, so Data must be the struct that belongs to the id.
template <typename Data>
Data* ChildData(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindSibling(parent->child, id, &chunk);
    return chunk ? static_cast<Data*>(ThreeDsGetChunkData(chunk)) : nullptr;
}

bool HasChild(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindSibling(parent->child, id, &chunk);
    return chunk != nullptr;
}

// Adds a chunk without filling any data: its presence is the value, which HasChild turns back into
// a flag on reading.
void InsertMarker(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, id);
    ThreeDsInsertChild(parent, chunk);
}

// Expects a spot part already holding the defaults of ThreeDsInitSpotLight: numbers whose chunk is
// missing are left as they are, while the plain presence flags are set to 0 or 1 either way.
void ReadSpotPart(ThreeDsChunk* spotChunk, ThreeDsSpotLight* spot)
{
    if (auto* data = static_cast<ThreeDsSpotlightData*>(ThreeDsGetChunkData(spotChunk))) {
        spot->target = data->target;
        spot->hotspot = data->hotspot;
        spot->falloff = data->falloff;
    }
    if (auto* roll = ChildData<ThreeDsFloatData>(spotChunk, DL_SPOT_ROLL))
        spot->roll = roll->value;
    if (auto* aspect = ChildData<ThreeDsFloatData>(spotChunk, DL_SPOT_ASPECT))
        spot->aspect = aspect->value;
    if (auto* bias = ChildData<ThreeDsFloatData>(spotChunk, DL_RAY_BIAS))
        spot->rayBias = bias->value;
    // Either marker counts, so a light written with localShadow set and shadowed clear reads back
    // with both set.
    spot->shadowed = HasChild(spotChunk, DL_SHADOWED) || HasChild(spotChunk, DL_LOCAL_SHADOW);
    spot->rayTracedShadows = HasChild(spotChunk, DL_RAYSHAD);
    // The local shadow settings hang on the chunk that carries the numbers; the DL_LOCAL_SHADOW
    // marker by itself does not set localShadow.
    if (auto* shadow = ChildData<ThreeDsLocalShadowData>(spotChunk, DL_LOCAL_SHADOW2)) {
        spot->localShadow = 1;
        spot->localShadowBias = shadow->bias;
        spot->localShadowFilter = shadow->filter;
        spot->localShadowMapSize = shadow->mapSize;
    }
    spot->rectangular = HasChild(spotChunk, DL_SPOT_RECTANGULAR);
    spot->coneShown = HasChild(spotChunk, DL_SEE_CONE);
    spot->overshoot = HasChild(spotChunk, DL_SPOT_OVERSHOOT);
    if (auto* projector = ChildData<ThreeDsTextData>(spotChunk, DL_SPOT_PROJECTOR)) {
        spot->projector = 1;
        spot->projectorBitmap = projector->text;
        // The string has moved to the record, which frees it in FreeSpotPart. Clearing the chunk's
        // pointer keeps one owner; otherwise the same memory could be freed twice.
        projector->text = nullptr;
    }
}

// Builds the DL_SPOTLIGHT chunk under the light chunk. Flags are compared with 1, the value
// ReadSpotPart stores, so a flag holding some other non-zero value writes no marker.
void WriteSpotPart(ThreeDsChunk* lightChunk, const ThreeDsSpotLight* spot)
{
    ThreeDsChunk* spotChunk = nullptr;
    auto* data = static_cast<ThreeDsSpotlightData*>(ThreeDsNewChunkWithData(&spotChunk, DL_SPOTLIGHT));
    data->target = spot->target;
    data->hotspot = spot->hotspot;
    data->falloff = spot->falloff;
    ThreeDsInsertChild(lightChunk, spotChunk);
    ThreeDsAddFloatChunk(spotChunk, DL_SPOT_ROLL, &spot->roll);
    // 1.0 is the default set by ThreeDsInitSpotLight, so leaving the chunk out reads back as the
    // same aspect.
    if (spot->aspect != 1.0f)
        ThreeDsAddFloatChunk(spotChunk, DL_SPOT_ASPECT, &spot->aspect);
    if (spot->shadowed == 1)
        InsertMarker(spotChunk, DL_SHADOWED);
    if (spot->rayTracedShadows == 1)
        InsertMarker(spotChunk, DL_RAYSHAD);
    ThreeDsAddFloatChunk(spotChunk, DL_RAY_BIAS, &spot->rayBias);
    // Writes two chunks: the marker, and the one with bias, filter and map size from which
    // ReadSpotPart sets localShadow again.
    if (spot->localShadow == 1) {
        InsertMarker(spotChunk, DL_LOCAL_SHADOW);
        ThreeDsChunk* shadowChunk = nullptr;
        auto* shadow = static_cast<ThreeDsLocalShadowData*>(ThreeDsNewChunkWithData(&shadowChunk, DL_LOCAL_SHADOW2));
        shadow->bias = spot->localShadowBias;
        shadow->filter = spot->localShadowFilter;
        shadow->mapSize = spot->localShadowMapSize;
        ThreeDsInsertChild(spotChunk, shadowChunk);
    }
    if (spot->rectangular == 1)
        InsertMarker(spotChunk, DL_SPOT_RECTANGULAR);
    if (spot->coneShown == 1)
        InsertMarker(spotChunk, DL_SEE_CONE);
    if (spot->overshoot == 1)
        InsertMarker(spotChunk, DL_SPOT_OVERSHOOT);
    // The chunk gets its own copy of the name, so the record keeps its string. A null name is
    // written as an empty one, which still reads back with projector set.
    if (spot->projector == 1) {
        ThreeDsChunk* projector = nullptr;
        static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&projector, DL_SPOT_PROJECTOR))->text =
            ThreeDsStrDup(spot->projectorBitmap ? spot->projectorBitmap : "");
        ThreeDsInsertChild(spotChunk, projector);
    }
}

// An index past the last light of the kind pushes no error here and leaves *ref as it was, so a
// caller who passed a null record can test it for null afterwards.
void GetLightByIndex(ThreeDsDatabase* database, bool spot, uint32_t n, ThreeDsLight** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (ThreeDsCheckDatabase(database, false))
        if (ThreeDsChunk* object = LightObjectAt(database, spot, n))
            ThreeDsReadLight(object, ref);
}

// Reads the named object of that name when it is a light of the kind (the
// omni kind takes any object without a spotlight).
void GetLightByName(ThreeDsDatabase* database, bool spot, const char* name, ThreeDsLight** ref)
{
    if (!name || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, name, &object);
    // The kind test comes before the record is touched. An object of another type, such as a mesh,
    // passes as omni here and is then turned down by ThreeDsReadLight with ERR_WRONG_OBJECT.
    if (object && IsSpotLightObject(object) == spot)
        ThreeDsReadLight(object, ref);
}

}  // namespace

// The id must be one whose data is ThreeDsFloatData, since the cast is unchecked. The value is
// copied, so the pointer may refer to a field of a short-lived record.
void ThreeDsAddFloatChunk(ThreeDsChunk* parent, uint32_t id, const float* value)
{
    if (!parent || !value) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* chunk = nullptr;
    static_cast<ThreeDsFloatData*>(ThreeDsNewChunkWithData(&chunk, id))->value = *value;
    ThreeDsInsertChild(parent, chunk);
}

void ThreeDsInitOmniLight(ThreeDsLight** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Zeroed memory matters: the exclusions pointer is handed to ThreeDsNameListFree below, and
    // the spot pointer, which is not set here, must be null in a new record.
    if (!*ref)
        *ref = static_cast<ThreeDsLight*>(ZevCalloc(1, sizeof(ThreeDsLight)));
    ThreeDsLight& light = **ref;
    // ThreeDsReadLight appends the object's name with strncat, so the buffer has to start out
    // empty.
    light.name[0] = '\0';
    light.position = {0.0f, 0.0f, 0.0f};
    light.color = {kDefaultLightLevel, kDefaultLightLevel, kDefaultLightLevel};
    light.multiplier = 1.0f;
    light.off = 0;
    light.attenuate = 0;
    light.innerRange = 10.0f;
    light.outerRange = 100.0f;
    // The old list goes before a new one is made, which lets one record serve for many reads
    // without piling up exclusions or losing memory.
    ThreeDsNameListFree(&light.exclusions);
    ThreeDsNameListCreate(&light.exclusions, 0);
}

void ThreeDsInitSpotLight(ThreeDsLight** ref)
{
    ThreeDsInitOmniLight(ref);
    // A null ref has already been reported by the call above, so no second error is pushed.
    if (!ref || !*ref)
        return;
    FreeSpotPart(*ref);
    // Zeroed allocation supplies the fields not set below: roll 0, the flags off and no projector
    // bitmap.
    auto* spot = static_cast<ThreeDsSpotLight*>(ZevCalloc(1, sizeof(ThreeDsSpotLight)));
    spot->target = {1.0f, 1.0f, 1.0f};
    spot->hotspot = 44.0f;
    spot->falloff = 45.0f;
    spot->aspect = 1.0f;
    spot->localShadowBias = 1.0f;
    spot->localShadowFilter = 3.0f;
    spot->localShadowMapSize = 512;
    spot->rayBias = 1.0f;
    (*ref)->spot = spot;
}

// Frees what the record owns before the record itself, then clears the caller's pointer. A pointer
// that is already null is accepted without an error.
void ThreeDsReleaseLight(ThreeDsLight** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!*ref)
        return;
    ThreeDsNameListFree(&(*ref)->exclusions);
    FreeSpotPart(*ref);
    ZevFree(*ref);
    *ref = nullptr;
}

// A null database counts as having no lights and pushes no error, unlike the name lists, which
// report ERR_INVALID_ARG.
uint32_t ThreeDsOmniLightCount(ThreeDsDatabase* database) { return database ? LightCount(database, false) : 0; }

uint32_t ThreeDsSpotLightCount(ThreeDsDatabase* database) { return database ? LightCount(database, true) : 0; }

void ThreeDsOmniLightNames(ThreeDsDatabase* database, ThreeDsNameList** out) { LightNames(database, false, out); }

void ThreeDsSpotLightNames(ThreeDsDatabase* database, ThreeDsNameList** out) { LightNames(database, true, out); }

// Resets the record, then overlays it from a copy obtained with ThreeDsBeginRecordRead; once there
// is a copy, control runs through to ThreeDsEndRecordRead. A pending error ends the child loop
// early and skips the spotlight part, leaving the record partly filled.
void ThreeDsReadLight(ThreeDsChunk* namedObject, ThreeDsLight** ref)
{
    if (!namedObject || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Checked before the record is reset, so an object that is no light leaves *ref untouched.
    if (!HasChild(namedObject, N_DIRECT_LIGHT)) {
        ThreeDsPushError(ERR_WRONG_OBJECT);
        return;
    }
    ThreeDsChunk* copy = ThreeDsBeginRecordRead(namedObject);
    if (!copy)
        return;
    ThreeDsChunk* lightChunk = nullptr;
    ThreeDsFindSibling(copy->child, N_DIRECT_LIGHT, &lightChunk);
    ThreeDsChunk* spotChunk = nullptr;
    ThreeDsFindSibling(lightChunk->child, DL_SPOTLIGHT, &spotChunk);
    // The kind must be known first, because either initialiser overwrites the values already read,
    // and ReadSpotPart needs the part made by ThreeDsInitSpotLight.
    if (spotChunk)
        ThreeDsInitSpotLight(ref);
    else
        ThreeDsInitOmniLight(ref);
    ThreeDsLight& light = **ref;
    auto* name = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(copy));
    // The field holds 11 bytes, so at most 10 characters and the terminator are stored:
    // "SpotLight_12" becomes "SpotLight_".
    if (name && name->text)
        strncat(light.name, name->text, sizeof(light.name) - 1);
    if (auto* position = static_cast<ThreeDsPointData*>(ThreeDsGetChunkData(lightChunk)))
        light.position = position->point;
    // Children are taken in list order, so when a colour or range occurs twice the later one wins.
    for (ThreeDsChunk* chunk = lightChunk->child; chunk && !ThreeDsErrorsPending(); chunk = chunk->next) {
        switch (chunk->id) {
        case COLOR_F:
            if (auto* color = static_cast<ThreeDsColorFloatData*>(ThreeDsGetChunkData(chunk)))
                light.color = {color->red, color->green, color->blue};
            break;
        // Bytes 0..255 are scaled to 0..1; 51 becomes 0.2.
        case COLOR_24:
            if (auto* color = static_cast<ThreeDsColor24Data*>(ThreeDsGetChunkData(chunk)))
                light.color = {color->red / 255.0f, color->green / 255.0f, color->blue / 255.0f};
            break;
        case DL_OFF: light.off = 1; break;
        case DL_ATTENUATE: light.attenuate = 1; break;
        case DL_INNER_RANGE:
        case DL_OUTER_RANGE:
        case DL_MULTIPLIER:
            if (auto* value = static_cast<ThreeDsFloatData*>(ThreeDsGetChunkData(chunk)))
                (chunk->id == DL_INNER_RANGE ? light.innerRange
                 : chunk->id == DL_OUTER_RANGE ? light.outerRange
                                               : light.multiplier) = value->value;
            break;
        case DL_EXCLUDE:
            if (auto* excluded = static_cast<ThreeDsTextData*>(ThreeDsGetChunkData(chunk)))
                ThreeDsNameListAdd(&light.exclusions, excluded->text ? excluded->text : "");
            break;
        default: break;
        }
    }
    if (spotChunk && !ThreeDsErrorsPending())
        ReadSpotPart(spotChunk, light.spot);
    ThreeDsEndRecordRead(namedObject, &copy);
}

void ThreeDsGetOmniLightByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsLight** ref)
{
    GetLightByIndex(database, false, n, ref);
}

void ThreeDsGetSpotLightByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsLight** ref)
{
    GetLightByIndex(database, true, n, ref);
}

void ThreeDsGetOmniLightByName(ThreeDsDatabase* database, const char* name, ThreeDsLight** ref)
{
    GetLightByName(database, false, name, ref);
}

void ThreeDsGetSpotLightByName(ThreeDsDatabase* database, const char* name, ThreeDsLight** ref)
{
    GetLightByName(database, true, name, ref);
}

// Builds the light chunk anew under the object that ThreeDsRenewNamedObject returns for the name,
// so it depends on the record alone apart from the extra data put back at the end.
void ThreeDsWriteLight(ThreeDsDatabase* database, const ThreeDsLight* light)
{
    if (!light) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* extraData = nullptr;
    ThreeDsChunk* object = ThreeDsRenewNamedObject(database, light->name, &extraData);
    if (!object)
        return;
    ThreeDsChunk* lightChunk = nullptr;
    static_cast<ThreeDsPointData*>(ThreeDsNewChunkWithData(&lightChunk, N_DIRECT_LIGHT))->point = light->position;
    ThreeDsInsertChild(object, lightChunk);
    // Colour goes out as floats, which avoids the rounding that bytes in a COLOR_24 would bring.
    ThreeDsAppendColorChunk(lightChunk, COLOR_F, light->color);
    ThreeDsAddFloatChunk(lightChunk, DL_OUTER_RANGE, &light->outerRange);
    ThreeDsAddFloatChunk(lightChunk, DL_INNER_RANGE, &light->innerRange);
    ThreeDsAddFloatChunk(lightChunk, DL_MULTIPLIER, &light->multiplier);
    if (light->off == 1)
        InsertMarker(lightChunk, DL_OFF);
    if (light->attenuate == 1)
        InsertMarker(lightChunk, DL_ATTENUATE);
    // A record without an exclusion list is valid and writes no DL_EXCLUDE; otherwise each name
    // becomes a chunk of its own holding a copy of the string.
    for (uint32_t i = 0; light->exclusions && i < light->exclusions->count; ++i) {
        ThreeDsChunk* exclude = nullptr;
        static_cast<ThreeDsTextData*>(ThreeDsNewChunkWithData(&exclude, DL_EXCLUDE))->text =
            ThreeDsStrDup(light->exclusions->names[i] ? light->exclusions->names[i] : "");
        ThreeDsInsertChild(lightChunk, exclude);
    }
    if (light->spot)
        WriteSpotPart(lightChunk, light->spot);
    // What ThreeDsRenewNamedObject handed back goes under the new light chunk, after the chunks
    // made from the record.
    if (extraData)
        ThreeDsInsertChild(lightChunk, extraData);
}

void ThreeDsPutOmniLight(ThreeDsDatabase* database, const ThreeDsLight* light) { ThreeDsWriteLight(database, light); }

void ThreeDsPutSpotLight(ThreeDsDatabase* database, const ThreeDsLight* light) { ThreeDsWriteLight(database, light); }

// The name alone is passed on, so this and the spotlight version do the same thing.
void ThreeDsCopyOmniLightByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyObjectByName(destination, source, name);
}

void ThreeDsCopySpotLightByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyObjectByName(destination, source, name);
}

// Counts spotlights, so n here is not the n of ThreeDsCopyLightByIndex: with an omni light
// followed by a spotlight, the spotlight is 0 here and 1 there.
void ThreeDsCopySpotLightByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n)
{
    ThreeDsCopyObjectByIndex(destination, source, DL_SPOTLIGHT, n);
}

void ThreeDsCopyLightByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n)
{
    ThreeDsCopyObjectByIndex(destination, source, N_DIRECT_LIGHT, n);
}

void ThreeDsDeleteOmniLightByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteObjectByName(database, name);
}

void ThreeDsDeleteSpotLightByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteObjectByName(database, name);
}

// Uses spotlight numbering, as ThreeDsSpotLightCount does, whereas ThreeDsDeleteLightByIndex
// numbers both kinds together.
void ThreeDsDeleteSpotLightByIndex(ThreeDsDatabase* database, uint32_t n)
{
    ThreeDsDeleteObjectByIndex(database, DL_SPOTLIGHT, n);
}

void ThreeDsDeleteLightByIndex(ThreeDsDatabase* database, uint32_t n)
{
    ThreeDsDeleteObjectByIndex(database, N_DIRECT_LIGHT, n);
}
