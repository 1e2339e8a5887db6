/*
 * Builds the readers for objects and compound properties from the archive's groups. Each
 * constructor reads its group, parses the headers block at its end and pairs the headers with the
 * group's other children; child readers are created on demand. Readers hold their parents strongly
 * and their children weakly, which shares one reader among handles without ownership cycles. Since
 * references come from the file, depth limits and ancestor checks stop nesting that would never
 * end.
 */
#include "scene/formats/alembic/archive/abc_reader_state.h"

#include "scene/formats/alembic/archive/abc_header_parsing.h"
#include "scene/formats/alembic/archive/abc_instances.h"

#include <set>

namespace zev_alembic::AbcCoreAbstract {

namespace {

// Is the group one of the reader's own or its parents' (a cycle)?
template <class READER> bool GroupInParentChain(const READER* reader, uint64_t groupRef)
{
    // The empty group has nothing below it and may be referenced at several levels, so meeting it
    // again is no cycle.
    if (groupRef == ogawa::kEmptyGroupRef)
        return false;
    for (; reader; reader = reader->parent().get()) {
        if (reader->groupRef() == groupRef)
            return true;
    }
    return false;
}

// The headers block that ends a non-empty object or compound group.
bool ReadTrailingHeaders(const ogawa::ByteSource& bytes, const ogawa::Group& group, std::vector<uint8_t>& block)
{
    return !group.children.empty() && ogawa::IsDataRef(group.children.back()) &&
        ogawa::ReadData(bytes, group.children.back(), block);
}

} // namespace

ObjectReader::ObjectReader(std::shared_ptr<ArchiveState> archive, std::shared_ptr<ObjectReader> parent,
    ObjectHeader header, uint64_t groupRef)
    : m_archive(std::move(archive)), m_parent(std::move(parent)), m_header(std::move(header)), m_groupRef(groupRef)
{
    m_depth = m_parent ? m_parent->m_depth + 1 : 0;
    const ogawa::ByteSource& bytes = *m_archive->bytes;
    ogawa::Group group;
    if (!ogawa::ReadGroup(bytes, groupRef, group))
        return;
    // Set before the headers are parsed: an object whose headers are damaged stays valid but shows
    // no children.
    m_valid = true;
    if (group.children.empty()) {
        m_propertiesPresent = true;
        return;
    }
    // The properties group comes first and the headers block last, so a group with a single child
    // can hold no properties.
    if (group.children.size() >= 2 && !ogawa::IsDataRef(group.children[0])) {
        m_propertiesRef = group.children[0];
        m_propertiesPresent = true;
    }

    std::vector<uint8_t> block;
    std::vector<ObjectHeader> headers;
    if (!ReadTrailingHeaders(bytes, group, block) || !ParseChildObjectHeaders(block, *m_archive, m_header.getFullName(), headers))
        return;

    // Child i is group child i + 1; the last group child is the headers.
    // Repeated names count once, the first one winning.
    std::set<std::string> seen;
    // The group index follows the header's position and not the size of m_children. With headers
    // A, A, B the second A is dropped, and B becomes child 1 but still uses group child 3.
    for (size_t i = 0; i < headers.size(); ++i) {
        if (!seen.insert(headers[i].getName()).second)
            continue;
        Child child;
        child.header = std::move(headers[i]);
        const size_t groupIndex = i + 1;
        if (groupIndex + 1 < group.children.size() && !ogawa::IsDataRef(group.children[groupIndex])) {
            child.groupRef = group.children[groupIndex];
            child.groupPresent = true;
        }
        // A child without a usable group is listed all the same, so its header can be seen while
        // child() returns null for it.
        m_children.push_back(std::move(child));
    }
    m_childReaders.resize(m_children.size());
}

bool ObjectReader::isAncestorGroup(uint64_t groupRef) const { return GroupInParentChain(this, groupRef); }

// The self argument must be the shared pointer that owns this reader, because the new child stores
// it as its parent.
std::shared_ptr<ObjectReader> ObjectReader::child(size_t index, const std::shared_ptr<ObjectReader>& self)
{
    if (index >= m_children.size())
        return nullptr;
    // While someone holds the child, the same reader is returned, so handles on one object compare
    // equal by pointer.
    if (auto cached = m_childReaders[index].lock())
        return cached;
    const Child& record = m_children[index];
    if (!record.groupPresent || m_depth + 1 > kMaxObjectDepth || isAncestorGroup(record.groupRef))
        return nullptr;
    // An instance is first opened on its own group, because resolving it means reading its source
    // path from its own properties.
    auto reader = std::make_shared<ObjectReader>(m_archive, self, record.header, record.groupRef);
    if (!reader->valid())
        return nullptr;
    // An instance reads as its target, under its own name and path.
    uint64_t targetGroup = 0;
    // If the source cannot be resolved, or it names an ancestor and would nest without end, the
    // reader on the instance's own group is kept.
    if (record.header.getMetaData().get("isInstance") == "1" && ResolveInstanceGroup(reader, targetGroup) &&
        !isAncestorGroup(targetGroup)) {
        reader = std::make_shared<ObjectReader>(m_archive, self, record.header, targetGroup);
        if (!reader->valid())
            return nullptr;
    }
    m_childReaders[index] = reader;
    return reader;
}

std::shared_ptr<CompoundPropertyReader> ObjectReader::properties(const std::shared_ptr<ObjectReader>& self)
{
    if (auto cached = m_properties.lock())
        return cached;
    // The top compound has no parent compound and a nameless header. A missing properties group
    // still gives a reader, but an invalid one, so callers test valid() rather than null.
    auto reader = std::make_shared<CompoundPropertyReader>(m_archive, self, nullptr,
        PropertyHeader("", kCompoundProperty, MetaData(), DataType(), nullptr), m_propertiesRef,
        m_valid && m_propertiesPresent);
    m_properties = reader;
    return reader;
}

CompoundPropertyReader::CompoundPropertyReader(std::shared_ptr<ArchiveState> archive,
    std::shared_ptr<ObjectReader> object, std::shared_ptr<CompoundPropertyReader> parent, PropertyHeader header,
    uint64_t groupRef, bool groupPresent)
    : m_archive(std::move(archive)), m_object(std::move(object)), m_parent(std::move(parent)),
      m_header(std::move(header)), m_groupRef(groupRef)
{
    m_depth = m_parent ? m_parent->m_depth + 1 : 0;
    // The cycle check starts at the parent, as this reader's own reference is already set and
    // would match itself.
    if (!groupPresent || m_depth > kMaxCompoundDepth || (m_parent && m_parent->isAncestorGroup(groupRef)))
        return;
    const ogawa::ByteSource& bytes = *m_archive->bytes;
    ogawa::Group group;
    if (!ogawa::ReadGroup(bytes, groupRef, group))
        return;
    if (group.children.empty()) {
        m_valid = true;
        return;
    }
    std::vector<uint8_t> block;
    // Stricter than for objects: a compound whose headers cannot be read stays invalid as a whole.
    if (!ReadTrailingHeaders(bytes, group, block) || !ParsePropertyHeaders(block, *m_archive, m_records))
        return;
    for (size_t i = 0; i < m_records.size(); ++i) {
        // Property i is group child i, with no offset as for objects; the bound keeps the trailing
        // headers block from being taken for a property.
        if (i + 1 < group.children.size() && !ogawa::IsDataRef(group.children[i])) {
            m_records[i].groupRef = group.children[i];
            m_records[i].groupPresent = true;
        }
    }
    m_valid = true;
}

const PropertyRecord* CompoundPropertyReader::find(const std::string& name) const
{
    // Linear search in stored order, so the first of several equal names wins. The pointer lives
    // as long as this reader.
    for (const PropertyRecord& record : m_records) {
        if (record.header.getName() == name)
            return &record;
    }
    return nullptr;
}

bool CompoundPropertyReader::isAncestorGroup(uint64_t groupRef) const { return GroupInParentChain(this, groupRef); }

} // namespace zev_alembic::AbcCoreAbstract
