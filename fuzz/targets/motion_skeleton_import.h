// Bytes imported as a skeleton file (BVH, HTR, ASF, AMC) into the marker targets'
// shared scene: the reader's steps in the plug-in's order. A failed scene
// build must leave no nodes; nothing may crash, hang or read outside.
#pragma once

#include "fuzz/targets/motion_marker_import.h"

namespace fuzz {

// The skeleton the AMC targets read their motion against: a root with six
// dofs, a hip, a limited thigh and a foot with a translation dof.
inline constexpr char kAcclaimFuzzSkeleton[] =
    ":version 1.10\n:name fuzz\n:units\n  length 0.5\n  angle deg\n:root\n"
    "  order tx ty tz rz ry rx\n  axis xyz\n  position 0 0 0\n  orientation 0 0 0\n"
    ":bonedata\n"
    "  begin\n    name hip\n    direction 1 0 0\n    length 2\n    axis 0 0 10 xyz\n"
    "  end\n"
    "  begin\n    name thigh\n    direction 0 -1 0\n    length 4\n    axis 5 0 0 zyx\n"
    "    dof rx ry rz\n    limits (-160 20) (-70 70) (-60 70)\n  end\n"
    "  begin\n    name foot\n    direction 0 0 1\n    length 1\n    axis 0 0 0 xyz\n"
    "    dof tx rz\n    limits (-1 1) (-10 10)\n  end\n"
    ":hierarchy\n  begin\n    root hip\n    hip thigh\n    thigh foot\n  end\n";

inline std::string WriteSkeletonInput(const uint8_t* data, size_t size, const char* fileName)
{
    const auto path = FreshScratchFolder() / fileName;
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return path.string();
}

} // namespace fuzz
