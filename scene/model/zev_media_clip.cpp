// Media clips: file names, clip range and playback settings; audio stream
// facts and volume; video frames and the hand-over of its names to the
// texture, light or binding table that shows it.

#include "scene/model/zev_media_clip.h"

#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"

#include <cstring>

namespace {

using Type = ZevBuiltInDataType;
// Default colour of both media clips and audio layers.
const ZevDouble3 kGrey(0.8, 0.8, 0.8);

// The position is the stored value, so 2 means "DiskAsync". The counts 3 and 6 are written out
// where these two arrays are registered and must change with them.
const char* const kAccessModes[] = {"Disk", "Memory", "DiskAsync"};
const char* const kInterlaceModes[] = {"None", "Fields", "HalfEven", "HalfOdd", "FullEven", "FullOdd"};

// Returns the owner only when the connection ends at its root property and the class matches; a
// link to some other property of a texture gives null.
ZevObject* OwnerOfRoot(const ZevProperty* property, const ZevClassId& classId)
{
    if (!property || !property->IsRoot())
        return nullptr;
    ZevObject* owner = property->GetZevObject();
    return owner && owner->GetClassId().Is(classId) ? owner : nullptr;
}

} // namespace

// ---- media clip

void ZevMediaClip::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // These two are plain members rather than properties, so Construct, Copy and Reset each have
    // to handle them by hand.
    mOriginalFormat = true;
    mOriginalFilename = "";
}

void ZevMediaClip::ConstructProperties(bool force)
{
    // The base properties are set up before the clip adds its own; the derived clips keep the same
    // order.
    ZevObject::ConstructProperties(force);
    const ZevString empty;
    Path = ZevInitClassProperty(*this, Type::XRefUrl, "Path", force, empty);
    RelPath = ZevInitClassProperty(*this, Type::XRefUrl, "RelPath", force, empty);
    Color = ZevInitClassProperty(*this, Type::Color, "Color", force, kGrey);
    ClipIn = ZevInitClassProperty(*this, Type::Time, "ClipIn", force, ZevTime());
    ClipOut = ZevInitClassProperty(*this, Type::Time, "ClipOut", force, ZevTime());
    Offset = ZevInitClassProperty(*this, Type::Time, "Offset", force, ZevTime());
    PlaySpeed = ZevInitClassProperty(*this, Type::Number, "PlaySpeed", force, 0.0);
    FreeRunning = ZevInitClassProperty(*this, Type::Bool, "FreeRunning", force, false);
    Loop = ZevInitClassProperty(*this, Type::Bool, "Loop", force, false);
    Mute = ZevInitClassProperty(*this, Type::Bool, "Mute", force, false);
    AccessMode = ZevInitClassProperty(*this, Type::Enum, "AccessMode", force, 0);
    ZevAddEnumValues(AccessMode, kAccessModes, 3);
}

ZevStringList ZevMediaClip::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Clip");
    return flags;
}

ZevObject& ZevMediaClip::Copy(const ZevObject& other)
{
    // Tested before the base copy, so an incompatible source leaves the clip wholly unchanged.
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevMediaClip& source = static_cast<const ZevMediaClip&>(other);
    mOriginalFormat = source.mOriginalFormat;
    mOriginalFilename = source.mOriginalFilename;
    return *this;
}

// Restores the plain members only; the paths, clip range and playback properties keep their
// values.
void ZevMediaClip::Reset()
{
    mOriginalFormat = true;
    mOriginalFilename = "";
}

bool ZevMediaClip::SetName(ZevTypedProperty<ZevString>& property, const char* name)
{
    if (!name || !*name)
        return false;
    // An equal name skips the write but still returns true, so ZevVideo goes on to update its
    // texture even when its own path did not change.
    if (std::strcmp(property.Get().Buffer(), name) != 0)
        property.Set(ZevString(name));
    return true;
}

bool ZevMediaClip::SetFileName(const char* name) { return SetName(Path, name); }

