#pragma once

// Degrees and radians, for the classes that store angles in degrees.
inline constexpr double kZevDegreesPerRadian = 57.29577951308232;
inline constexpr double kZevRadiansPerDegree = 0.017453292519943295;
