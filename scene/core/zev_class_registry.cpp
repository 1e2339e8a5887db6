#include "scene/core/zev_class_registry.h"

#include <new>

#include "scene/core/zev_core_class_ids.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_message.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

namespace {

// ---- the core's own table: the object class alone

void AddLogLabels() { ZevMessageLabels::AddLogLabels(); }

const ZevClassRow kCoreRows[] = {
    {"ZevObject", &ZevObject::ClassId, nullptr, &ZevAllocateObject<ZevObject>, "Object", nullptr, nullptr,
     &AddLogLabels},
};
const ZevClassTable kCoreTable{kCoreRows, 1};

const ZevClassTable* gInstalledTable = nullptr;

// ---- the maps. Keys are copies, so renaming a record cannot unsort them.

struct ZevTypeKey {
    ZevString type;
    ZevString subType;
};

struct ZevTypeKeyLess {
    bool operator()(const ZevTypeKey& a, const ZevTypeKey& b) const
    {
        const int byType = a.type.Compare(b.type.Buffer());
        if (byType != 0)
            return byType < 0;
        return a.subType < b.subType;
    }
};

using ClassNameMap = ZevRedBlackTree<ZevString, ZevClassIdInfo*>;
// One map for every manager, so a manager made while another lives finds
// the classes too.
using ZevTypeMap = ZevRedBlackTree<ZevTypeKey, ZevClassIdInfo*, ZevTypeKeyLess>;

struct Registry {
    ClassNameMap names;
    ZevTypeMap types;
    // Every record the registry made or was handed, so a run-time class
    // whose name was taken is still destroyed with the others.
    ZevArray<ZevClassIdInfo*> owned;
    // The table the built-ins came from, so their static ids can be cleared.
    const ZevClassTable* registeredTable = nullptr;
    ZevManagerKnownClasses known;
};

// Never destroyed. A manager may live until the process ends (the game's
// converter keeps one), and then its classes are still registered: a
// registry destroyed at exit would leave their records (and a record whose
// static id was handed to another class) held by nothing. They stay owned
// here instead; the last manager to go still unregisters and frees them.
Registry& State()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

void Own(ZevClassIdInfo* info)
{
    if (State().owned.Find(info) < 0)
        State().owned.Add(info);
}

void InsertName(const ZevClassId& classId) { State().names.Insert(ZevString(classId.GetName()), classId.GetInfo()); }

void InsertType(const ZevClassId& classId, const char* type, const char* subType)
{
    State().types.Insert(ZevTypeKey{ZevString(type), ZevString(subType)}, classId.GetInfo());
}

const ZevCoreClass kCoreSlots[] = {ZevCoreClass::Document, ZevCoreClass::Scene, ZevCoreClass::Library,
                                   ZevCoreClass::Implementation};

void ResolveKnownClasses()
{
    ZevManagerKnownClasses& known = State().known;
    known.document = ZevManager::FindClass("ZevDocument");
    known.scene = ZevManager::FindClass("ZevScene");
    known.library = ZevManager::FindClass("ZevLibrary");
    known.node = ZevManager::FindClass("ZevNode");
    known.nodeAttribute = ZevManager::FindClass("ZevNodeAttribute");
    known.constraint = ZevManager::FindClass("ZevConstraint");
    known.deformer = ZevManager::FindClass("ZevDeformer");
    known.geometry = ZevManager::FindClass("ZevGeometry");
    known.geometryWeightedMap = ZevManager::FindClass("ZevGeometryWeightedMap");
    known.skin = ZevManager::FindClass("ZevSkin");
    known.cluster = ZevManager::FindClass("ZevCluster");
    known.characterPose = ZevManager::FindClass("ZevCharacterPose");
    known.animEvalClassic = ZevManager::FindClass("ZevAnimEvalClassic");

    ZevGetCoreClassId(ZevCoreClass::Document) = known.document;
    ZevGetCoreClassId(ZevCoreClass::Scene) = known.scene;
    ZevGetCoreClassId(ZevCoreClass::Library) = known.library;
    ZevGetCoreClassId(ZevCoreClass::Implementation) = ZevManager::FindClass("ZevImplementation");
}

// No static id, known class or core slot may keep pointing at a record
// about to be destroyed.
void ForgetRecord(const ZevClassIdInfo* info)
{
    if (const ZevClassTable* table = State().registeredTable) {
        for (int i = 0; i < table->count; ++i) {
            if (table->rows[i].classId->GetInfo() == info)
                *table->rows[i].classId = ZevClassId();
        }
    }
    ZevManagerKnownClasses& known = State().known;
    for (ZevClassId* id : {&known.document, &known.scene, &known.library, &known.node, &known.nodeAttribute,
                           &known.constraint, &known.deformer, &known.geometry, &known.geometryWeightedMap,
                           &known.skin, &known.cluster, &known.characterPose, &known.animEvalClassic}) {
        if (id->GetInfo() == info)
            *id = ZevClassId();
    }
    for (ZevCoreClass slot : kCoreSlots) {
        if (ZevGetCoreClassId(slot).GetInfo() == info)
            ZevGetCoreClassId(slot) = ZevClassId();
    }
}

} // namespace

