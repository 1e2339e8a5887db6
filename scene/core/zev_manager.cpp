/*
 * Creates and destroys managers, makes and lists the objects they own, and answers the per-manager
 * services. CreateNewObjectFromClassId is the path by which objects, the three libraries and the
 * default evaluator included, come into being, and AddObject then files them under documents or
 * other objects. RemoveObject takes them out again, at once or when a batch ends, and both Clear
 * and the destructor rely on that while DestroyListed walks a list. A process-wide count decides
 * which constructor fills the shared registries and which destructor empties them. Hooks installed
 * by higher libraries supply the parts the core cannot build itself.
 */
#include "scene/core/zev_manager.h"

#include "scene/core/zev_class_registry.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_core_class_ids.h"
#include "scene/core/zev_data_type_registry.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_localization.h"
#include "scene/core/zev_message_emitter.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_peripheral.h"
#include "scene/core/zev_symbol.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_translation_table.h"

#include <libxml/parser.h>

#include <algorithm>
#include <functional>
#include <new>

namespace {

// Process-wide; managers live on one thread at a time.
int gManagerCount = 0;
// Set only by a manager made while the count is 0. With A and B alive, destroying A makes this
// null, and a later C does not take the place because the count is still 1.
ZevManager* gFirstManager = nullptr;
ZevLibraryShutdownHook gHdf5Shutdown = nullptr;
ZevLibraryShutdownHook gKeyPoolCreate = nullptr;
ZevLibraryShutdownHook gKeyPoolRelease = nullptr;
ZevUserNotificationDestroyHook gUserNotificationDestroy = nullptr;
ZevUserNotificationEmitterHook gUserNotificationEmitter = nullptr;
ZevIOPluginRegistryCreateHook gIOPluginRegistryCreate = nullptr;
ZevIOPluginRegistryDestroyHook gIOPluginRegistryDestroy = nullptr;

constexpr int kFileFormatVersion = 7500;

bool IsDocumentClass(const ZevObject* object) { return object->GetClassId().Is(ZevGetCoreClassId(ZevCoreClass::Document)); }

ZevMessageEmitterList* NewEmitterList()
{
    return new (ZevMalloc(sizeof(ZevMessageEmitterList))) ZevMessageEmitterList();
}

// Counterpart of NewEmitterList: the list sits in a ZevMalloc block, so its destructor is run by
// hand and the block goes back through ZevFree, not through delete.
void DeleteEmitterList(ZevMessageEmitterList* list)
{
    list->~ZevMessageEmitterList();
    ZevFree(list);
}

} // namespace

void ZevSetHdf5ShutdownHook(ZevLibraryShutdownHook hook) { gHdf5Shutdown = hook; }

// Install these before the first manager is made: the create hook is read only in
// SetUpProcessState, so one installed later waits until a new first manager appears.
void ZevSetKeyPoolHooks(ZevLibraryShutdownHook create, ZevLibraryShutdownHook release)
{
    gKeyPoolCreate = create;
    gKeyPoolRelease = release;
}

void ZevSetUserNotificationHooks(ZevUserNotificationDestroyHook destroy, ZevUserNotificationEmitterHook emitter)
{
    gUserNotificationDestroy = destroy;
    gUserNotificationEmitter = emitter;
}

// Read in each manager's constructor, so a manager that already exists gets no registry from a
// later call.
void ZevSetIOPluginRegistryHooks(ZevIOPluginRegistryCreateHook create, ZevIOPluginRegistryDestroyHook destroy)
{
    gIOPluginRegistryCreate = create;
    gIOPluginRegistryDestroy = destroy;
}

// ---- creation and identity

ZevManager* ZevManager::Create()
{
    void* block = ZevMalloc(sizeof(ZevManager));
    return block ? new (block) ZevManager() : nullptr;
}

ZevManager::ZevManager()
{
    const bool first = gManagerCount == 0;
    // The registries must be filled before CreateLibraries below, which asks the factory for
    // objects of a registered class. Later managers find them ready and skip this block.
    if (first) {
        SetUpProcessState();
        gFirstManager = this;
        RegisterClasses();
        RegisterDataTypes();
    }
    CreateLibraries();
    // Both hooks are required, so that no registry is made without a way for the destructor to
    // free it.
    if (gIOPluginRegistryCreate && gIOPluginRegistryDestroy)
        mIOPluginRegistry = gIOPluginRegistryCreate(this);
    ++gManagerCount;
}

