#pragma once

// Single-precision cubic Bezier pieces shared by evaluation and by key
// insertion, which must split segments exactly as evaluation traces them.

inline float KFCurveLerp(float a, float b, float u) { return a + (b - a) * u; }

// The cubic Bezier at u by repeated linear interpolation.
inline float KFCurveBezier(float p0, float p1, float p2, float p3, float u)
{
    const float p01 = KFCurveLerp(p0, p1, u);
    const float p12 = KFCurveLerp(p1, p2, u);
    const float p23 = KFCurveLerp(p2, p3, u);
    return KFCurveLerp(KFCurveLerp(p01, p12, u), KFCurveLerp(p12, p23, u), u);
}

// The parameter s at which the Bezier with control times c0..c3 reaches u:
// a secant iteration started from both ends, at most 15 steps, no clamping.
float KFCurveSolveBezierParameter(float c0, float c1, float c2, float c3, float u);
