/*
 * Keeps a list of camera names as strings the switcher owns, beside one animatable index property;
 * copying replaces the whole list, and both Destruct and the destructor release it.
 */
#include "scene/model/zev_camera_switcher.h"

#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_owned_strings.h"

ZevCameraSwitcher::~ZevCameraSwitcher() { ZevReleaseOwnedStrings(mCameraNames); }

void ZevCameraSwitcher::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    CameraIndex = ZevInitClassProperty(*this, ZevBuiltInDataType::Integer, "Camera Index", forceSet, 1,
                                       ZevPropertyFlags::kAnimatable);
}

void ZevCameraSwitcher::Destruct(bool recursive)
{
    ClearCameraNames();
    ZevNodeAttribute::Destruct(recursive);
}

ZevObject& ZevCameraSwitcher::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    // Cleared only once the source is accepted, so a refused copy keeps its names, and before the
    // appending below, so that the source's names do not end up behind the old ones.
    ClearCameraNames();
    ZevNodeAttribute::Copy(other);
    const ZevCameraSwitcher& source = static_cast<const ZevCameraSwitcher&>(other);
    for (int i = 0; i < source.GetCameraNameCount(); ++i)
        AddCameraName(source.GetCameraName(i));
    return *this;
}

int ZevCameraSwitcher::AddCameraName(const char* name) { return ZevAppendOwnedString(mCameraNames, name); }

const char* ZevCameraSwitcher::GetCameraName(int index) const { return ZevOwnedStringAt(mCameraNames, index); }

void ZevCameraSwitcher::ClearCameraNames() { ZevReleaseOwnedStrings(mCameraNames); }
