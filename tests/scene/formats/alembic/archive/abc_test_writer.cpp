/*
 * Builds the bytes of an Ogawa archive in memory from a tree of object, compound and property
 * specs. Callers grow the tree through the references that the add methods hand back, or through
 * the transform, mesh and material helpers, and finish() then walks it with an ArchiveSerializer.
 * Children are written before the group that lists them, because a group holds their file offsets;
 * the root offset goes into the header last. One BlockFile and one metadata table serve the whole
 * walk, so the table can be written only after the last object.
 */
#include "abc_test_writer.h"

#include <algorithm>

namespace abc_test_writer {

namespace {

// Set on a child offset that points at a data block; a plain offset points at a group. Alone, it
// stands for empty data, as 0 stands for an empty group.
constexpr uint64_t kDataBit = uint64_t(1) << 63;

// Writes the low byte first whatever the host order: 0x1234 at width 2 appends 34 12. Bytes beyond
// width are dropped, so the caller must pick a width that holds the value.
void AppendLittleEndian(Bytes& out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Gives 1 for 255, 2 for 256 and 4 for 65536. Four is the ceiling, so values must stay below 2^32.
size_t WidthFor(uint64_t largest)
{
    if (largest < 0x100)
        return 1;
    if (largest < 0x10000)
        return 2;
    return 4;
}

// Appends blocks as they are finished; identical data payloads are stored
// once, as the format allows.
class BlockFile {
public:
    // Reserves the 16 header bytes that finish() fills in. The first block therefore lands at
    // offset 16, which leaves offset 0 free to mean an empty group.
    BlockFile() : m_bytes(16, 0) {}

    // A data block is an 8-byte length followed by the payload, and the returned offset points at
    // the length. A 4-byte payload written first returns 16 with the data bit set, and the next
    // block starts at 28.
    uint64_t data(const Bytes& payload)
    {
        if (payload.empty())
            return kDataBit;
        auto found = m_dataBlocks.find(payload);
        if (found != m_dataBlocks.end())
            return found->second;
        const uint64_t offset = m_bytes.size();
        AppendLittleEndian(m_bytes, payload.size(), 8);
        m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
        m_dataBlocks.emplace(payload, offset | kDataBit);
        return offset | kDataBit;
    }

    // Children must already be written, since their offsets are stored as given, data bit
    // included. Their order is kept because header records are matched to children by position.
    // Unlike data blocks, equal groups are written again.
    uint64_t group(const std::vector<uint64_t>& children)
    {
        if (children.empty())
            return 0;
        const uint64_t offset = m_bytes.size();
        AppendLittleEndian(m_bytes, children.size(), 8);
        for (uint64_t child : children)
            AppendLittleEndian(m_bytes, child, 8);
        return offset;
    }

    // Call after the last block is written, with the offset of a group in this same file.
    Bytes finish(uint64_t root)
    {
        const uint8_t header[8] = {'O', 'g', 'a', 'w', 'a', 0xFF, 0x00, 0x01};
        std::copy(header, header + 8, m_bytes.begin());
        for (size_t i = 0; i < 8; ++i)
            m_bytes[8 + i] = uint8_t(root >> (8 * i));
        return m_bytes;
    }

private:
    Bytes m_bytes;
    // Maps each payload to the flagged offset returned for it; empty payloads never enter.
    std::map<Bytes, uint64_t> m_dataBlocks;
};

// Indexed metadata: strings under 256 bytes, up to 254 of them.
class MetaDataTable {
public:
    // 0 for empty text, 1-254 for a table entry, 255 for inline text.
    uint8_t index(const std::string& text)
    {
        if (text.empty())
            return 0;
        // The search comes before the limits below, so a text already in the table keeps its index
        // even when the table is full.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i] == text)
                return uint8_t(i + 1);
        }
        // block() stores each length in one byte and 255 is taken as the inline mark, hence both
        // limits. On 255 the caller must write the text into its own header record.
        if (text.size() >= 256 || m_entries.size() >= 254)
            return 255;
        m_entries.push_back(text);
        return uint8_t(m_entries.size());
    }

    // Entries are laid out in index order with no count or terminator, so an entry's index follows
    // only from its position.
    Bytes block() const
    {
        Bytes out;
        for (const std::string& entry : m_entries) {
            out.push_back(uint8_t(entry.size()));
            AppendText(out, entry);
        }
        return out;
    }

private:
    std::vector<std::string> m_entries;
};

// Puts 16 bytes for the sample key ahead of the payload. An empty payload stays empty, so data()
// returns the bare data bit instead of storing a block with only a key in it.
Bytes KeyedPayload(const Bytes& payload)
{
    if (payload.empty())
        return {};
    Bytes block(16, 0);
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

// Indices of the first and last changed samples; first == 0 means that no sample differs from
// sample 0.
struct ChangedRange {
    uint64_t first = 0;
    uint64_t last = 0;
};

// For samples A A B B C C this gives first = 2 and last = 4. No samples, one sample or all equal
// samples give 0 and 0.
template <class SAMPLE> ChangedRange FindChanges(const std::vector<SAMPLE>& samples, bool (*same)(const SAMPLE&, const SAMPLE&))
{
    ChangedRange range;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (!same(samples[i], samples[0])) {
            range.first = i;
            break;
        }
    }
    if (range.first == 0)
        return range;
    // Compares neighbours, not sample 0, so a return to the starting value still counts as a
    // change: A B A gives last = 2.
    for (size_t i = 1; i < samples.size(); ++i) {
        if (!same(samples[i], samples[i - 1]))
            range.last = i;
    }
    return range;
}

bool SameScalar(const Bytes& a, const Bytes& b) { return a == b; }
bool SameArray(const ArraySampleSpec& a, const ArraySampleSpec& b)
{
    // Equal bytes with different dimensions count as a change, so a reshaped sample gets its own
    // slots.
    return a.payload == b.payload && a.dimensions == b.dimensions;
}

// Slot i holds sample 0, then samples first..last.
std::vector<size_t> StoredSamples(size_t count, const ChangedRange& range)
{
    // For A A B B C C with range 2 to 4 the result is 0, 2, 3, 4. Samples 1 and 5 need no slot
    // because they equal samples 0 and 4.
    std::vector<size_t> stored;
    if (count == 0)
        return stored;
    stored.push_back(0);
    if (range.first != 0) {
        for (uint64_t i = range.first; i <= range.last; ++i)
            stored.push_back(size_t(i));
    }
    return stored;
}

// Walks the spec tree depth first, turning each object, compound and property into a group and
// returning its offset to the parent, which lists it.
class ArchiveSerializer {
public:
    explicit ArchiveSerializer(BlockFile& file) : m_file(file) {}

