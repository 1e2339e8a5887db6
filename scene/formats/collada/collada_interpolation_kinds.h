#pragma once

// Interpolation names of an animation sampler read as kinds, one byte per
// name instead of a string each (documents carry one per key). Plain
// storage only: the read-ahead threads parse names too.

#include <cstddef>

enum ColladaInterpolationKind : unsigned char {
    kColladaLinear,
    kColladaStep,
    kColladaBezier,
    kColladaHermite,
    kColladaOtherInterpolation
};

unsigned char ColladaInterpolationKindOf(const char* name, size_t length);

// The names of a text as kinds into out (room for wanted); false unless
// there are exactly wanted.
bool ColladaParseInterpolationKinds(const char* text, int wanted, unsigned char* out);
