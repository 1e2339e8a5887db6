#pragma once

// The seven default "producer" cameras of a scene, each on a node of its
// own outside the node tree, the scene's camera switcher and the name and
// viewing mode of the default camera. A plain record the scene owns.

#include "scene/core/zev_object_ref.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"

class ZevCamera;
class ZevCameraSwitcher;
class ZevManager;
class ZevScene;

class ZevGlobalCameraSettings {
public:
    ZevGlobalCameraSettings(ZevManager* manager, ZevScene* owner);
    ~ZevGlobalCameraSettings();
    ZevGlobalCameraSettings(const ZevGlobalCameraSettings&) = delete;
    // Name, mode and the cameras present on both sides; not the switcher.
    ZevGlobalCameraSettings& operator=(const ZevGlobalCameraSettings& other);

    void CreateProducerCameras();
    // The nodes holding the cameras and the switcher go with them.
    void DestroyProducerCameras();
    void RestoreDefaultSettings();

    // One of the producer names, "Camera Switcher", or a node of the
    // scene; status 3 for no name, 1 for a name not found.
    bool SetDefaultCamera(const char* name, ZevStatus* status = nullptr);
    const char* GetDefaultCamera() const { return mDefaultCamera.Buffer(); }
    void SetDefaultViewingMode(int mode) { mDefaultViewingMode = mode; }
    int GetDefaultViewingMode() const { return mDefaultViewingMode; }

    ZevCamera* GetCameraProducerPerspective() const { return mCameras[kPerspective]; }
    ZevCamera* GetCameraProducerFront() const { return mCameras[kFront]; }
    ZevCamera* GetCameraProducerBack() const { return mCameras[kBack]; }
    ZevCamera* GetCameraProducerLeft() const { return mCameras[kLeft]; }
    ZevCamera* GetCameraProducerRight() const { return mCameras[kRight]; }
    ZevCamera* GetCameraProducerTop() const { return mCameras[kTop]; }
    ZevCamera* GetCameraProducerBottom() const { return mCameras[kBottom]; }
    ZevCameraSwitcher* GetCameraSwitcher() const { return mSwitcher; }
    // Destroys the node of the previous switcher.
    void SetCameraSwitcher(ZevCameraSwitcher* switcher);
    bool IsProducerCamera(const ZevCamera* camera) const;
    // The producer camera of that name copies the given camera.
    bool CopyProducerCamera(const char* name, const ZevCamera* camera);
    // After a file is read: each producer camera's node whose translation
    // is not animated moves with its camera (its "Lcl Translation" handle
    // designates the camera's "Position"). Perspective, Back, Bottom,
    // Front, Left, Right, Top.
    void ShareProducerCameraPositions();

private:
    enum { kPerspective, kFront, kBack, kLeft, kRight, kTop, kBottom, kCameraCount };

    // The slot of a producer name; -1 for any other name.
    static int SlotOf(const char* name);

    ZevManager* mManager;
    ZevScene* mOwner;
    ZevString mDefaultCamera;
    int mDefaultViewingMode = 0;
    // Null once destroyed, however they go.
    ZevObjectRef<ZevCamera> mCameras[kCameraCount];
    ZevObjectRef<ZevCameraSwitcher> mSwitcher;
};
