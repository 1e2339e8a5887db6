// The check shared by the geometry content targets: arbitrary bytes read as
// a geometry's off-load content must end in a false answer or in content
// that writes, reads back and writes again to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/support/scene_manager.h"
#include "tests/scene/geometry/memory_stream.h"

// `accepted` is asked of content that read, before it is written back.
template <typename Geometry, typename Check>
int CheckGeometryContentRoundTrip(const uint8_t* data, size_t size, Check accepted)
{
    const fuzz::InputObjects inputObjects;
    Geometry* geometry = Geometry::Create(fuzz::SceneManager(), "fuzzed");
    GeometryMemoryStream in(data, size);
    if (geometry->ReadContent(&in)) {
        if (!accepted(*geometry)) __builtin_trap();
        GeometryMemoryStream out;
        if (!geometry->WriteContent(&out)) __builtin_trap();
        Geometry* again = Geometry::Create(fuzz::SceneManager(), "again");
        GeometryMemoryStream reread(out.Bytes().data(), out.Bytes().size());
        if (!again->ReadContent(&reread)) __builtin_trap();
        GeometryMemoryStream rewritten;
        if (!again->WriteContent(&rewritten) || rewritten.Bytes() != out.Bytes()) __builtin_trap();
        again->Destroy();
    }
    geometry->Destroy();
    return 0;
}
