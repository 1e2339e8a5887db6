/*
 * Builds a scene's built-in cameras, each held by its own node, gives them default views, and
 * keeps the default camera's name and an optional switcher. The constructor creates the cameras
 * and the destructor destroys them along with the switcher. One slot number links the defaults
 * table to the camera array, and names are turned into slots through that table. A slot can stay
 * empty when creation fails, so code that uses a camera from the array tests for null.
 */
#include "scene/model/zev_global_camera_settings.h"

#include "scene/core/zev_manager.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

struct ProducerDefaults {
    const char* name;
    int projection;
    double position[3];
    double up[3];
};

// In slot order: perspective, front, back, left, right, top, bottom.
constexpr ProducerDefaults kProducers[] = {
    {"Producer Perspective", 0, {0.0, 75.0, 300.0}, {0.0, 1.0, 0.0}},
    {"Producer Front", 1, {0.0, 0.0, 10000.0}, {0.0, 1.0, 0.0}},
    {"Producer Back", 1, {0.0, 0.0, -10000.0}, {0.0, 1.0, 0.0}},
    {"Producer Left", 1, {-10000.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
    {"Producer Right", 1, {10000.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
    {"Producer Top", 1, {0.0, 10000.0, 0.0}, {0.0, 0.0, -1.0}},
    {"Producer Bottom", 1, {0.0, -10000.0, 0.0}, {0.0, 0.0, -1.0}},
};

// By the table's slots: perspective, top, bottom, front, back, right, left. Each slot appears
// once, so no camera is left out.
constexpr int kCopyOrder[] = {0, 5, 6, 1, 2, 4, 3};

// The holding node is what gets destroyed when there is one; an attribute without a node is
// destroyed itself.
void DestroyHoldingNode(ZevNodeAttribute* attribute)
{
    if (!attribute)
        return;
    if (ZevNode* node = attribute->GetNode(0))
        node->Destroy(false);
    else
        attribute->Destroy(false);
}

} // namespace

ZevGlobalCameraSettings::ZevGlobalCameraSettings(ZevManager* manager, ZevScene* owner)
    : mManager(manager), mOwner(owner)
{
    CreateProducerCameras();
}

ZevGlobalCameraSettings::~ZevGlobalCameraSettings() { DestroyProducerCameras(); }

// Filled slots are skipped, so a repeated call only fills gaps, but the defaults are then restored
// for the older cameras too.
void ZevGlobalCameraSettings::CreateProducerCameras()
{
    if (!mManager)
        return;
    for (int slot = 0; slot < kCameraCount; ++slot) {
        if (mCameras[slot])
            continue;
        ZevNode* node = ZevNode::Create(mManager, kProducers[slot].name);
        ZevCamera* camera = ZevCamera::Create(mManager, "");
        // Camera and node are needed as a pair: if one is missing, the other is destroyed and the
        // slot stays null.
        if (!node || !camera) {
            if (node)
                node->Destroy(false);
            if (camera)
                camera->Destroy(false);
            continue;
        }
        // The scene owns them: the manager's Clear must leave them alone.
        node->SetObjectFlags(ZevManager::kSystemObjectFlag, true);
        camera->SetObjectFlags(ZevManager::kSystemObjectFlag, true);
        node->SetNodeAttribute(camera);
        mCameras[slot] = camera;
    }
    RestoreDefaultSettings();
}

void ZevGlobalCameraSettings::DestroyProducerCameras()
{
    for (ZevObjectRef<ZevCamera>& camera : mCameras) {
        DestroyHoldingNode(camera);
        camera = nullptr;
    }
    DestroyHoldingNode(mSwitcher);
    mSwitcher = nullptr;
}

void ZevGlobalCameraSettings::RestoreDefaultSettings()
{
    mDefaultCamera = "Producer Perspective";
    mDefaultViewingMode = 0;
    for (int slot = 0; slot < kCameraCount; ++slot) {
        ZevCamera* camera = mCameras[slot];
        if (!camera)
            continue;
        const ProducerDefaults& defaults = kProducers[slot];
        const ZevDouble3 position(defaults.position[0], defaults.position[1], defaults.position[2]);
        // Reset comes first, so that the values set below are the ones that remain.
        camera->Reset();
        camera->FieldOfView.Set(40.0);
        camera->FocalLength.Set(camera->ComputeFocalLength(40.0));
        camera->NearPlane.Set(0.1);
        camera->FarPlane.Set(10000.0);
        camera->ProjectionType.Set(defaults.projection);
        camera->UpVector.Set(ZevDouble3(defaults.up[0], defaults.up[1], defaults.up[2]));
        camera->Position.Set(position);
        if (ZevNode* node = camera->GetNode(0)) {
            node->SetVisibility(false);
            node->Show.Set(false);
            node->LclTranslation.Set(position);
        }
    }
}

// Exact, case-sensitive match: "Producer Back" gives 2. The name must not be null.
int ZevGlobalCameraSettings::SlotOf(const char* name)
{
    for (int slot = 0; slot < kCameraCount; ++slot) {
        if (std::strcmp(name, kProducers[slot].name) == 0)
            return slot;
    }
    return -1;
}

bool ZevGlobalCameraSettings::SetDefaultCamera(const char* name, ZevStatus* status)
{
    if (status)
        status->Clear();
    if (!name || !*name) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }
    // Accepted are a built-in name, the switcher's name, whether or not a switcher is set, and a
    // node connected to the owner. Without an owner only the first two count. A refused name
    // leaves the current default as it was.
    const bool known = SlotOf(name) >= 0 || std::strcmp(name, "Camera Switcher") == 0 ||
                       (mOwner && mOwner->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId),
                                                                         name, 0));
    if (!known) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "Unable to find specified camera");
        return false;
    }
    mDefaultCamera = name;
    return true;
}

