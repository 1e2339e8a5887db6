#pragma once

// The refusal of a write whose file goes with another one beside it (an
// OBJ file's library and pictures, a 3DS file's pictures) that cannot be
// made: the writer's file goes in place only with it.

#include <string>

// "The material library out.mtl beside the OBJ file cannot be written: Is
// a directory; no OBJ file is written", or "...; the OBJ file is left as
// it was" where a file stands at the writer's own path. The reason is the
// file system's for the path beside, else `otherwise`.
std::string ZevBesideFileRefusal(const char* what, const char* path, const char* format, const char* ownPath,
                                 const char* otherwise);
