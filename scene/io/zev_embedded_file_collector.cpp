/*
 * Builds a map with one entry per resolved file path, so that different URLs leading to the same
 * file share an entry. HandleObject gathers an object's own URLs, then passes a collection to
 * ApplyToCollection to reach its members. Results pile up over successive calls, since nothing
 * here empties the map.
 */
#include "scene/io/zev_embedded_file_collector.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/model/zev_collection.h"

#include <new>

ZevEmbeddedFileCollector::ZevEmbeddedFileCollector(ZevManagerInterface* manager, const char* name,
                                                   NameSet skippedProperties)
    : ZevProcessor(manager, name), mSkipped(std::move(skippedProperties))
{
}

ZevEmbeddedFileCollector* ZevEmbeddedFileCollector::Create(ZevManagerInterface* manager, const char* name,
                                                           const NameSet& skippedProperties)
{
    void* block = ZevMalloc(sizeof(ZevEmbeddedFileCollector));
    if (!block)
        return nullptr;
    // The storage comes from ZevMalloc, so the object must not be released with delete. Construct
    // runs before the object is flagged as constructed.
    auto* collector = new (block) ZevEmbeddedFileCollector(manager, name, skippedProperties);
    collector->Construct(nullptr);
    collector->SetObjectFlags(eZevObjectConstructed, true);
    return collector;
}

bool ZevEmbeddedFileCollector::HandleObject(ZevObject* object)
{
    if (!object)
        return true;
    ZevManagerInterface* managerInterface = GetManagerInterface();
    ZevManager* manager = managerInterface ? managerInterface->GetManager() : nullptr;
    // Without a manager no URL can be resolved, but a collection's members are still visited.
    if (manager) {
        const ZevExternalRefResolver& resolver = manager->GetExternalRefResolver();
        const ZevDataType& urlType = ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl);
        for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
             property = object->GetNextProperty(property)) {
            if (property.GetPropertyDataType() != urlType)
                continue;
            const ZevString propertyName = property.GetHierarchicalName();
            if (mSkipped.count(propertyName) != 0)
                continue;
            const int count = ZevExternalRefResolver::GetUrlCount(property);
            for (int i = 0; i < count; ++i) {
                ZevString resolved;
                if (!resolver.GetResolvedUrl(property, i, resolved))
                    continue;
                FileEntry& entry = mFiles[ZevPathUtils::GetFullPath(resolved.Buffer())];
                entry.url = ZevExternalRefResolver::GetUrl(property, i);
                // The set drops repeats, so an object reached through two collections is recorded
                // once per property and index.
                entry.users[object].insert(PropertyUrl{propertyName, i});
            }
        }
    }
    if (!object->GetClassId().Is(ZevCollection::ClassId))
        return true;
    // Collections may hold each other in a cycle: each is walked once at a time.
    if (!mWalking.insert(object).second)
        return true;
    const bool result = ApplyToCollection(object);
    // Only a collection still being walked is skipped; one held by two parents is walked again for
    // the second.
    mWalking.erase(object);
    return result;
}