// The destructor is protected, so callers cannot use delete, and the memory is returned here to
// the allocator that Create took it from. The pointer is dead once this returns.
void ZevManager::Destroy()
{
    this->~ZevManager();
    ZevFree(this);
}

ZevManager::~ZevManager()
{
    // While every service a plug-in may use on terminating still exists.
    UnloadAllPlugins();
    // First, while the emitter list that holds its log file still exists.
    if (mUserNotification && gUserNotificationDestroy)
        gUserNotificationDestroy(this);
    mUserNotification = nullptr;

    // Objects destroyed during an open batch are still listed: they must
    // leave the lists before the loops below visit them.
    FlushPendingRemovals();
    // With no batch open, each RemoveObject made by the destructions below takes effect at once
    // instead of only marking the entry.
    mBatchDepth = 0;

    // The two inner libraries go before the root library that contains them. Membership is tested
    // by pointer in the document list, so a library destroyed earlier is not touched.
    for (ZevObject** library : {&mUserLibrary, &mSystemLibrary, &mRootLibrary}) {
        // The caller may have destroyed a library already.
        if (*library && mDocuments.ContainsUnmarked(*library))
            (*library)->Destroy(false);
        *library = nullptr;
    }
    // System objects are not spared here, unlike in Clear. The default evaluator is listed like
    // other objects and goes with the second call, which is why its pointer is merely reset
    // afterwards.
    DestroyListed(mDocuments, false);
    DestroyListed(mObjects, false);
    mDefaultEvaluator = nullptr;
    if (mExternalRefResolver) {
        mExternalRefResolver->~ZevExternalRefResolver();
        ZevFree(mExternalRefResolver);
        mExternalRefResolver = nullptr;
    }
    if (mIOPluginRegistry) {
        gIOPluginRegistryDestroy(mIOPluginRegistry);
        mIOPluginRegistry = nullptr;
    }
    mIOSettings = nullptr;

    // Classes and data types may go only after the objects above, whose destruction still compares
    // class ids. The count drops at the very end, so GetManagerCount still includes this manager
    // during the teardown.
    const bool last = gManagerCount == 1;
    if (last) {
        UnregisterDataTypes();
        UnregisterAllClasses();
    }
    if (mMessageEmitter) {
        DeleteEmitterList(mMessageEmitter);
        mMessageEmitter = nullptr;
    }
    // Never left pointing at a destroyed manager, even while others live.
    if (gFirstManager == this)
        gFirstManager = nullptr;
    if (last)
        TearDownProcessState();
    --gManagerCount;
}

void ZevManager::SetUpProcessState()
{
    ZevTime::InitGlobalTimeMode();
    ZevNameSymbolTable::Create();
    ZevCreateGlobalPeripherals();
    if (gKeyPoolCreate)
        gKeyPoolCreate();
}

// Runs after the destructor has emptied the class and data-type registries. The key pools, made
// last in SetUpProcessState, are released first.
void ZevManager::TearDownProcessState()
{
    if (gKeyPoolRelease)
        gKeyPoolRelease();
    ZevNameSymbolTable::Destroy();
    ZevDestroyGlobalPeripherals();
    ZevQueryRegistry::Destroy();
    CleanupLibraries();
}

void ZevManager::CleanupLibraries()
{
    // libxml2 sets itself up again on its next use.
    xmlCleanupParser();
    if (gHdf5Shutdown)
        gHdf5Shutdown();
}

const char* ZevManager::GetVersion(bool full) { return full ? "2019.0 Release (b92b15b23)" : "2019.0"; }

void ZevManager::GetFileFormatVersion(int& major, int& minor, int& revision)
{
    // 7500 / 1000 gives 7, 500 / 100 gives 5, and 7500 % 100 gives 0. The revision takes the last
    // two digits together, so 7512 would read 7, 5, 12.
    major = kFileFormatVersion / 1000;
    minor = kFileFormatVersion % 1000 / 100;
    revision = kFileFormatVersion % 100;
}

ZevManager* ZevManager::GetFirstManager() { return gFirstManager; }

