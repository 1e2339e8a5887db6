#pragma once

// A camera standing for a pair of eye cameras: stereo mode, interaxial
// separation, zero-parallax distance, toe-in and per-eye film offsets. It
// computes each eye's offset matrix and film offset and can drive the eye
// cameras' lens and film from its own.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_camera.h"

class ZevCameraStereo : public ZevRegisteredClass<ZevCameraStereo, ZevCamera> {
public:
    // "Stereo" values.
    enum StereoMode { eNone, eConverged, eOffAxis, eParallel };

    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eCameraStereo; }
    // Unlike a camera's, leaves the last up vector alone.
    void Reset() override;

    ZevCamera* GetLeftCamera() const;
    ZevCamera* GetRightCamera() const;
    // False when the owner refuses or the camera cannot be connected.
    bool SetLeftCamera(ZevCamera* camera);
    bool SetRightCamera(ZevCamera* camera);

    // The eye's offset from this camera; a zero "ZeroParallax" leaves out
    // the convergence term rather than dividing by zero.
    ZevAffineMatrix GetLeftCameraLocalMatrix() const;
    ZevAffineMatrix GetRightCameraLocalMatrix() const;
    // The node's global transform at time 0 times the eye's local matrix;
    // the identity when the camera hangs on no node.
    ZevAffineMatrix GetLeftCameraGlobalMatrix() const;
    ZevAffineMatrix GetRightCameraGlobalMatrix() const;
    // Inches; 0 without the eye camera.
    double ComputeLeftFilmOffsetX() const;
    double ComputeRightFilmOffsetX() const;
    // Connects this camera's lens and film properties as sources of both
    // eyes'; false, connecting nothing, when an eye camera is missing.
    bool ConnectProperties();

    ZevTypedProperty<int> Stereo;
    ZevTypedProperty<double> InteraxialSeparation;
    ZevTypedProperty<double> ZeroParallax;
    ZevTypedProperty<double> ToeInAdjust;
    ZevTypedProperty<double> FilmOffsetRightCam;
    ZevTypedProperty<double> FilmOffsetLeftCam;
    ZevProperty RightCamera;
    ZevProperty LeftCamera;
    ZevTypedProperty<ZevString> PrecompFileName;
    ZevTypedProperty<ZevString> RelativePrecompFileName;

private:
    ZevAffineMatrix EyeLocalMatrix(double side) const;
    ZevAffineMatrix EyeGlobalMatrix(double side) const;
    double EyeFilmOffsetX(const ZevCamera* eye, double ownOffset, double side) const;
};
