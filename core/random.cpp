/*
 * Shapes draws from platform::Rand into chances, ranges, points and directions.
 */
#include "core/random.h"

#include <cmath>
#include <cstdint>

#include "platform/random.h"

bool RandomChance(float p) {
  // Written negated so that NaN also gives false, without using up a draw.
  if (!(p > 0)) return false;
  return p >= static_cast<float>(platform::Rand()) * kRandScale;
}

int RandomInt(int a, int b) {
  if (a >= b) return a;
  // 64-bit so that the widest ranges do not overflow.
  std::int64_t span = static_cast<std::int64_t>(b) - a + 1;
  // Both ends can come up: for 3 to 6 the span is 4, and a draw of 10 gives 3 + 10 % 4 = 5.
  return static_cast<int>(a + platform::Rand() % span);
}

float RandomFloat(float a, float b) {
  return static_cast<float>(platform::Rand()) * kRandScale * (b - a) + a;
}

double RandomDouble(double a, double b) {
  return platform::Rand() * kRandScaleDouble * (b - a) + a;
}

float RandomSpread(float width, float centre) {
  return static_cast<float>(platform::Rand()) * kRandScale * width + (centre - width / 2);
}

std::array<float, 2> RandomPointInRect(const IntRect& rect) {
  // y is drawn before x; swapping them would change the points a given random sequence yields.
  float y = static_cast<float>(platform::Rand()) * kRandScale * static_cast<float>(rect.height) +
            static_cast<float>(rect.y0);
  float x = static_cast<float>(platform::Rand()) * kRandScale * static_cast<float>(rect.width) +
            static_cast<float>(rect.x0);
  return {x, y};
}

std::array<float, 2> RandomDirection() {
  // One draw sets the angle, and its cosine and sine form a vector of unit length.
  float t = static_cast<float>(platform::Rand()) * 0.00019175345f;
  return {std::cos(t), std::sin(t)};
}