    // The group holds the property compound first, then the child objects in order, then the
    // header data. An object's own name and metadata are written by its parent's header data, not
    // here.
    uint64_t object(const ObjectSpec& spec)
    {
        std::vector<uint64_t> children{compound(spec.properties)};
        Bytes headers;
        for (const auto& child : spec.children) {
            children.push_back(object(*child));
            AppendLittleEndian(headers, child->name.size(), 4);
            AppendText(headers, child->name);
            const uint8_t index = m_metaData.index(child->metaData);
            headers.push_back(index);
            if (index == 255) {
                AppendLittleEndian(headers, child->metaData.size(), 4);
                AppendText(headers, child->metaData);
            }
        }
        // Leaves 32 bytes for the digests after the child records. They are there even without
        // children, so an object's group has at least two entries and its offset is never 0.
        headers.resize(headers.size() + 32, 0);
        children.push_back(m_file.data(headers));
        return m_file.group(children);
    }

    // Call after object() has returned; texts are indexed during that walk, and a block taken
    // earlier would lack entries that headers refer to.
    Bytes metaDataBlock() const { return m_metaData.block(); }

private:
    // Child i of the group belongs to header record i, so both are appended in the same pass. An
    // empty compound becomes offset 0, while its name still appears in the parent's headers.
    uint64_t compound(const CompoundSpec& spec)
    {
        if (spec.properties.empty())
            return 0;
        std::vector<uint64_t> children;
        Bytes headers;
        for (const auto& property : spec.properties) {
            if (property->kind == PropertySpec::kCompound) {
                children.push_back(compound(property->compound));
                appendCompoundHeader(headers, property->compound);
            } else {
                children.push_back(simple(*property, headers));
            }
        }
        children.push_back(m_file.data(headers));
        return m_file.group(children);
    }