// ---- table installation

void ZevSetBuiltInClassTable(const ZevClassTable* table) { gInstalledTable = table; }

const ZevClassTable& ZevGetBuiltInClassTable() { return gInstalledTable ? *gInstalledTable : kCoreTable; }

const ZevManagerKnownClasses& ZevGetManagerKnownClasses() { return State().known; }

// ---- registration

void ZevManager::RegisterClasses()
{
    Registry& registry = State();
    // A second run would overwrite the static ids with records no map holds.
    if (registry.registeredTable)
        return;
    const ZevClassTable& table = ZevGetBuiltInClassTable();
    registry.registeredTable = &table;
    for (int i = 0; i < table.count; ++i) {
        const ZevClassRow& row = table.rows[i];
        const ZevClassId id(row.name, row.parent ? *row.parent : ZevClassId(), row.allocator, row.zevType,
                            row.zevSubType);
        Own(id.GetInfo());
        InsertName(id);
        if (row.zevType)
            InsertType(id, row.zevType, row.zevSubType);
        *row.classId = id;
        if (row.objectTypePrefix)
            id.SetObjectTypePrefix(row.objectTypePrefix);
        if (row.afterRegistration)
            row.afterRegistration();
    }
    ResolveKnownClasses();
}

void ZevManager::UnregisterAllClasses()
{
    Registry& registry = State();
    ZevMessageLabels::RemoveLogLabels();
    if (const ZevClassTable* table = registry.registeredTable) {
        for (int i = 0; i < table->count; ++i) {
            if (table->rows[i].beforeUnregistration)
                table->rows[i].beforeUnregistration();
        }
        for (int i = 0; i < table->count; ++i)
            *table->rows[i].classId = ZevClassId();
    }
    registry.known = ZevManagerKnownClasses();
    for (ZevCoreClass slot : kCoreSlots)
        ZevGetCoreClassId(slot) = ZevClassId();
    registry.names.Clear();
    registry.types.Clear();
    for (int i = 0; i < registry.owned.GetCount(); ++i) {
        ZevClassId id(registry.owned[i]);
        id.Destroy();
    }
    registry.owned.Clear();
    registry.registeredTable = nullptr;
}

ZevClassId ZevManager::RegisterRuntimeClass(const char* name, const ZevClassId& parent, ZevObjectAllocator allocator,
                                             const char* zevType, const char* zevSubType)
{
    const ZevClassId id(name, parent, allocator, zevType, zevSubType);
    Own(id.GetInfo());
    InsertName(id);
    if (zevType)
        InsertType(id, zevType, zevSubType);
    return id;
}

