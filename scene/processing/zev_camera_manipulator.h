#pragma once

// Turns pointer gestures into camera motion for an interactive viewer:
// orbiting around the point of interest, dollying toward it, panning, and
// a combined pan and dolly; and places the camera to frame scene content
// or focus on the surface under a screen point. Gestures and framing change
// a target state; Update moves the camera (its node's translation and
// rotation, its point of interest or look-at target, its up-vector target
// and its orthographic zoom) toward it, smoothed over time when asked.
// The manipulator is never saved to files.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

class ZevCamera;
class ZevNode;
struct ZevConnectEvent;

enum ZevCameraAction {
    eZevCameraActionIdle = 0,
    eZevCameraActionOrbit = 1,
    eZevCameraActionDolly = 2,
    eZevCameraActionPan = 3,
    eZevCameraActionPanDolly = 4,
};

class ZevCameraManipulator : public ZevRegisteredClass<ZevCameraManipulator, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    // With "Restore", the camera goes back to where it was when attached.
    void Destruct(bool recursive) override;
    // Refuses a camera whose roll or node chain is animated.
    bool ConnectNotify(const ZevConnectEvent& event) override;
    // Attaching a camera saves its state, aims it and resynchronises.
    bool PropertyNotify(int type, ZevProperty& property) override;

    // Attaches the camera through "Camera" (null detaches); false, with
    // "Camera" unchanged, for a camera that is refused.
    bool SetCamera(ZevCamera* camera);

    // ---- gestures (pointer positions in pixels)
    void Begin(int action, float x, float y);
    void Notify(float x, float y, float z = 0.0f);
    void End() { mAction = eZevCameraActionIdle; }
    void RunAction(int action, float x, float y, float z = 0.0f);
    int GetActiveAction() const { return mAction; }
    // Moves the camera toward the target state.
    void Update(const ZevTime& elapsed);
    // The target state becomes the camera's present state.
    void Resync();

    // ---- framing and focus; false (no change) without scene, camera or
    // contributing node
    bool FitAll(const ZevTime& time = ZevTime(ZevTime::kInfinite));
    bool FitSelected(const ZevTime& time = ZevTime(ZevTime::kInfinite));
    bool Fit(bool selectedOnly, const ZevTime& time = ZevTime(ZevTime::kInfinite));
    ZevVector4 ComputeFitPosition(const ZevVector4& min, const ZevVector4& max, const ZevVector4& center,
                                  const ZevVector4& provisional, const ZevAffineMatrix& rotation,
                                  const ZevTime& time = ZevTime(ZevTime::kInfinite));
    // Moves the point of interest onto the nearest mesh surface under the
    // screen point, carrying the camera along.
    void FocusOnScreenPoint(float x, float y, bool cullBackFaces, const ZevTime& time = ZevTime(ZevTime::kInfinite));

    // ---- the camera and its nodes; null or the zero vector without them
    ZevCamera* GetCamera() const;
    ZevNode* GetCameraNode() const;
    ZevNode* GetTargetNode() const;
    ZevNode* GetUpTargetNode() const;
    ZevVector4 GetCameraPosition() const;
    ZevVector4 GetCameraRotation() const;
    ZevVector4 GetInterestPosition() const;
    ZevVector4 GetUpTargetPosition() const;
    // Each writes its property and, when the property is animated in the
    // current layer, channels 0 to 2 of its curve node.
    void SetCameraPosition(const ZevVector4& position);
    void SetCameraRotation(const ZevVector4& rotation);
    void SetInterestPosition(const ZevVector4& position);
    void SetUpTargetPosition(const ZevVector4& position);
    // "Lcl Rotation" (Euler XYZ) followed by "PostRotation".
    ZevAffineMatrix ComputeRotationMatrix() const;
    void ApplyRotationMatrix(const ZevAffineMatrix& rotation);
    // a from the interest to the position, c = a x up, b = c x a, all unit;
    // gives the distance between position and interest.
    static double ComputeLookAxes(ZevVector4& a, ZevVector4& b, ZevVector4& c, const ZevVector4& position,
                                  const ZevVector4& interest, const ZevVector4& upHint);
    static double ComputeLookMatrix(ZevAffineMatrix& matrix, const ZevVector4& position, const ZevVector4& interest,
                                    const ZevVector4& upHint);
    void AimAtInterest();
    // The node or an ancestor has animated translation, rotation or scaling.
    static bool IsNodeChainAnimated(ZevNode* node);

    // ---- the target state
    double GetTargetOrthoZoom() const { return mTargetZoom; }
    const ZevVector4& GetTargetCameraPosition() const { return mTargetPosition; }
    const ZevVector4& GetTargetInterestPosition() const { return mTargetInterest; }
    const ZevVector4& GetTargetUpTargetPosition() const { return mTargetUpPosition; }
    const ZevAffineMatrix& GetTargetRotation() const { return mTargetRotation; }

    ZevProperty Camera;
    ZevTypedProperty<float> ViewportWidth;
    ZevTypedProperty<float> ViewportHeight;
    ZevTypedProperty<bool> Smooth;
    ZevTypedProperty<double> SmoothSpeed;
    ZevTypedProperty<bool> InvertX;
    ZevTypedProperty<bool> InvertY;
    ZevTypedProperty<bool> Restore;

private:
    int ProjectionType() const;
    // Writes the state saved at attachment back to the attached camera.
    void RestoreSavedState();
    void SaveState();
    // The dolly target of a perspective camera: never past one unit before
    // the point of interest.
    ZevVector4 LimitDolly(const ZevVector4& proposed) const;
    bool HasUpTarget() const { return GetUpTargetNode() != nullptr; }

    int mAction = eZevCameraActionIdle;
    float mBeginPointer[3] = {0.0f, 0.0f, 0.0f};
    float mLastPointer[3] = {0.0f, 0.0f, 0.0f};
    ZevVector4 mBeginPosition;
    // Copies of rows 2 (side), 1 (up) and 0 (view) of the target rotation.
    ZevVector4 mBeginSide;
    ZevVector4 mBeginUp;
    ZevVector4 mBeginView;
    bool mUpsideDown = false;

    double mTargetZoom = 0.0;
    ZevVector4 mTargetPosition;
    ZevVector4 mTargetInterest;
    ZevVector4 mTargetUpPosition;
    ZevAffineMatrix mTargetRotation;

    ZevVector4 mSavedPosition;
    ZevVector4 mSavedRotation;
    ZevVector4 mSavedInterest;
    bool mHasSavedState = false;
};