void ZevGlobalCameraSettings::SetCameraSwitcher(ZevCameraSwitcher* switcher)
{
    ZevCameraSwitcher* previous = mSwitcher;
    // Setting the same switcher again must keep its node; only a different or null one has the old
    // node destroyed.
    if (previous && previous != switcher) {
        if (ZevNode* node = previous->GetNode(0))
            node->Destroy(false);
    }
    mSwitcher = switcher;
}

void ZevGlobalCameraSettings::ShareProducerCameraPositions()
{
    for (int slot : {kPerspective, kBack, kBottom, kFront, kLeft, kRight, kTop}) {
        ZevCamera* camera = mCameras[slot];
        ZevNode* node = camera ? camera->GetNode() : nullptr;
        // A translation that has a curve node is left alone, so its animation is not replaced.
        if (node && !node->LclTranslation.GetCurveNode())
            node->LclTranslation = camera->Position;
    }
}

bool ZevGlobalCameraSettings::IsProducerCamera(const ZevCamera* camera) const
{
    // Without this test a null camera would match an empty slot.
    if (!camera)
        return false;
    for (const ZevCamera* producer : mCameras) {
        if (producer == camera)
            return true;
    }
    return false;
}

bool ZevGlobalCameraSettings::CopyProducerCamera(const char* name, const ZevCamera* camera)
{
    if (!name || !*name || !camera)
        return false;
    const int slot = SlotOf(name);
    if (slot < 0 || !mCameras[slot])
        return false;
    mCameras[slot]->Copy(*camera);
    return true;
}

// Contents are copied between matching slots, so both sides keep their own cameras; manager, owner
// and switcher are not taken over.
ZevGlobalCameraSettings& ZevGlobalCameraSettings::operator=(const ZevGlobalCameraSettings& other)
{
    if (this == &other)
        return *this;
    mDefaultCamera = other.mDefaultCamera;
    mDefaultViewingMode = other.mDefaultViewingMode;
    for (int slot : kCopyOrder) {
        if (mCameras[slot] && other.mCameras[slot])
            mCameras[slot]->Copy(*other.mCameras[slot]);
    }
    return *this;
}