int ZevManager::GetManagerCount() { return gManagerCount; }

void ZevManager::CreateLibraries()
{
    const ZevClassId& library = ZevGetManagerKnownClasses().library;
    mRootLibrary = CreateNewObjectFromClassId(library, "Zev Libraries");
    if (!mRootLibrary)
        return;
    mRootLibrary->SetObjectFlags(kSystemObjectFlag, true);
    mSystemLibrary = CreateNewObjectFromClassId(library, "Zev System Libraries", mRootLibrary);
    if (mSystemLibrary)
        mSystemLibrary->SetObjectFlags(kSystemObjectFlag, true);
    mUserLibrary = CreateNewObjectFromClassId(library, "Zev User   Libraries", mRootLibrary);
    if (mUserLibrary)
        mUserLibrary->SetObjectFlags(kSystemObjectFlag, true);
}

// ---- object factory and lists

ZevObject* ZevManager::CreateNewObjectFromClassId(const ZevClassId& classId, const char* name, ZevObject* container,
                                                  const ZevObject* cloneSource)
{
    // The class allocates and builds the object. When it gives null, nothing has been linked or
    // listed, so there is nothing to undo.
    ZevObject* object = classId.Create(*this, name, cloneSource);
    if (!object)
        return nullptr;
    // A clone takes the runtime class of its source, which may differ from the class id that was
    // used to allocate it.
    object->SetRuntimeClassId(cloneSource ? cloneSource->GetRuntimeClassId() : classId);
    if (container)
        container->GetRootProperty().ConnectSrcObject(object, 0);
    AddObject(object);
    return object;
}

// Adding and removing both choose the list here, so they agree as long as the object's class does
// not change between them. The object must still be able to give its class id when it is removed.
ZevListedObjects& ZevManager::ListOf(const ZevObject* object)
{
    return IsDocumentClass(object) ? mDocuments : mObjects;
}

void ZevManager::AddObject(ZevObject* object)
{
    if (object)
        ListOf(object).Add(object);
}

void ZevManager::RemoveObject(ZevObject* object)
{
    if (!object)
        return;
    // A marked object keeps its place until FlushPendingRemovals, so indexes do not shift while a
    // caller walks the lists inside a batch.
    if (mBatchDepth > 0)
        ListOf(object).MarkForRemoval(object);
    else
        ListOf(object).Remove(object);
}

void ZevManager::AddObjects(const ZevArray<ZevObject*>& objects)
{
    for (ZevObject* object : objects)
        AddObject(object);
}

void ZevManager::RemoveObjects(const ZevArray<ZevObject*>& objects)
{
    for (ZevObject* object : objects)
        RemoveObject(object);
}

ZevObject* ZevManager::GetObject(int index) const { return mObjects.GetAt(index); }

ZevObject* ZevManager::GetDocumentObject(int index) const { return mDocuments.GetAt(index); }

// Each end flushes, not just the outermost: at depth 2 the first end already applies all marked
// removals and leaves depth 1. An end without a begin does nothing.
void ZevManager::EndBatchRemove()
{
    if (mBatchDepth <= 0)
        return;
    FlushPendingRemovals();
    --mBatchDepth;
}

void ZevManager::FlushPendingRemovals()
{
    mDocuments.ApplyMarked();
    mObjects.ApplyMarked();
}

void ZevManager::DestroyListed(ZevListedObjects& list, bool spareSystemObjects)
{
    const ZevClassId& characterPose = ZevGetManagerKnownClasses().characterPose;
    // Kept so that the mode found on entry is put back after a character pose; resetting it to
    // false would end a teardown already in progress.
    const bool teardown = ZevObject::GetTeardownMode();
    // Slot by slot: a destroyed object leaves a hole behind it, and sources
    // destroyed with it leave holes wherever they stood. Only when the list
    // is closed up does the walk start again.
    int slot = 0;
    int layout = list.GetLayoutVersion();
    // The slot does not advance after a destruction. If destroying A in slot 0 also destroys B in
    // slot 1, the next passes find two holes, step over them and reach C in slot 2.
    while (slot < list.GetSlotCount()) {
        ZevObject* object = list.GetSlot(slot);
        if (!object || (spareSystemObjects && object->GetObjectFlags(kSystemObjectFlag))) {
            ++slot;
            continue;
        }
        // A character pose goes without undoing its links.
        const bool isCharacterPose = object->GetClassId().Is(characterPose);
        if (isCharacterPose)
            ZevObject::SetTeardownMode(true);
        object->Destroy(false);
        if (isCharacterPose)
            ZevObject::SetTeardownMode(teardown);
        // One that did not leave the list (made by another manager) must
        // not be visited again.
        const bool moved = list.GetLayoutVersion() != layout;
        // The slot number is a valid hint only while the layout is unchanged. After the list has
        // closed up, the same number may belong to another object, so -1 is passed instead.
        list.DropFreed(object, moved ? -1 : slot);
        if (list.GetLayoutVersion() != layout) {
            layout = list.GetLayoutVersion();
            slot = 0;
        }
    }
}

