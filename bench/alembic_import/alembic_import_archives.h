/*
 * Builds small Alembic archives by appending blocks to a BenchArchiveFile from the leaves up. A
 * group lists its children by file offset, so a child has to be written before its parent: sample
 * payloads first, then property compounds through CompoundRecords, then objects through
 * ObjectGroup, and the top object last. CompoundRecords collects child offsets and header bytes
 * side by side in memory, and they reach the file in finish(). The two Write functions follow this
 * path from opening the file to closing it and return whether the close succeeded.
 */
#pragma once
// The import benchmark's archives, written block by block: N static
// transforms under the top object, or /xf (translated) / mesh whose
// positions change at each of 240 frames at 24 per second.
#include "bench/alembic_read/bench_ogawa_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace alembic_import_bench {

using bench_ogawa::AppendField;
using bench_ogawa::AppendRecordName;
using bench_ogawa::BenchArchiveFile;
using bench_ogawa::kDataBit;

// Element type codes, which header() shifts into the info word from bit 4 up.
inline constexpr uint8_t kBoolPod = 0;
inline constexpr uint8_t kUint8Pod = 1;
inline constexpr uint8_t kInt32Pod = 6;
inline constexpr uint8_t kFloat32Pod = 10;
inline constexpr uint8_t kFloat64Pod = 11;

// Header records of one compound, and the groups they describe, in order.
class CompoundRecords {
public:
    // Keeps a reference, so the file must outlive the builder. Several builders may append to one
    // file, since blocks are found by offset and not by position among their neighbours.
    explicit CompoundRecords(BenchArchiveFile& file) : m_file(file) {}

    // A property of one stored sample (constant over count samples).
    void constantScalar(const std::string& name, uint8_t pod, uint8_t extent, const void* value, size_t bytes)
    {
        // A scalar sample takes one slot in its group, while an array sample takes two.
        m_groups.push_back(m_file.group({m_file.data(value, bytes, true)}));
        header(1, pod, extent, 1, 0, name, true);
    }
    void constantArray(const std::string& name, uint8_t pod, uint8_t extent, const void* values, size_t bytes)
    {
        // The second slot is for the dimensions. A bare kDataBit is what data() returns for an
        // empty block, so no dimensions are stored.
        m_groups.push_back(m_file.group({m_file.data(values, bytes, true), kDataBit}));
        header(2, pod, extent, 1, 0, name, true);
    }
    // An array changing at every sample: slots of payloads and dimensions.
    void changingArray(const std::string& name, uint8_t pod, uint8_t extent, const std::vector<uint64_t>& slots,
                       uint32_t samples, uint32_t timeSampling)
    {
        // The slots come in pairs, payload then dimensions, so samples has to be half their
        // number.
        m_groups.push_back(m_file.group(slots));
        header(2, pod, extent, samples, timeSampling, name, false);
    }
    void compound(const std::string& name, const std::string& metaData, uint64_t group)
    {
        // Header records hold no offsets; a record belongs to the group at the same position. Each
        // method must therefore add exactly one of each.
        m_groups.push_back(group);
        // The 255 in bits 20 to 27 goes with the metadata string written after the name. Other
        // records leave these bits 0 and carry no metadata.
        AppendField(m_headers, 0 | (255u << 20), 4);
        AppendRecordName(m_headers, name);
        AppendRecordName(m_headers, metaData);
    }
    uint64_t finish()
    {
        std::vector<uint64_t> children = m_groups;
        // The header block has to be the last child, behind the groups it describes.
        children.push_back(m_file.data(m_headers));
        return m_file.group(children);
    }

private:
    // One-byte fields: counts, sampling indices and names stay below 256.
    void header(uint32_t kind, uint8_t pod, uint8_t extent, uint32_t samples, uint32_t timeSampling,
                const std::string& name, bool constant)
    {
        // For ".vals", kind 1, pod 11 and extent 3 give 0x30B1. The constant flag 0x800 and the
        // scalar flag 0x400 make it 0x3CB1.
        uint32_t info = kind | (uint32_t(pod) << 4) | (uint32_t(extent) << 12);
        // Bit 0x100 announces the extra sampling index byte below. The two tests must agree, or
        // the name would be read from the wrong place.
        if (timeSampling != 0)
            info |= 0x100;
        if (constant)
            info |= 0x800;
        if (kind == 1 || extent == 1)
            info |= 0x400;
        AppendField(m_headers, info, 4);
        AppendField(m_headers, samples, 1);
        if (timeSampling != 0)
            AppendField(m_headers, timeSampling, 1);
        AppendRecordName(m_headers, name);
    }

