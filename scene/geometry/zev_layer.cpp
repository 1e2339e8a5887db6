/*
 * Keeps one layer's tables of element pointers and does the work that spans them: creating,
 * copying, trimming, measuring, clearing and streaming. A type number picks the slot: fixed types
 * index by type minus one, channels by their distance from the first channel, with separate UV and
 * texture tables. New elements are created for the layer's owner. The fixed UV slot repeats the
 * diffuse channel's pointer, so SetUVs, Clear and assignment treat it apart from the other fixed
 * slots.
 */
#include "scene/geometry/zev_layer.h"

#include "scene/geometry/zev_content_stream.h"
#include "scene/geometry/zev_layer_container.h"

namespace {

using LE = ZevLayerElement;

// Channel 14 gives slot 0 and channel 30 gives slot 16. The range is not tested here, so the
// caller must already know that the number is a channel.
int ChannelSlot(int channel) { return channel - LE::kFirstChannel; }

// Creates a Kind under the source's name, then assigns the source over it. The cast is unchecked:
// Kind must be the source's real class, which the slot it came from decides. Null when creation
// fails.
template <typename Kind>
Kind* CopyOf(ZevLayerContainer* owner, const ZevLayerElement& source)
{
    Kind* copy = Kind::Create(owner, source.GetName().Buffer());
    if (copy)
        *copy = static_cast<const Kind&>(source);
    return copy;
}

} // namespace

ZevLayer::ZevLayer(ZevLayerContainer* owner) : mOwner(owner) {}

ZevLayerElementUV* ZevLayer::GetUVs(int channel) { return LE::IsChannel(channel) ? mUVs[ChannelSlot(channel)] : nullptr; }

const ZevLayerElementUV* ZevLayer::GetUVs(int channel) const
{
    return LE::IsChannel(channel) ? mUVs[ChannelSlot(channel)] : nullptr;
}

void ZevLayer::SetUVs(ZevLayerElementUV* element, int channel)
{
    if (!LE::IsChannel(channel))
        return;
    mUVs[ChannelSlot(channel)] = element;
    // The mirror follows each change made here, null included: emptying channel 14 empties slot 6
    // as well.
    if (channel == LE::TextureDiffuse)
        mFixed[LE::UV - 1] = element;
}

ZevLayerElementTexture* ZevLayer::GetTextures(int channel)
{
    return LE::IsChannel(channel) ? mTextures[ChannelSlot(channel)] : nullptr;
}

const ZevLayerElementTexture* ZevLayer::GetTextures(int channel) const
{
    return LE::IsChannel(channel) ? mTextures[ChannelSlot(channel)] : nullptr;
}

void ZevLayer::SetTextures(int channel, ZevLayerElementTexture* element)
{
    if (!LE::IsChannel(channel))
        return;
    ZevLayerElementTexture*& slot = mTextures[ChannelSlot(channel)];
    // Storing the same element again changes neither its count nor its data type.
    if (slot == element)
        return;
    // The slot's reference goes with it; the owner still frees the element.
    if (slot)
        slot->DropReference();
    slot = element;
    if (element) {
        element->AddReference();
        // The data type belongs to the element, not to the slot, so an element set on two channels
        // carries the type of the later one.
        element->SetDataType(LE::TextureChannelDataType(channel));
    }
}

int ZevLayer::GetUVSetCount() const
{
    int count = 0;
    for (const ZevLayerElementUV* uv : mUVs)
        count += uv != nullptr;
    return count;
}

ZevArray<int> ZevLayer::GetUVSetChannels() const
{
    // Filled in ascending channel order, the same order as GetUVSets, so entry i of both lists
    // refers to the same set. UVs on channels 14 and 16 give {14, 16}.
    ZevArray<int> channels;
    for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
        if (mUVs[ChannelSlot(channel)])
            channels.Add(channel);
    }
    return channels;
}