void ZevManager::Clear()
{
    // Pending objects are already destroyed: they leave first. The loops
    // then remove at once, whatever batch is open.
    FlushPendingRemovals();
    // The caller's batch depth is put aside and restored, so a Clear inside an open batch leaves
    // the later EndBatchRemove calls matched.
    const int depth = mBatchDepth;
    mBatchDepth = 0;
    // Kept objects stay in the lists, so one destroyed as a source of
    // another still leaves them, and their order is kept.
    DestroyListed(mDocuments, true);
    DestroyListed(mObjects, true);
    mBatchDepth = depth;
}

// The cases run from the object's class to the source's class, and the first match decides. The
// recursive flag counts only where no class rule has answered; a scene takes its sources along
// whatever the flag says.
bool ZevManager::ShouldDestroySource(ZevObject* object, ZevObject* source, bool recursive)
{
    if (!object || !source)
        return false;
    const ZevManagerKnownClasses& known = ZevGetManagerKnownClasses();
    const ZevClassId objectClass = object->GetClassId();
    const ZevClassId sourceClass = source->GetClassId();
    if (objectClass.Is(known.scene))
        return true;
    if (objectClass.Is(known.node)) {
        // An attribute may be shared. Linked to two nodes it counts 2 and survives the first node,
        // even in a recursive destruction; linked to one it counts 1 and goes with it.
        if (sourceClass.Is(known.nodeAttribute))
            return source->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(known.node)) <= 1;
        if (sourceClass.Is(known.constraint) || sourceClass.Is(known.deformer))
            return true;
        return recursive;
    }
    if (objectClass.Is(known.geometry))
        return sourceClass.Is(known.deformer) || sourceClass.Is(known.geometryWeightedMap) || recursive;
    if (objectClass.Is(known.skin))
        return sourceClass.Is(known.cluster) || recursive;
    return recursive;
}

// ---- references

int ZevManager::AddReference(ZevObject* object)
{
    if (object)
        object->SetObjectFlags(kSystemObjectFlag, true);
    return mReferences.Add(object);
}

bool ZevManager::RemoveReference(ZevObject* object)
{
    const int at = mReferences.Find(object);
    if (at < 0)
        return false;
    mReferences.RemoveAt(at);
    return true;
}

// Leaves the reference list alone. Without the flag, the object is no longer spared by Clear.
bool ZevManager::ClearReferenceFlag(ZevObject* object)
{
    if (!object)
        return false;
    object->SetObjectFlags(kSystemObjectFlag, false);
    return true;
}

// ---- services

ZevMessageEmitterList& ZevManager::GetMessageEmitter()
{
    if (!mMessageEmitter)
        mMessageEmitter = NewEmitterList();
    return *mMessageEmitter;
}

bool ZevManager::SetMessageEmitter(ZevMessageEmitterList* list)
{
    // Handing back the current list must stop here, since the code below would destroy it and then
    // keep using it.
    if (list == mMessageEmitter)
        return true;
    // The emitters are copied out first because the old list is gone before the new one exists.
    // They are added after those the new list already holds.
    ZevArray<ZevMessageEmitter*> emitters;
    if (mMessageEmitter) {
        for (int i = 0; i < mMessageEmitter->GetCount(); ++i)
            emitters.Add(mMessageEmitter->GetAt(i));
        DeleteEmitterList(mMessageEmitter);
        mMessageEmitter = nullptr;
    }
    mMessageEmitter = list ? list : NewEmitterList();
    for (ZevMessageEmitter* emitter : emitters)
        mMessageEmitter->Add(emitter);
    // The notification works with the emitter list too, so it is given the replacement for the one
    // just destroyed.
    if (mUserNotification && gUserNotificationEmitter)
        gUserNotificationEmitter(mUserNotification, mMessageEmitter);
    return true;
}