    // The low two bits of info stay 0, which marks a compound. Both lengths share one width, so a
    // 5-letter name next to 300 bytes of inline metadata has its length written in two bytes as
    // well.
    void appendCompoundHeader(Bytes& headers, const CompoundSpec& spec)
    {
        const uint8_t index = m_metaData.index(spec.metaData);
        const size_t width = WidthFor(std::max<uint64_t>(spec.name.size(), index == 255 ? spec.metaData.size() : 0));
        const uint32_t info = uint32_t(WidthCode(width) << 2) | (uint32_t(index) << 20);
        AppendLittleEndian(headers, info, 4);
        AppendLittleEndian(headers, spec.name.size(), width);
        AppendText(headers, spec.name);
        if (index == 255) {
            AppendLittleEndian(headers, spec.metaData.size(), width);
            AppendText(headers, spec.metaData);
        }
    }

    static uint32_t WidthCode(size_t width) { return width == 1 ? 0 : (width == 2 ? 1 : 2); }

    // Writes the stored samples as blocks, appends the property's header record to the caller's
    // headers, and returns the group of sample slots.
    uint64_t simple(const PropertySpec& property, Bytes& headers)
    {
        const bool isArray = property.kind == PropertySpec::kArray;
        const size_t count = isArray ? property.arraySamples.size() : property.scalarSamples.size();
        const ChangedRange range = isArray ? FindChanges(property.arraySamples, &SameArray)
                                           : FindChanges(property.scalarSamples, &SameScalar);
        std::vector<uint64_t> slots;
        for (size_t sample : StoredSamples(count, range)) {
            if (isArray) {
                // An array sample takes two slots, payload then dimensions, so stored sample n
                // sits at 2n and 2n + 1. Empty dimensions still fill their slot, with the bare
                // data bit.
                const ArraySampleSpec& spec = property.arraySamples[sample];
                slots.push_back(m_file.data(KeyedPayload(spec.payload)));
                Bytes dimensions;
                for (uint64_t size : spec.dimensions)
                    AppendLittleEndian(dimensions, size, 8);
                slots.push_back(m_file.data(dimensions));
            } else {
                slots.push_back(m_file.data(KeyedPayload(property.scalarSamples[sample])));
            }
        }

        const CompoundSpec& named = property.compound;
        const uint8_t metaIndex = m_metaData.index(named.metaData);
        // A property with no samples also counts as constant, since its range is 0 to 0.
        const bool constant = range.first == 0;
        // Samples A B C give 1 to 2 with a count of 3, a range that follows from the count and is
        // left out. A A B C gives 2 to 3, which must be written.
        const bool defaultRange = !constant && range.first == 1 && range.last + 1 == count;
        // All numbers after info share one width, so it comes from the largest of them.
        // range.first is not listed because it never exceeds range.last.
        const uint64_t largest = std::max<uint64_t>({named.name.size(), count, property.timeSampling,
            metaIndex == 255 ? named.metaData.size() : 0, range.last});
        const size_t width = WidthFor(largest);
        // Bits 0-1 hold the kind, 2-3 the width code, 4-7 the pod, 12-19 the extent and 20-27 the
        // metadata index; the flags below fill bits 8-11. A constant kBool scalar of extent 1 with
        // a short name, no metadata and time sampling 0 gives 0x1C01.
        uint32_t info = (isArray ? (property.scalarLike ? 3u : 2u) : 1u) | (WidthCode(width) << 2) |
            (uint32_t(property.pod) << 4) | (uint32_t(property.extent) << 12) | (uint32_t(metaIndex) << 20);
        if (property.timeSampling != 0)
            info |= 0x100;
        if (!constant && !defaultRange)
            info |= 0x200;
        if (constant)
            info |= 0x800;
        if (!isArray || property.extent == 1)
            info |= 0x400;
        AppendLittleEndian(headers, info, 4);
        AppendLittleEndian(headers, count, width);
        // The optional fields have no marks of their own; only the flags in info tell which are
        // present, so each test here must match the flag set above.
        if (info & 0x200) {
            AppendLittleEndian(headers, range.first, width);
            AppendLittleEndian(headers, range.last, width);
        }
        if (info & 0x100)
            AppendLittleEndian(headers, property.timeSampling, width);
        AppendLittleEndian(headers, named.name.size(), width);
        AppendText(headers, named.name);
        if (metaIndex == 255) {
            AppendLittleEndian(headers, named.metaData.size(), width);
            AppendText(headers, named.metaData);
        }
        return m_file.group(slots);
    }