ZevArray<const ZevLayerElementUV*> ZevLayer::GetUVSets() const
{
    ZevArray<const ZevLayerElementUV*> sets;
    for (const ZevLayerElementUV* uv : mUVs) {
        if (uv)
            sets.Add(uv);
    }
    return sets;
}

ZevLayerElement* ZevLayer::GetLayerElementOfType(int type, bool isUV)
{
    // The static_cast selects the const overload; without it this call would recurse into itself.
    return const_cast<ZevLayerElement*>(static_cast<const ZevLayer*>(this)->GetLayerElementOfType(type, isUV));
}

const ZevLayerElement* ZevLayer::GetLayerElementOfType(int type, bool isUV) const
{
    // A fixed type ignores isUV; the flag only chooses between the two tables of a channel.
    if (LE::IsFixedType(type))
        return mFixed[type - 1];
    if (LE::IsChannel(type))
        return isUV ? static_cast<const ZevLayerElement*>(mUVs[ChannelSlot(type)]) : mTextures[ChannelSlot(type)];
    return nullptr;
}

// The element must have the class its slot implies, because the casts here and in the typed
// getters are unchecked. A type that is neither fixed nor a channel is ignored.
void ZevLayer::SetLayerElementOfType(ZevLayerElement* element, int type, bool isUV)
{
    if (LE::IsFixedType(type)) {
        mFixed[type - 1] = element;
    } else if (LE::IsChannel(type)) {
        if (isUV)
            mUVs[ChannelSlot(type)] = static_cast<ZevLayerElementUV*>(element);
        else
            mTextures[ChannelSlot(type)] = static_cast<ZevLayerElementTexture*>(element);
    }
}

ZevLayerElement* ZevLayer::CreateLayerElementOfType(int type, bool isUV)
{
    // The slot is overwritten without a look at what it held, so a caller that wants to keep an
    // element asks GetLayerElementOfType first, as ContentReadFrom does. A failed creation leaves
    // null in the slot.
    ZevLayerElement* element = nullptr;
    switch (type) {
    case LE::Normal:
        element = ZevLayerElementNormal::Create(mOwner, "");
        break;
    case LE::Binormal:
        element = ZevLayerElementBinormal::Create(mOwner, "");
        break;
    case LE::Tangent:
        element = ZevLayerElementTangent::Create(mOwner, "");
        break;
    case LE::Material:
        element = ZevLayerElementMaterial::Create(mOwner, "");
        break;
    case LE::PolygonGroup:
        element = ZevLayerElementPolygonGroup::Create(mOwner, "");
        break;
    case LE::UV: {
        ZevLayerElementUV* uv = ZevLayerElementUV::Create(mOwner, "");
        // SetUVs puts the one element in both channel 14 and slot 6; returning here skips the
        // plain store at the end.
        SetUVs(uv, LE::TextureDiffuse);
        return uv;
    }
    case LE::VertexColor:
        element = ZevLayerElementVertexColor::Create(mOwner, "");
        break;
    case LE::Smoothing:
        element = ZevLayerElementSmoothing::Create(mOwner, "");
        break;
    // Both crease types share one class, and only the slot tells them apart.
    case LE::VertexCrease:
    case LE::EdgeCrease:
        element = ZevLayerElementCrease::Create(mOwner, "");
        break;
    case LE::Hole:
        element = ZevLayerElementHole::Create(mOwner, "");
        break;
    case LE::UserData:
        // User data needs an id and columns.
        return mFixed[LE::UserData - 1];
    case LE::Visibility:
        element = ZevLayerElementVisibility::Create(mOwner, "");
        break;
    default:
        if (!LE::IsChannel(type))
            return nullptr;
        if (isUV) {
            ZevLayerElementUV* uv = ZevLayerElementUV::Create(mOwner, "");
            SetUVs(uv, type);
            return uv;
        }
        element = ZevLayerElementTexture::Create(mOwner, "");
        mTextures[ChannelSlot(type)] = static_cast<ZevLayerElementTexture*>(element);
        return element;
    }
    // Only fixed types get here; UV, user data and the channels have returned above.
    mFixed[type - 1] = element;
    return element;
}

