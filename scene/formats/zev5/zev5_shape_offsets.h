#pragma once

// The offset lists of target shapes as the ZEV 5 and ZEV 6 readers read
// them: value triples added at the control points (or normals) an index
// list names.

#include "scene/core/zev_field_file.h"

#include <vector>

// Reads the current field's value triples and adds each to the entry its
// listed index names. Indices outside [0, count) and triples without an
// index are skipped, so no offset lands outside the target.
template <typename AddOffset>
void Zev5ReadShapeOffsets(ZevFieldFile& file, const std::vector<int>& indices, int count, AddOffset addOffset)
{
    const int triples = file.FieldReadGetValueCount() / 3;
    for (int i = 0; i < triples; ++i) {
        double offset[3];
        file.FieldReadDouble3(offset);
        if (i >= static_cast<int>(indices.size()))
            continue;
        const int index = indices[static_cast<size_t>(i)];
        if (index >= 0 && index < count)
            addOffset(index, offset);
    }
}