bool ZevMediaClip::SetRelativeFileName(const char* name) { return SetName(RelPath, name); }

void ZevMediaClip::SetColor(const ZevColor& color) { Color.Set(ZevDouble3(color[0], color[1], color[2])); }

ZevColor ZevMediaClip::GetColor() const { return ZevColor(Color.Get(), 1.0); }

// ---- audio

void ZevAudio::ConstructProperties(bool force)
{
    ZevMediaClip::ConstructProperties(force);
    BitRate = ZevInitClassProperty(*this, Type::Integer, "BitRate", force, 0);
    SampleRate = ZevInitClassProperty(*this, Type::Integer, "SampleRate", force, 0);
    Channels = ZevInitClassProperty(*this, Type::UByte, "Channels", force, uint8_t(0));
    Duration = ZevInitClassProperty(*this, Type::Time, "Duration", force, ZevTime());
    // Runs at construction so that GetVolumeProperty has something to find before any Reset.
    CreateAnimFX();
}

// Not class properties: made per object, and again on every reset.
void ZevAudio::CreateAnimFX()
{
    AnimFX = ZevProperty::Create(this, ZevGetBuiltInDataType(Type::Compound), "AnimFX", "", true);
    // Nested under AnimFX, which is why GetVolumeProperty searches from there and not from the
    // object.
    ZevProperty volume = ZevProperty::Create(AnimFX, ZevGetBuiltInDataType(Type::Number), "Volume", "", true);
    if (volume.IsValid()) {
        // Set on the property itself, whereas the audio layer passes the same flag when it defines
        // its class property.
        volume.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
        volume.Set(0.0);
    }
}

void ZevAudio::Reset()
{
    BitRate.Set(0);
    SampleRate.Set(0);
    Channels.Set(uint8_t(0));
    Duration.Set(ZevTime());
    if (AnimFX.IsValid())
        AnimFX.DestroyRecursively();
    CreateAnimFX();
}

// Reset replaces the whole compound, so fetch the volume again afterwards instead of keeping an
// earlier result.
ZevProperty ZevAudio::GetVolumeProperty() const
{
    if (!AnimFX.IsValid())
        return ZevProperty();
    return AnimFX.Find("Volume", true);
}

// ---- video

void ZevVideo::Construct(const ZevObject* cloneSource)
{
    ZevMediaClip::Construct(cloneSource);
    mUseMipMap = false;
}

void ZevVideo::ConstructProperties(bool force)
{
    ZevMediaClip::ConstructProperties(force);
    ImageSequence = ZevInitClassProperty(*this, Type::Bool, "ImageSequence", force, false);
    ImageSequenceOffset = ZevInitClassProperty(*this, Type::Integer, "ImageSequenceOffset", force, 0);
    FrameRate = ZevInitClassProperty(*this, Type::Number, "FrameRate", force, 0.0);
    LastFrame = ZevInitClassProperty(*this, Type::Integer, "LastFrame", force, 0);
    Width = ZevInitClassProperty(*this, Type::Integer, "Width", force, 0);
    Height = ZevInitClassProperty(*this, Type::Integer, "Height", force, 0);
    StartFrame = ZevInitClassProperty(*this, Type::Integer, "StartFrame", force, 0);
    StopFrame = ZevInitClassProperty(*this, Type::Integer, "StopFrame", force, 0);
    InterlaceMode = ZevInitClassProperty(*this, Type::Enum, "InterlaceMode", force, 0);
    // The stored mode is the position in kInterlaceModes: 0 is "None" and 5 is "FullOdd".
    ZevAddEnumValues(InterlaceMode, kInterlaceModes, 6);
}

ZevObject& ZevVideo::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevMediaClip::Copy(other);
    // Copied here because the base copy knows nothing of this member; the cast relies on the check
    // above.
    mUseMipMap = static_cast<const ZevVideo&>(other).mUseMipMap;
    return *this;
}

void ZevVideo::Reset()
{
    ZevMediaClip::Reset();
    mUseMipMap = false;
}

