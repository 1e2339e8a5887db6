#pragma once

// Whether a scene holds anything the output format can keep, so that a
// conversion that would write an empty shell is refused instead.

#include <string>

class ZevScene;

// Why a writer for the extension (lower case, no dot) would keep nothing of
// the scene read from input, as the end of a sentence ("walk.bvh holds no
// mesh or surface, all a .obj file holds"); "" when it keeps something.
// Formats that hold more than geometry (ZEV, COLLADA, the motion formats)
// always give "": their writers decide for themselves.
std::string WhyNothingToWrite(const ZevScene& scene, const std::string& extension, const std::string& input);