void ZevLayer::ReleaseHeld(ZevLayerElement* element)
{
    element->Clear();
    // An element without owner may still be listed by this layer's
    // container (direct materials are).
    ZevLayerContainer* owner = element->GetOwner() ? element->GetOwner() : mOwner;
    // The listing has to go before Destroy, or the container would keep a pointer to a destroyed
    // element and release it again in ClearLayers.
    if (owner)
        owner->UnregisterLayerElement(element);
    if (element->DropReference())
        element->Destroy();
}

void ZevLayer::TrimArrays()
{
    // An element in several slots is trimmed again at no cost.
    auto trim = [](ZevLayerElement* element) {
        if (!element)
            return;
        if (ZevLayerElementArray* direct = element->DirectArrayOrNull())
            direct->Trim();
        if (ZevLayerElementArray* index = element->IndexArrayOrNull())
            index->Trim();
    };
    for (ZevLayerElement* element : mFixed)
        trim(element);
    for (int slot = 0; slot < LE::kChannelCount; ++slot) {
        trim(mUVs[slot]);
        trim(mTextures[slot]);
    }
}

void ZevLayer::Clear()
{
    // One element may sit in several slots; it is released once.
    ZevArray<ZevLayerElement*> held;
    auto collect = [&held](ZevLayerElement* element) {
        if (!element)
            return;
        // A linear search is enough: 12 fixed slots and 17 channels with two slots each give at
        // most 46 entries.
        for (ZevLayerElement* known : held) {
            if (known == element)
                return;
        }
        held.Add(element);
    };
    for (int type = LE::Normal; type <= LE::kLastFixedType; ++type) {
        // Slot 6 is left out because its element is reached through the diffuse channel's UV slot.
        if (type != LE::UV)
            collect(mFixed[type - 1]);
    }
    for (int slot = 0; slot < LE::kChannelCount; ++slot) {
        collect(mUVs[slot]);
        collect(mTextures[slot]);
    }
    // Until the loops below reset them, the slots may point at destroyed elements, so nothing may
    // read the layer in between.
    for (ZevLayerElement* element : held)
        ReleaseHeld(element);
    for (auto& slot : mFixed)
        slot = nullptr;
    for (int slot = 0; slot < LE::kChannelCount; ++slot) {
        mUVs[slot] = nullptr;
        mTextures[slot] = nullptr;
    }
}

ZevLayerElement* ZevLayer::CopyFixed(int type, const ZevLayerElement& source)
{
    switch (type) {
    case LE::Normal:
        return CopyOf<ZevLayerElementNormal>(mOwner, source);
    case LE::Binormal:
        return CopyOf<ZevLayerElementBinormal>(mOwner, source);
    case LE::Tangent:
        return CopyOf<ZevLayerElementTangent>(mOwner, source);
    case LE::Material:
        return CopyOf<ZevLayerElementMaterial>(mOwner, source);
    case LE::PolygonGroup:
        return CopyOf<ZevLayerElementPolygonGroup>(mOwner, source);
    case LE::VertexColor:
        return CopyOf<ZevLayerElementVertexColor>(mOwner, source);
    case LE::Smoothing:
        return CopyOf<ZevLayerElementSmoothing>(mOwner, source);
    case LE::VertexCrease:
    case LE::EdgeCrease:
        return CopyOf<ZevLayerElementCrease>(mOwner, source);
    case LE::Hole:
        return CopyOf<ZevLayerElementHole>(mOwner, source);
    case LE::UserData: {
        // Create takes the source itself, because user data cannot start without its id and
        // columns; the name is set separately.
        ZevLayerElementUserData* copy =
            ZevLayerElementUserData::Create(mOwner, static_cast<const ZevLayerElementUserData*>(&source));
        if (copy)
            copy->SetName(source.GetName().Buffer());
        return copy;
    }
    case LE::Visibility:
        return CopyOf<ZevLayerElementVisibility>(mOwner, source);
    // UV would land here, but assignment skips that type and restores slot 6 from the channel.
    default:
        return nullptr;
    }
}

