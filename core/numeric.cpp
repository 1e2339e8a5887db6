/*
 * Small stateless helpers for interpolation, bell and step curves, rounding and scaling; only
 * NormalizeL1 changes its argument.
 */
#include "core/numeric.h"

#include <cmath>

float ToRadians(float degrees) { return degrees * 0.017453292f; }

// t is not clamped, so values outside 0 to 1 extrapolate.
float Lerp(float a, float b, float t) { return (1 - t) * a + t * b; }

float Bilinear(float c00, float c01, float c10, float c11, float a, float b) {
  return (a * c10 + (1 - a) * c00) * (1 - b) + ((1 - a) * c01 + a * c11) * b;
}

float Binomial(int n, int k) {
  float result = 1;
  // For n = 5, k = 2 the product runs 5 / 1 = 5, then 5 * 4 / 2 = 10.
  for (int i = 1; i <= k; ++i)
    result *= static_cast<float>(n - i + 1) / static_cast<float>(i);
  return result;
}

float Gaussian(float x, float amplitude, float centre, float width) {
  // At a distance of width from the centre z is 0.5, so the result is amplitude * exp(-0.25).
  float z = (x - centre) * (0.5f / width);
  return amplitude * std::exp(-(z * z));
}

float Logistic(float x, float top, float middle, float width) {
  float offset = x - middle;
  double e = 2.718281828459045;
  return static_cast<float>(top / (1.0 + std::exp(-(e / width) * offset)));
}

float Sigmoid(float x, float top, float middle, float steepness) {
  return top / (1 + std::exp((middle - x) * steepness));
}

float SigmoidOverRange(float x, float range, float width) {
  return 1 / (1 + std::exp((-10 / (range * width)) * (range * 0.5f - x)));
}

float RoundToDigits(float x, int digits) {
  // With two digits f is 100 and 1.234 becomes 123 / 100 = 1.23; negative digits round to tens or
  // hundreds.
  float f = static_cast<float>(std::pow(10.0, digits));
  return std::roundf(f * x) / f;
}

std::array<float, 3> RoundVector(float x, float y, float z, int digits) {
  float f = static_cast<float>(std::pow(10.0, digits));
  float inverse = 1 / f;
  return {std::roundf(f * x) * inverse, std::roundf(f * y) * inverse, std::roundf(f * z) * inverse};
}

float Sign(float x) {
  if (x == 0 || std::isnan(x)) return 0;
  return std::signbit(x) ? -1.0f : 1.0f;
}

// Row by row: x = 3, y = 2 in width 10 gives 23.
int FlatIndex(int x, int y, int width) { return x + y * width; }

void NormalizeL1(std::vector<float>& values) {
  if (values.empty()) return;
  float sum = 0;
  for (float v : values) sum += std::fabs(v);
  // {1, -3} sums to 4 and becomes {0.25, -0.75}; a zero sum would divide by zero.
  if (sum == 0 || std::isnan(sum)) return;
  float inverse = 1 / sum;
  for (float& v : values) v *= inverse;
}
