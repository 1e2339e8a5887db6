#pragma once

#include <array>
#include <vector>

// One full turn in radians.
inline constexpr float kFullTurn = 6.2831855f;

float ToRadians(float degrees);
float Lerp(float a, float b, float t);
// Interpolates the corners c00 (a=0, b=0), c01 (a=0, b=1), c10 (a=1, b=0)
// and c11 (a=1, b=1).
float Bilinear(float c00, float c01, float c10, float c11, float a, float b);
// n over k as a running float product; 1 when k < 1.
float Binomial(int n, int k);
float Gaussian(float x, float amplitude, float centre, float width);
// top / (1 + exp(-(e / width) * (x - middle))).
float Logistic(float x, float top, float middle, float width);
// top / (1 + exp((middle - x) * steepness)).
float Sigmoid(float x, float top, float middle, float steepness);
// 0.5 at half the range, rising with x; width sets how gently.
float SigmoidOverRange(float x, float range, float width);
float RoundToDigits(float x, int digits);
std::array<float, 3> RoundVector(float x, float y, float z, int digits);
// 0 for zero (either sign) and NaN, -1 when the sign bit is set, else 1.
float Sign(float x);
int FlatIndex(int x, int y, int width);
// Scales the values so that their absolute values sum to 1; leaves them
// unchanged when that sum is 0 or NaN.
void NormalizeL1(std::vector<float>& values);