bool ZevManager::RegisterClassRecord(const ZevClassId& classId)
{
    if (classId.IsNull())
        return false;
    const auto result = State().names.Insert(ZevString(classId.GetName()), classId.GetInfo());
    // Only a record the map took is the registry's to destroy.
    if (result.inserted)
        Own(classId.GetInfo());
    return true;
}

ZevClassId ZevManager::ReplaceAllocator(const ZevClassId& classId, ZevObjectAllocator allocator)
{
    classId.SetAllocator(allocator);
    return classId;
}

void ZevManager::UnregisterClass(ZevClassId classId)
{
    if (classId.IsNull())
        return;
    // Registered subclasses go first: their records name this one as parent,
    // and asking them Is() afterwards would read a destroyed record.
    // Each removal changes the list, so the search starts over after it.
    const ZevArray<ZevClassIdInfo*>& records = State().owned;
    for (int i = 0; i < records.GetCount();) {
        ZevClassIdInfo* record = records[i];
        if (record->parent == classId.GetInfo() && record != classId.GetInfo()) {
            UnregisterClass(ZevClassId(record));
            i = 0;
        } else {
            ++i;
        }
    }
    // Documents too: an object must not outlive the record it points at.
    ZevArray<ZevObject*> doomed;
    for (const ZevListedObjects* list : {&mObjects, &mDocuments}) {
        for (int slot = 0; slot < list->GetSlotCount(); ++slot) {
            ZevObject* object = list->GetSlot(slot);
            if (object && (object->GetRuntimeClassId().Is(classId) || object->GetClassId().Is(classId)))
                doomed.Add(object);
        }
    }
    // Destroying one object can take its sources with it: destroy only what
    // is still listed.
    for (int i = 0; i < doomed.GetCount(); ++i) {
        ZevObject* object = doomed[i];
        if (mObjects.ContainsUnmarked(object) || mDocuments.ContainsUnmarked(object))
            object->Destroy(false);
    }

    Registry& registry = State();
    ZevClassIdInfo* info = classId.GetInfo();
    // Entries are removed only when they hold this very record: another
    // class may have the same name or (type, subtype) pair.
    if (auto* node = registry.names.Find(ZevString(classId.GetName())); node && node->value == info)
        registry.names.Erase(node);
    const ZevTypeKey key{ZevString(info->zevTypeName), ZevString(info->zevSubTypeName)};
    if (auto* node = registry.types.Find(key); node && node->value == info)
        registry.types.Erase(node);
    const int owned = registry.owned.Find(info);
    if (owned >= 0)
        registry.owned.RemoveAt(owned);
    ForgetRecord(info);
    classId.Destroy();
}

// ---- look-ups

ZevClassId ZevManager::FindClass(const char* className)
{
    if (!className)
        return ZevClassId();
    const auto* node = State().names.Find(ZevString(className));
    return ZevClassId(node ? node->value : nullptr);
}

ZevClassId ZevManager::FindClassByZevType(const char* zevType, const char* zevSubType)
{
    const auto* node = State().types.Find(ZevTypeKey{ZevString(zevType), ZevString(zevSubType)});
    return ZevClassId(node ? node->value : nullptr);
}

int ZevManager::GetClassCount() { return State().names.GetCount(); }

int ZevManager::GetClassRecordCount() { return State().owned.GetCount(); }

int ZevManager::GetZevTypeClassCount() { return State().types.GetCount(); }

ZevClassId ZevManager::NextClass(const ZevClassId& previous)
{
    const ClassNameMap& names = State().names;
    if (previous.IsNull()) {
        const auto* first = names.First();
        return ZevClassId(first ? first->value : nullptr);
    }
    auto* node = names.Find(ZevString(previous.GetName()));
    if (!node)
        return ZevClassId();
    node = ClassNameMap::Next(node);
    return ZevClassId(node ? node->value : nullptr);
}
