#pragma once
// Test-only writer of Ogawa archives, for fixtures made in-test: objects,
// nested compounds, scalar and array properties over time samplings, and
// the transform, polygon-mesh and material schemas built from them.
// Sample keys and child digests are written as zeros (readers ignore them).
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace abc_test_writer {

using Bytes = std::vector<uint8_t>;

// POD codes as stored.
enum Pod : uint8_t {
    kBool = 0,
    kUint8 = 1,
    kInt8 = 2,
    kUint16 = 3,
    kInt16 = 4,
    kUint32 = 5,
    kInt32 = 6,
    kUint64 = 7,
    kInt64 = 8,
    kFloat16 = 9,
    kFloat32 = 10,
    kFloat64 = 11,
    kString = 12,
    kWstring = 13
};

template <class T> Bytes ValueBytes(const std::vector<T>& values)
{
    Bytes bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
Bytes StringBytes(const std::vector<std::string>& strings);
Bytes WideStringBytes(const std::vector<std::u32string>& strings);

struct ArraySampleSpec {
    Bytes payload;
    // Empty: no dimensions block (the shape follows from the payload).
    std::vector<uint64_t> dimensions;
};

struct PropertySpec;

struct CompoundSpec {
    std::string name;
    std::string metaData;
    std::vector<std::unique_ptr<PropertySpec>> properties;

    CompoundSpec& addCompound(const std::string& name, const std::string& metaData = "");
    // Every sample of a property; the writer finds the first and last
    // changed samples and stores only the slots it needs.
    void addScalar(const std::string& name, Pod pod, uint8_t extent, std::vector<Bytes> samples,
        uint32_t timeSampling = 0, const std::string& metaData = "");
    void addArray(const std::string& name, Pod pod, uint8_t extent, std::vector<ArraySampleSpec> samples,
        uint32_t timeSampling = 0, const std::string& metaData = "", bool scalarLike = false);

private:
    PropertySpec& addSimple(int kind, const std::string& name, Pod pod, uint8_t extent, uint32_t timeSampling,
        const std::string& metaData);
};

struct PropertySpec {
    enum Kind { kCompound, kScalar, kArray } kind = kCompound;
    CompoundSpec compound;
    Pod pod = kBool;
    uint8_t extent = 1;
    uint32_t timeSampling = 0;
    bool scalarLike = false;
    std::vector<Bytes> scalarSamples;
    std::vector<ArraySampleSpec> arraySamples;
};

struct ObjectSpec {
    std::string name;
    std::string metaData;
    CompoundSpec properties;
    std::vector<std::unique_ptr<ObjectSpec>> children;

    ObjectSpec& addChild(const std::string& name, const std::string& metaData = "");
};

class ArchiveWriter {
public:
    ArchiveWriter();
    // Index of a new time sampling (0 is the default: 1 s per cycle from 0).
    uint32_t addTimeSampling(double timePerCycle, std::vector<double> storedTimes, uint32_t maxSamples = 1);
    ObjectSpec& top() { return m_top; }
    // "key=value;..." text of the archive (and top object) metadata.
    void setArchiveMetaData(const std::string& text) { m_archiveMetaData = text; }
    Bytes finish();

private:
    ObjectSpec m_top;
    std::string m_archiveMetaData;
    std::vector<Bytes> m_timeSamplingRecords;
};

// Schema helpers -----------------------------------------------------------

struct XformSpec {
    uint32_t timeSampling = 0;
    Bytes ops;                               // one op code per byte
    std::vector<std::vector<double>> values; // channels per sample
    std::vector<bool> inherits;              // one per sample (defaults to true)
};
ObjectSpec& AddXform(ObjectSpec& parent, const std::string& name, const XformSpec& spec);

struct GeomParamSpec {
    std::string name;
    std::string scope = "fvr";
    std::vector<std::vector<float>> values; // per sample, flattened components
    std::vector<std::vector<uint32_t>> indices; // per sample; empty: not indexed
};

struct MeshSpec {
    uint32_t timeSampling = 0;
    std::vector<std::vector<float>> positions; // per sample, x y z
    std::vector<std::vector<int32_t>> faceIndices; // per sample
    std::vector<std::vector<int32_t>> faceCounts;  // per sample
    bool hasNormals = false;
    GeomParamSpec normals;
    bool hasUVs = false;
    GeomParamSpec uvs;
};
ObjectSpec& AddPolyMesh(ObjectSpec& parent, const std::string& name, const MeshSpec& spec,
    const std::string& schemaTitle = "AbcGeom_PolyMesh_v1");

struct MaterialNodeSpec {
    std::string name;
    std::string target = "app";
    std::string type;
    std::vector<std::pair<std::string, float>> floatParams;
    std::vector<std::pair<std::string, std::vector<float>>> colorParams;
    std::vector<std::pair<std::string, std::string>> stringParams;
    std::vector<std::pair<std::string, std::u32string>> wideStringParams;
    std::vector<std::string> connections; // pairs: input, node[.output]
};
ObjectSpec& AddMaterial(ObjectSpec& parent, const std::string& name, const std::vector<MaterialNodeSpec>& nodes);

std::string SchemaObjectMetaData(const std::string& title, const std::string& defaultCompound, bool geometry);

} // namespace abc_test_writer