ZevLayer& ZevLayer::operator=(const ZevLayer& other)
{
    // Self-assignment must stop here, since Clear would empty the very slots that are to be
    // copied.
    if (&other == this)
        return *this;
    Clear();
    // Copying goes slot by slot, so one element held in two slots of the other layer becomes two
    // separate copies here.
    for (int type = LE::Normal; type <= LE::kLastFixedType; ++type) {
        if (type != LE::UV && other.mFixed[type - 1])
            mFixed[type - 1] = CopyFixed(type, *other.mFixed[type - 1]);
    }
    for (int slot = 0; slot < LE::kChannelCount; ++slot) {
        if (other.mTextures[slot])
            mTextures[slot] = CopyOf<ZevLayerElementTexture>(mOwner, *other.mTextures[slot]);
        if (other.mUVs[slot])
            mUVs[slot] = CopyOf<ZevLayerElementUV>(mOwner, *other.mUVs[slot]);
    }
    // Done last, when the channel's copy exists: slot 6 gets the same pointer, not a second copy.
    mFixed[LE::UV - 1] = mUVs[ChannelSlot(LE::TextureDiffuse)];
    return *this;
}

int ZevLayer::MemorySize() const
{
    int size = static_cast<int>(sizeof(ZevLayer));
    for (const ZevLayerElement* element : mFixed)
        size += element ? element->MemorySize() : 0;
    for (int slot = 0; slot < LE::kChannelCount; ++slot) {
        size += mUVs[slot] ? mUVs[slot]->MemorySize() : 0;
        size += mTextures[slot] ? mTextures[slot]->MemorySize() : 0;
    }
    return size;
}

namespace {

// One record is the type, a presence byte and, if present, the element's content. An empty slot
// still writes its type and a 0, which keeps the number of records fixed.
bool WriteEntry(ZevStream& stream, int type, const ZevLayerElement* element)
{
    const unsigned char present = element ? 1 : 0;
    if (!ZevContentWriteInt32(stream, type) || !ZevContentWriteBytes(stream, &present, 1))
        return false;
    return !element || element->ContentWriteTo(stream);
}

} // namespace

bool ZevLayer::ContentWriteTo(ZevStream& stream) const
{
    // Writes 13 fixed records and two for each of 17 channels, 47 in all. The texture goes before
    // the UV set, and ContentReadFrom depends on that order because a record does not say which of
    // the two it is.
    for (int type = LE::Normal; type <= LE::kLastChannel; ++type) {
        if (LE::IsFixedType(type)) {
            if (!WriteEntry(stream, type, mFixed[type - 1]))
                return false;
        } else if (!WriteEntry(stream, type, mTextures[ChannelSlot(type)]) ||
                   !WriteEntry(stream, type, mUVs[ChannelSlot(type)])) {
            return false;
        }
    }
    return true;
}

bool ZevLayer::ContentReadFrom(ZevStream& stream)
{
    for (int type = LE::Normal; type <= LE::kLastChannel; ++type) {
        const int entries = LE::IsFixedType(type) ? 1 : 2;
        for (int entry = 0; entry < entries; ++entry) {
            const bool isUV = entry == 1;
            int32_t storedType = 0;
            unsigned char present = 0;
            if (!ZevContentReadInt32(stream, storedType) || !ZevContentReadBytes(stream, &present, 1))
                return false;
            // An absent entry does not empty the slot: an element already there stays as it was.
            if (storedType != type || present != 1)
                continue;
            // Diffuse UVs come twice, as type 6 and as the second entry of type 14. Reading type 6
            // into an empty layer creates one element in both places; the later entry finds it and
            // reads the content into it again.
            ZevLayerElement* element = GetLayerElementOfType(type, isUV);
            if (!element)
                element = CreateLayerElementOfType(type, isUV);
            // Present user data cannot be recreated from a stream.
            if (!element || !element->ContentReadFrom(stream))
                return false;
        }
    }
    return true;
}
