#pragma once

#include <array>

// All of the game's randomness goes through these functions. They draw from
// the calling thread's platform::Rand() (0 to 32767) and scale a draw by
// 1/32767, so that a draw of 32767 reaches the upper bound exactly.

inline constexpr float kRandScale = 3.0518509e-5f;
inline constexpr double kRandScaleDouble = 3.051850947599719e-05;

// Integer rectangle: corner (x0, y0) and size.
struct IntRect {
  int x0 = 0;
  int y0 = 0;
  int width = 0;
  int height = 0;
};

// False without a draw when p is not above 0; otherwise true with chance p.
bool RandomChance(float p);
// a to b inclusive; a without a draw when a >= b.
int RandomInt(int a, int b);
float RandomFloat(float a, float b);
double RandomDouble(double a, double b);
// Uniform over centre - width/2 .. centre + width/2.
float RandomSpread(float width, float centre);
// Returns (x, y); y is drawn first, then x.
std::array<float, 2> RandomPointInRect(const IntRect& rect);
// Unit vector (cos t, sin t) at a random angle t in 0 .. 2 pi.
std::array<float, 2> RandomDirection();