    BenchArchiveFile& m_file;
    std::vector<uint64_t> m_groups;
    std::vector<uint8_t> m_headers;
};

// An object whose group is already in the file, waiting to be listed in its parent's header block.
struct ChildObject {
    std::string name;
    std::string metaData;
    uint64_t group;
};

// Writes the properties offset first, then the child groups, then one block with a record per
// child in the same order. Pass 0 as properties for an object without any.
inline uint64_t ObjectGroup(BenchArchiveFile& file, uint64_t properties, const std::vector<ChildObject>& children)
{
    std::vector<uint64_t> groups{properties};
    std::vector<uint8_t> headers;
    for (const ChildObject& child : children) {
        groups.push_back(child.group);
        // Lengths take four bytes here, not the single byte of property names. The 255 after the
        // name goes with metadata spelled out in the record.
        AppendField(headers, child.name.size(), 4);
        headers.insert(headers.end(), child.name.begin(), child.name.end());
        headers.push_back(255);
        AppendField(headers, child.metaData.size(), 4);
        headers.insert(headers.end(), child.metaData.begin(), child.metaData.end());
    }
    // These 32 bytes follow the last record even when there are no children, so the block is never
    // empty.
    headers.resize(headers.size() + 32, 0);
    groups.push_back(file.data(headers));
    return file.group(groups);
}

// A static transform translating by (1, 2, 3).
inline ChildObject StaticTransform(BenchArchiveFile& file, const std::string& name,
                                   const std::vector<ChildObject>& children)
{
    CompoundRecords xform(file);
    const uint8_t inherits = 1;
    const uint8_t translate = 0x10;
    const double values[3] = {1, 2, 3};
    xform.constantScalar(".inherits", kBoolPod, 1, &inherits, 1);
    xform.constantScalar(".ops", kUint8Pod, 1, &translate, 1);
    xform.constantScalar(".vals", kFloat64Pod, 3, values, sizeof values);
    CompoundRecords top(file);
    // The transform's properties sit one level down, in a compound named .xform, which the
    // object's own metadata names again after the colon.
    top.compound(".xform", "schema=AbcGeom_Xform_v3", xform.finish());
    return {name, "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform",
            ObjectGroup(file, top.finish(), children)};
}

// Writes the top object over its children and closes the file; sampling 1
// is 24 per second (frames samples).
inline bool FinishArchive(BenchArchiveFile& file, const std::vector<ChildObject>& children, uint32_t frames)
{
    return bench_ogawa::FinishArchive(file, ObjectGroup(file, 0, children), frames);
}

inline bool WriteTransformsArchive(const std::string& path, int count)
{
    BenchArchiveFile file(path);
    std::vector<ChildObject> children;
    for (int i = 0; i < count; ++i)
        children.push_back(StaticTransform(file, "xf" + std::to_string(i), {}));
    return FinishArchive(file, children, 1);
}

inline bool WriteDeformingMeshArchive(const std::string& path, size_t points, uint32_t frames)
{
    BenchArchiveFile file(path);
    std::vector<float> positions(points * 3);
    std::vector<uint64_t> slots;
    for (uint32_t s = 0; s < frames; ++s) {
        // Adding the frame number makes each frame's payload differ: value 1001 at frame 2 is 1 *
        // 0.25 + 2 = 2.25.
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 1000) * 0.25f + float(s);
        // data() writes the payload out at once, so the same buffer can be refilled for the next
        // frame.
        slots.push_back(file.data(positions.data(), positions.size() * 4, true));
        slots.push_back(kDataBit);
    }
    CompoundRecords geometry(file);
    const double bounds[6] = {0, 0, 0, 250, 250, 250};
    const int32_t triangle[3] = {0, 1, 2};
    const int32_t corners = 3;
    geometry.constantScalar(".selfBnds", kFloat64Pod, 6, bounds, sizeof bounds);
    // frames goes into a one-byte sample count, so it has to stay below 256.
    geometry.changingArray("P", kFloat32Pod, 3, slots, frames, 1);
    geometry.constantArray(".faceIndices", kInt32Pod, 1, triangle, sizeof triangle);
    geometry.constantArray(".faceCounts", kInt32Pod, 1, &corners, sizeof corners);
    CompoundRecords top(file);
    top.compound(".geom", "schema=AbcGeom_PolyMesh_v1", geometry.finish());
    const ChildObject mesh{"mesh", "schema=AbcGeom_PolyMesh_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom",
                           ObjectGroup(file, top.finish(), {})};
    // The mesh group is written by now, as the transform around it needs its offset.
    return FinishArchive(file, {StaticTransform(file, "xf", {mesh})}, frames);
}

} // namespace alembic_import_bench
