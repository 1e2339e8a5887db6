/*
 * Turns an instance object into the group reference of the object it stands for. The source path
 * is read from sample 0 of the instance's string property and then walked from the archive's top
 * object, one child name at a time. ObjectReader::child() calls in here and the walk calls child()
 * again, so instances met along the path are resolved by recursion, bounded by a counter in the
 * shared ArchiveState.
 */
#include "scene/formats/alembic/archive/abc_instances.h"

#include "scene/formats/alembic/archive/abc_sample_decoding.h"

#include <string>

namespace zev_alembic::AbcCoreAbstract {

namespace {

// The comparison is strict: four nested resolutions may run and the fifth is refused.
constexpr int kMaxInstanceChain = 4;

bool ReadInstanceSource(const std::shared_ptr<ObjectReader>& instance, std::string& path)
{
    const std::shared_ptr<CompoundPropertyReader> properties = instance->properties(instance);
    const PropertyRecord* record = properties->valid() ? properties->find(".instanceSource") : nullptr;
    if (!record || !record->groupPresent || !record->header.isScalar() ||
        record->header.getDataType().getPod() != kStringPOD || record->numSamples < 1)
        return false;
    const ogawa::ByteSource& bytes = *instance->archive()->bytes;
    ogawa::Group group;
    std::vector<uint8_t> payload;
    bool emptyBlock = false;
    if (!ogawa::ReadGroup(bytes, record->groupRef, group) || group.children.empty() ||
        !ReadSamplePayload(bytes, group.children[0], payload, emptyBlock))
        return false;
    // Asking for one string yields a vector of exactly one element, so [0] exists even for an
    // empty payload; the empty path is then refused below.
    path = SplitNarrowStrings(payload, 1)[0];
    return !path.empty() && path[0] == '/';
}

// Counts the instance resolutions under way, so that instances naming each
// other end.
class InstanceChainGuard {
public:
    explicit InstanceChainGuard(ArchiveState& archive) : m_archive(archive) { ++m_archive.instancesResolving; }
    ~InstanceChainGuard() { --m_archive.instancesResolving; }
    bool tooDeep() const { return m_archive.instancesResolving > kMaxInstanceChain; }

private:
    ArchiveState& m_archive;
};

} // namespace

bool ResolveInstanceGroup(const std::shared_ptr<ObjectReader>& instance, uint64_t& targetGroup)
{
    const std::shared_ptr<ArchiveState>& archive = instance->archive();
    InstanceChainGuard guard(*archive);
    std::string path;
    if (guard.tooDeep() || !ReadInstanceSource(instance, path))
        return false;

    // The archive holds its top object only weakly. If nobody has it open, a temporary one is
    // built, and each child reader keeps it alive as a parent during the walk.
    std::shared_ptr<ObjectReader> current = archive->top.lock();
    if (!current)
        current = std::make_shared<ObjectReader>(archive, nullptr, ObjectHeader("ABC", "/", archive->metaData), archive->topRef);
    size_t start = 1;
    while (current && start < path.size()) {
        // For "/a/b" the first pass takes "a" from 1 to 2 and the second takes "b" from 3 to the
        // end. Doubled or trailing slashes give empty names, which are skipped.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        size_t index = 0;
        while (index < current->children().size() && current->children()[index].header.getName() != name)
            ++index;
        // An unmatched name leaves index at the child count, for which child() returns null and
        // ends the walk.
        current = current->child(index, current);
    }
    // A path of "/" alone stops at the top object, which has no parent and is refused as a target.
    if (!current || current->parent() == nullptr)
        return false;
    targetGroup = current->groupRef();
    return true;
}

} // namespace zev_alembic::AbcCoreAbstract
