#pragma once

// An edit between cameras: the animatable index of the camera in use and
// the list of camera names it switches between.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_node_attribute.h"

class ZevCameraSwitcher : public ZevRegisteredClass<ZevCameraSwitcher, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevCameraSwitcher() override;

    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    int GetAttributeType() const override { return eCameraSwitcher; }

    int GetDefaultCameraIndex() const { return CameraIndex.Get(); }
    void SetDefaultCameraIndex(int index) { CameraIndex.Set(index); }

    // The new name's index; -1 when it cannot be stored.
    int AddCameraName(const char* name);
    // Null out of range.
    const char* GetCameraName(int index) const;
    int GetCameraNameCount() const { return mCameraNames.GetCount(); }
    void ClearCameraNames();

    // "Camera Index", 1 by default.
    ZevTypedProperty<int> CameraIndex;

private:
    ZevArray<ZevString*> mCameraNames;
};