bool ZevVideo::SetFileName(const char* name)
{
    // A null or empty name changes neither the video nor the texture, though the call still
    // returns true.
    if (ZevMediaClip::SetFileName(name)) {
        // Reaches only the first file texture connected. Further textures, lights and binding
        // tables get the path in ConnectNotify, when the connection is made.
        if (ZevFileTexture* texture = GetDstObject<ZevFileTexture>(0))
            texture->SetFileName(name);
    }
    return true;
}

bool ZevVideo::SetRelativeFileName(const char* name)
{
    if (ZevMediaClip::SetRelativeFileName(name)) {
        // Passes on the stored value, which by now equals the given name.
        if (ZevFileTexture* texture = GetDstObject<ZevFileTexture>(0))
            texture->SetRelativeFileName(RelPath.Get().Buffer());
    }
    return true;
}

bool ZevVideo::ConnectNotify(const ZevConnectEvent& event)
{
    // Reacts only when this video's own root has just been connected as the source. Disconnects
    // and links from its other properties go straight to the base class, so names handed over
    // earlier stay where they are.
    const bool connectedAsSource = event.direction == eZevConnectEventSrc && event.type == eZevConnected &&
        event.source && *event.source == GetRootProperty();
    if (connectedAsSource && event.destination) {
        // Read once, so each receiver below gets the same pair of names.
        const ZevString path = Path.Get();
        const ZevString relativePath = RelPath.Get();
        if (ZevObject* owner = OwnerOfRoot(event.destination, ZevFileTexture::ClassId)) {
            ZevFileTexture* texture = static_cast<ZevFileTexture*>(owner);
            texture->SetFileName(path.Buffer());
            texture->SetRelativeFileName(relativePath.Buffer());
            // The texture also records the video's name, besides the two paths.
            texture->SetMediaName(GetName());
        }
        // A light takes the absolute path alone, while textures and binding tables get both.
        if (ZevObject* owner = OwnerOfRoot(event.destination, ZevLight::ClassId))
            static_cast<ZevLight*>(owner)->FileName.Set(path);
        // A binding table is linked through its "DescAbsoluteURL" property and not its root, so
        // OwnerOfRoot would reject it and the owner is looked up directly.
        ZevObject* tableOwner = event.destination->IsValid() ? event.destination->GetZevObject() : nullptr;
        if (tableOwner && tableOwner->GetClassId().Is(ZevBindingTable::ClassId) &&
            std::strcmp(event.destination->GetNameAsCStr(), "DescAbsoluteURL") == 0) {
            ZevBindingTable* table = static_cast<ZevBindingTable*>(tableOwner);
            table->DescAbsoluteURL.Set(path);
            // Connecting to the absolute entry fills the relative one as well, which keeps the
            // pair in step.
            table->DescRelativeURL.Set(relativePath);
        }
    }
    // Runs for every event, handled above or not, and supplies the result.
    return ZevMediaClip::ConnectNotify(event);
}

// ---- audio layer

void ZevAudioLayer::ConstructProperties(bool force)
{
    ZevCollection::ConstructProperties(force);
    Mute = ZevInitClassProperty(*this, Type::Bool, "Mute", force, false);
    Solo = ZevInitClassProperty(*this, Type::Bool, "Solo", force, false);
    Lock = ZevInitClassProperty(*this, Type::Bool, "Lock", force, false);
    // Flagged animatable, so the volume can change over time; the other layer settings are not
    // given the flag here.
    Volume = ZevInitClassProperty(*this, Type::Number, "Volume", force, 0.0, ZevPropertyFlags::kAnimatable);
    Color = ZevInitClassProperty(*this, Type::Color, "Color", force, kGrey);
}

// Repeats the defaults from ConstructProperties by hand, so a default changed there must be
// changed here too. Clips already in the layer are not touched.
void ZevAudioLayer::Reset()
{
    Mute.Set(false);
    Solo.Set(false);
    Lock.Set(false);
    Volume.Set(0.0);
    Color.Set(kGrey);
}