void ZevManager::EmitMessage(ZevMessage* message)
{
    if (message)
        GetMessageEmitter().Emit(message);
}

ZevObject* ZevManager::GetDefaultAnimationEvaluator()
{
    if (!mDefaultEvaluator) {
        mDefaultEvaluator = CreateNewObjectFromClassId(ZevGetManagerKnownClasses().animEvalClassic,
                                                       "ZidAdeDefaultEvaluator");
        // The system flag makes Clear pass over the evaluator, which is listed like other objects
        // while this pointer is kept.
        if (mDefaultEvaluator)
            mDefaultEvaluator->SetObjectFlags(kSystemObjectFlag, true);
    }
    return mDefaultEvaluator;
}

ZevExternalRefResolver& ZevManager::GetExternalRefResolver()
{
    if (!mExternalRefResolver)
        mExternalRefResolver = new (ZevMalloc(sizeof(ZevExternalRefResolver))) ZevExternalRefResolver();
    return *mExternalRefResolver;
}

// ---- localization

void ZevManager::AddLocalization(ZevLocalization* localization) { mLocalizations.Add(localization); }

// Takes out one entry only; a localization added twice needs two calls.
void ZevManager::RemoveLocalization(ZevLocalization* localization)
{
    const int at = mLocalizations.Find(localization);
    if (at >= 0)
        mLocalizations.RemoveAt(at);
}

bool ZevManager::SelectLanguage(const char* language)
{
    if (mLocalizations.IsEmpty())
        return false;
    bool all = true;
    // The loop goes on after a failure, so the remaining localizations still switch and a false
    // result can mean a partial change. Null entries are skipped and do not count as failures.
    for (ZevLocalization* localization : mLocalizations) {
        if (localization && !localization->SetCurrentLanguage(language))
            all = false;
    }
    return all;
}

const char* ZevManager::Localize(const char* id, const char* defaultText)
{
    if (id) {
        for (ZevLocalization* localization : mLocalizations) {
            if (!localization)
                continue;
            const ZevTranslationTable* table = localization->GetCurrentTable();
            // Has is asked first because Translate is also given the default text: without the
            // test, the first table would end the search even if a later one knew the id.
            // Localizations are tried in the order they were added.
            if (table && table->Has(id))
                return table->Translate(id, defaultText);
        }
    }
    return defaultText ? defaultText : id;
}

// ---- names

ZevString ZevManager::PrefixName(const char* prefix, const char* name)
{
    const ZevString whole(name);
    const int at = whole.Find("::");
    // Skips the two colons: "Model::Arm" is found at 5 and cut at 7, giving "Arm", and prefix
    // "Geo::" makes "Geo::Arm". Only the first separator counts, so "A::B::C" keeps "B::C", and
    // "Model::" gives an empty name without a prefix.
    const ZevString rest = at < 0 ? whole : whole.Mid(static_cast<size_t>(at) + 2);
    if (rest.IsEmpty() || !prefix || !*prefix)
        return rest;
    return ZevString(prefix) + rest;
}

// ---- data types: the registry lives with the data types

bool ZevManager::RegisterDataTypes() { return ZevRegisterDataTypes(); }

// The last manager's destructor calls this before UnregisterAllClasses, the reverse of the order
// in which the first manager registers them.
void ZevManager::UnregisterDataTypes() { ZevUnregisterDataTypes(); }

ZevDataType ZevManager::CreateDataType(const char* name, int valueType) { return ZevCreateDataType(name, valueType); }

const ZevDataType& ZevManager::GetDataTypeFromName(const char* name) { return ZevGetDataTypeFromName(name); }

int ZevManager::GetDataTypeCount() { return ZevGetDataTypeCount(); }

const ZevDataType& ZevManager::GetDataType(int index) { return ZevGetDataType(index); }
