#pragma once
// The shared state behind the reading handles: the opened archive, each
// object's group and child headers, each compound's property records.
// Handles hold these through shared pointers, so a child keeps its parents
// and the archive alive.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_headers.h"
#include "scene/formats/alembic/archive/abc_time_sampling.h"
#include "scene/formats/alembic/archive/ogawa_file.h"

#include <memory>
#include <string>
#include <vector>

namespace zev_alembic {
namespace AbcCoreAbstract {

// Objects and compounds nest at most this deep; deeper ones are invalid.
inline constexpr int kMaxObjectDepth = 256;
inline constexpr int kMaxCompoundDepth = 64;

struct ArchiveState;
class ObjectReader;
class CompoundPropertyReader;

struct ArchiveState {
    std::shared_ptr<ogawa::ByteSource> bytes;
    std::string name;
    int32_t archiveVersion = 0;
    MetaData metaData;
    std::vector<TimeSamplingPtr> timeSamplings;
    std::vector<index_t> maxSamples;
    // Entry 0 is the empty metadata.
    std::vector<MetaData> metaDataTable;
    uint64_t topRef = 0;
    // The top object, kept while someone holds it, so that every handle on
    // it shares one reader.
    std::weak_ptr<ObjectReader> top;
    // Instances being resolved right now (bounded, see abc_instances.h).
    int instancesResolving = 0;
};

class ObjectReader {
public:
    struct Child {
        ObjectHeader header;
        uint64_t groupRef = 0;
        bool groupPresent = false;
    };

    ObjectReader(std::shared_ptr<ArchiveState> archive, std::shared_ptr<ObjectReader> parent, ObjectHeader header,
        uint64_t groupRef);

    const std::shared_ptr<ArchiveState>& archive() const { return m_archive; }
    const std::shared_ptr<ObjectReader>& parent() const { return m_parent; }
    const ObjectHeader& header() const { return m_header; }
    uint64_t groupRef() const { return m_groupRef; }
    bool valid() const { return m_valid; }
    const std::vector<Child>& children() const { return m_children; }
    // Null when the child cannot be read (missing group, a group that is one
    // of its ancestors, nesting too deep).
    std::shared_ptr<ObjectReader> child(size_t index, const std::shared_ptr<ObjectReader>& self);
    std::shared_ptr<CompoundPropertyReader> properties(const std::shared_ptr<ObjectReader>& self);

private:
    bool isAncestorGroup(uint64_t groupRef) const;

    std::shared_ptr<ArchiveState> m_archive;
    std::shared_ptr<ObjectReader> m_parent;
    ObjectHeader m_header;
    uint64_t m_groupRef = 0;
    int m_depth = 0;
    bool m_valid = false;
    uint64_t m_propertiesRef = 0;
    bool m_propertiesPresent = false;
    std::vector<Child> m_children;
    std::vector<std::weak_ptr<ObjectReader>> m_childReaders;
    std::weak_ptr<CompoundPropertyReader> m_properties;
};

// One property of a compound as its header record describes it.
struct PropertyRecord {
    PropertyHeader header;
    index_t numSamples = 0;
    index_t firstChanged = 0;
    index_t lastChanged = 0;
    uint64_t groupRef = 0;
    bool groupPresent = false;

    bool isConstant() const { return firstChanged == 0; }
};

class CompoundPropertyReader {
public:
    CompoundPropertyReader(std::shared_ptr<ArchiveState> archive, std::shared_ptr<ObjectReader> object,
        std::shared_ptr<CompoundPropertyReader> parent, PropertyHeader header, uint64_t groupRef,
        bool groupPresent);

    const std::shared_ptr<ArchiveState>& archive() const { return m_archive; }
    const std::shared_ptr<ObjectReader>& object() const { return m_object; }
    const std::shared_ptr<CompoundPropertyReader>& parent() const { return m_parent; }
    const PropertyHeader& header() const { return m_header; }
    uint64_t groupRef() const { return m_groupRef; }
    bool valid() const { return m_valid; }
    const std::vector<PropertyRecord>& records() const { return m_records; }
    const PropertyRecord* find(const std::string& name) const;
    bool isAncestorGroup(uint64_t groupRef) const;
    int depth() const { return m_depth; }

private:
    std::shared_ptr<ArchiveState> m_archive;
    std::shared_ptr<ObjectReader> m_object;
    std::shared_ptr<CompoundPropertyReader> m_parent;
    PropertyHeader m_header;
    uint64_t m_groupRef = 0;
    int m_depth = 0;
    bool m_valid = false;
    std::vector<PropertyRecord> m_records;
};

} // namespace AbcCoreAbstract
} // namespace zev_alembic
