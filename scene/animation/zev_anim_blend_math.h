#pragma once

// The arithmetic of layer blending: how one layer's value mixes into what
// the layers below it accumulated, for plain channels, rotations blended as
// quaternions, and multiplied scales.

#include "scene/core/zev_quaternion.h"

// Blend modes of a layer.
enum ZevLayerBlendMode { eZevBlendAdditive = 0, eZevBlendOverride = 1, eZevBlendOverridePassthrough = 2 };

// a + w v, w v, or w v + (1 - w) a; another mode leaves a.
double ZevBlendLinear(double accumulated, double value, double weight, int mode);

// |v|^w |a|, |v|^w, or |v|^w |a|^(1 - w): scales multiply, and lose sign.
double ZevBlendMultiply(double accumulated, double value, double weight, int mode);

// q^t of a unit quaternion: unchanged when its angle is next to 0.
ZevQuaternion ZevQuaternionPower(const ZevQuaternion& q, double t);

// Spherical interpolation by the shorter way; opposite quaternions take a
// perpendicular path, except identity to (0, 0, 0, -1), which gives the
// latter.
ZevQuaternion ZevBlendSlerp(const ZevQuaternion& q0, const ZevQuaternion& q1, double t);

// Qa Qv^w, Qv^w, or slerp(Qa, Qv, w).
ZevQuaternion ZevBlendQuaternion(const ZevQuaternion& accumulated, const ZevQuaternion& value, double weight,
                                 int mode);