    BlockFile& m_file;
    MetaDataTable m_metaData;
};

Bytes FloatSamplePayload(const std::vector<float>& values) { return ValueBytes(values); }

} // namespace

// Each string ends in a zero byte, so "ab" and "c" become five bytes. An empty string still adds
// one byte, while an empty list adds none.
Bytes StringBytes(const std::vector<std::string>& strings)
{
    Bytes out;
    for (const std::string& text : strings) {
        AppendText(out, text);
        out.push_back(0);
    }
    return out;
}

// Uses four bytes per character and a four-byte zero as terminator.
Bytes WideStringBytes(const std::vector<std::u32string>& strings)
{
    Bytes out;
    for (const std::u32string& text : strings) {
        for (char32_t unit : text)
            AppendLittleEndian(out, uint32_t(unit), 4);
        AppendLittleEndian(out, 0, 4);
    }
    return out;
}

// The returned reference survives later additions: the vector holds unique_ptrs, so growing it
// moves pointers and not the specs themselves.
CompoundSpec& CompoundSpec::addCompound(const std::string& name, const std::string& metaData)
{
    auto property = std::make_unique<PropertySpec>();
    property->kind = PropertySpec::kCompound;
    property->compound.name = name;
    property->compound.metaData = metaData;
    properties.push_back(std::move(property));
    return properties.back()->compound;
}

// Takes the kind as an int because PropertySpec is only forward declared where the header declares
// this method, so its nested enum can't be named there.
PropertySpec& CompoundSpec::addSimple(int kind, const std::string& name, Pod pod, uint8_t extent,
    uint32_t timeSampling, const std::string& metaData)
{
    auto property = std::make_unique<PropertySpec>();
    property->kind = PropertySpec::Kind(kind);
    property->compound.name = name;
    property->compound.metaData = metaData;
    property->pod = pod;
    property->extent = extent;
    property->timeSampling = timeSampling;
    properties.push_back(std::move(property));
    return *properties.back();
}

void CompoundSpec::addScalar(const std::string& name, Pod pod, uint8_t extent, std::vector<Bytes> samples,
    uint32_t timeSampling, const std::string& metaData)
{
    addSimple(PropertySpec::kScalar, name, pod, extent, timeSampling, metaData).scalarSamples = std::move(samples);
}

void CompoundSpec::addArray(const std::string& name, Pod pod, uint8_t extent, std::vector<ArraySampleSpec> samples,
    uint32_t timeSampling, const std::string& metaData, bool scalarLike)
{
    PropertySpec& property = addSimple(PropertySpec::kArray, name, pod, extent, timeSampling, metaData);
    property.arraySamples = std::move(samples);
    // Changes only the kind bits in the header record, 3 instead of 2; the samples are stored as
    // for other arrays.
    property.scalarLike = scalarLike;
}

// The reference stays valid as more children are added, because each child is held by its own
// unique_ptr.
ObjectSpec& ObjectSpec::addChild(const std::string& name, const std::string& metaData)
{
    auto child = std::make_unique<ObjectSpec>();
    child->name = name;
    child->metaData = metaData;
    children.push_back(std::move(child));
    return *children.back();
}

// The default sampling must be the first record added: specs start with timeSampling 0, and
// simple() leaves that index out of the header.
ArchiveWriter::ArchiveWriter()
{
    m_top.name = "ABC";
    addTimeSampling(1.0, {0.0});
}

// A record is maxSamples, the time per cycle, the number of times and the times, so one stored
// time makes 4 + 8 + 4 + 8 = 24 bytes. The returned index is the record's position, which finish()
// keeps.
uint32_t ArchiveWriter::addTimeSampling(double timePerCycle, std::vector<double> storedTimes, uint32_t maxSamples)
{
    Bytes record;
    AppendLittleEndian(record, maxSamples, 4);
    Bytes tpc = ValueBytes(std::vector<double>{timePerCycle});
    record.insert(record.end(), tpc.begin(), tpc.end());
    AppendLittleEndian(record, storedTimes.size(), 4);
    Bytes times = ValueBytes(storedTimes);
    record.insert(record.end(), times.begin(), times.end());
    m_timeSamplingRecords.push_back(std::move(record));
    return uint32_t(m_timeSamplingRecords.size() - 1);
}

// Starts with a fresh file and serializer and leaves the specs unchanged, so it can be called
// again after more has been added.
Bytes ArchiveWriter::finish()
{
    BlockFile file;
    const uint64_t layoutVersion = file.data(ValueBytes(std::vector<int32_t>{0}));
    const uint64_t libraryVersion = file.data(ValueBytes(std::vector<int32_t>{10812}));
    ArchiveSerializer serializer(file);
    const uint64_t top = serializer.object(m_top);
    const uint64_t archiveMetaData = file.data(Bytes(m_archiveMetaData.begin(), m_archiveMetaData.end()));
    Bytes samplings;
    for (const Bytes& record : m_timeSamplingRecords)
        samplings.insert(samplings.end(), record.begin(), record.end());
    const uint64_t timeSamplings = file.data(samplings);
    // Must follow serializer.object(), which fills the table.
    const uint64_t metaData = file.data(serializer.metaDataBlock());
    // Entries of the root group are told apart by position alone, so this order is fixed.
    const uint64_t root = file.group({layoutVersion, libraryVersion, top, archiveMetaData, timeSamplings, metaData});
    return file.finish(root);
}

// For "AbcGeom_Xform_v3", ".xform" and false the text is
// "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform".
std::string SchemaObjectMetaData(const std::string& title, const std::string& defaultCompound, bool geometry)
{
    std::string text = "schema=" + title;
    if (geometry)
        text += ";schemaBaseType=AbcGeom_GeomBase_v1";
    return text + ";schemaObjTitle=" + title + ":" + defaultCompound;
}

// The number of samples comes from spec.values alone. Without values, .inherits and .ops get no
// samples, even if spec.inherits or spec.ops is filled.
ObjectSpec& AddXform(ObjectSpec& parent, const std::string& name, const XformSpec& spec)
{
    ObjectSpec& object = parent.addChild(name, SchemaObjectMetaData("AbcGeom_Xform_v3", ".xform", false));
    CompoundSpec& xform = object.properties.addCompound(".xform", "schema=AbcGeom_Xform_v3");
    const size_t count = spec.values.size();
    std::vector<Bytes> inherits;
    std::vector<Bytes> values;
    for (size_t i = 0; i < count; ++i) {
        // Missing flags count as true, and flags beyond the number of value samples are ignored.
        const bool flag = i < spec.inherits.size() ? spec.inherits[i] : true;
        inherits.push_back(Bytes{uint8_t(flag ? 1 : 0)});
        values.push_back(ValueBytes(spec.values[i]));
    }
    xform.addScalar(".inherits", kBool, 1, inherits, spec.timeSampling);
    if (!spec.ops.empty()) {
        // The op codes form one scalar whose extent is the number of ops, so at most 255 fit. The
        // same bytes are repeated for each sample, which makes the property constant and stores
        // them once.
        xform.addScalar(".ops", kUint8, uint8_t(spec.ops.size()), std::vector<Bytes>(count, spec.ops), 0);
        // The extent is taken from the first sample, so the other samples need the same number of
        // channels, at most 255.
        if (!spec.values.empty() && !spec.values[0].empty())
            xform.addScalar(".vals", kFloat64, uint8_t(spec.values[0].size()), values, spec.timeSampling);
    }
    xform.addScalar("isNotConstantIdentity", kBool, 1, {Bytes{1}});
    return object;
}

namespace {

// Without indices the values become one array under the parameter's name. With them, that name
// becomes a compound holding .vals and .indices, and the metadata goes on both the compound and
// .vals.
void AddGeomParam(CompoundSpec& geometry, const GeomParamSpec& spec, uint8_t extent, uint32_t timeSampling,
    const std::string& interpretation)
{
    const std::string metaData = "arrayExtent=1;geoScope=" + spec.scope + ";interpretation=" + interpretation +
        ";isGeomParam=true;podExtent=" + std::to_string(extent) + ";podName=float32_t";
    std::vector<ArraySampleSpec> values;
    for (const auto& sample : spec.values)
        values.push_back({FloatSamplePayload(sample), {}});
    if (spec.indices.empty()) {
        geometry.addArray(spec.name, kFloat32, extent, values, timeSampling, metaData);
        return;
    }
    CompoundSpec& indexed = geometry.addCompound(spec.name, metaData);
    indexed.addArray(".vals", kFloat32, extent, values, timeSampling, metaData);
    std::vector<ArraySampleSpec> indices;
    for (const auto& sample : spec.indices)
        indices.push_back({ValueBytes(sample), {}});
    indexed.addArray(".indices", kUint32, 1, indices, timeSampling);
}

} // namespace

// Positions, face indices and face counts may have different numbers of samples, but they share
// one time sampling. Topology that doesn't change can be given as a single sample.
ObjectSpec& AddPolyMesh(ObjectSpec& parent, const std::string& name, const MeshSpec& spec,
    const std::string& schemaTitle)
{
    ObjectSpec& object = parent.addChild(name, SchemaObjectMetaData(schemaTitle, ".geom", true));
    CompoundSpec& geometry =
        object.properties.addCompound(".geom", "schema=" + schemaTitle + ";schemaBaseType=AbcGeom_GeomBase_v1");
    std::vector<Bytes> bounds;
    std::vector<ArraySampleSpec> positions;
    for (const auto& sample : spec.positions) {
        double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        // Stops before an incomplete last triple. A sample without a full point keeps the zero box
        // set above, so each position sample still has its bounds.
        for (size_t i = 0; i + 2 < sample.size(); i += 3) {
            for (size_t axis = 0; axis < 3; ++axis) {
                // The first point seeds both corners; starting from the zeros would always pull
                // the origin into the box. Points (1, 2, 3) and (4, 0, 5) give low 1, 0, 3 and
                // high 4, 2, 5.
                low[axis] = i == 0 ? sample[i + axis] : std::min<double>(low[axis], sample[i + axis]);
                high[axis] = i == 0 ? sample[i + axis] : std::max<double>(high[axis], sample[i + axis]);
            }
        }
        bounds.push_back(ValueBytes(std::vector<double>{low[0], low[1], low[2], high[0], high[1], high[2]}));
        positions.push_back({FloatSamplePayload(sample), {}});
    }
    std::vector<ArraySampleSpec> indices;
    for (const auto& sample : spec.faceIndices)
        indices.push_back({ValueBytes(sample), {}});
    std::vector<ArraySampleSpec> counts;
    for (const auto& sample : spec.faceCounts)
        counts.push_back({ValueBytes(sample), {}});
    geometry.addScalar(".selfBnds", kFloat64, 6, bounds, spec.timeSampling, "interpretation=box");
    geometry.addArray("P", kFloat32, 3, positions, spec.timeSampling, "geoScope=vtx;interpretation=point");
    geometry.addArray(".faceIndices", kInt32, 1, indices, spec.timeSampling);
    geometry.addArray(".faceCounts", kInt32, 1, counts, spec.timeSampling);
    if (spec.hasNormals)
        AddGeomParam(geometry, spec.normals, 3, spec.timeSampling, "normal");
    if (spec.hasUVs)
        AddGeomParam(geometry, spec.uvs, 2, spec.timeSampling, "vector");
    return object;
}

// Nests .material, .nodes, one compound per node, and params inside each node. All the values are
// single samples on time sampling 0, so they are written as constant.
ObjectSpec& AddMaterial(ObjectSpec& parent, const std::string& name, const std::vector<MaterialNodeSpec>& nodes)
{
    ObjectSpec& object =
        parent.addChild(name, SchemaObjectMetaData("AbcMaterial_Material_v1", ".material", false));
    CompoundSpec& material = object.properties.addCompound(".material", "schema=AbcMaterial_Material_v1");
    CompoundSpec& network = material.addCompound(".nodes");
    for (const MaterialNodeSpec& node : nodes) {
        CompoundSpec& compound = network.addCompound(node.name);
        compound.addScalar("target", kString, 1, {StringBytes({node.target})});
        compound.addScalar("type", kString, 1, {StringBytes({node.type})});
        // Added even when the node has no parameters; it is then an empty compound with a header
        // record and offset 0.
        CompoundSpec& params = compound.addCompound("params");
        for (const auto& [param, value] : node.floatParams)
            params.addScalar(param, kFloat32, 1, {ValueBytes(std::vector<float>{value})});
        // The extent is fixed at 3, so each colour must hold exactly three floats.
        for (const auto& [param, value] : node.colorParams)
            params.addScalar(param, kFloat32, 3, {ValueBytes(value)}, 0, "interpretation=rgb");
        for (const auto& [param, value] : node.stringParams)
            params.addScalar(param, kString, 1, {StringBytes({value})});
        for (const auto& [param, value] : node.wideStringParams)
            params.addScalar(param, kWstring, 1, {WideStringBytes({value})});
        // The strings vary in length, so their number can't be worked out from the payload size
        // and is given as the dimension: "a" and "b.c" make 6 bytes with dimension 2. A node
        // without connections gets no such property.
        if (!node.connections.empty())
            compound.addArray(".connections", kString, 1,
                {{StringBytes(node.connections), {uint64_t(node.connections.size())}}});
    }
    return object;
}

} // namespace abc_test_writer
