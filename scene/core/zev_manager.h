#pragma once

// Root of the scene toolkit. Every object is made by a manager's factory and
// listed by it until destroyed; the manager keeps three root libraries, a
// default evaluator, references, localizations and the message emitter list.
// The first manager of the process sets up the process-wide registries
// (classes, data types, interned names, peripherals) and the last one
// destroyed tears them down. Managers are created and destroyed on one thread
// at a time; nothing here is locked.

#include "scene/core/zev_array.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_listed_objects.h"
#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_string.h"

#include <cstdint>

class ZevDocument;
class ZevEventBase;
class ZevExternalRefResolver;
class ZevIOPluginRegistry;
class ZevIOSettings;
class ZevLocalization;
class ZevMessage;
class ZevMessageEmitterList;
class ZevObject;
class ZevPlugin;
class ZevPluginLoader;
class ZevScene;
class ZevUserNotification;

// Run by ZevManager::CleanupLibraries once HDF5 is in use; the library that
// brings HDF5 in installs its shut-down here.
using ZevLibraryShutdownHook = void (*)();
void ZevSetHdf5ShutdownHook(ZevLibraryShutdownHook hook);

// The animation curves' key pools live above the core: the start-up library
// installs their creation, run with the first manager, and their release,
// run when the last manager goes.
void ZevSetKeyPoolHooks(ZevLibraryShutdownHook create, ZevLibraryShutdownHook release);

// The user notification lives above the core: the code that makes one
// installs how a manager destroys its notification (when the manager goes)
// and hands it a new emitter list (when the manager's list is replaced).
using ZevUserNotificationDestroyHook = void (*)(ZevManager* manager);
using ZevUserNotificationEmitterHook = void (*)(ZevUserNotification* notification, ZevMessageEmitterList* list);
void ZevSetUserNotificationHooks(ZevUserNotificationDestroyHook destroy, ZevUserNotificationEmitterHook emitter);

// The IO plug-in registry lives above the core: the start-up library
// installs how a manager makes its registry (with the manager) and frees it.
using ZevIOPluginRegistryCreateHook = ZevIOPluginRegistry* (*)(ZevManager* manager);
using ZevIOPluginRegistryDestroyHook = void (*)(ZevIOPluginRegistry* registry);
void ZevSetIOPluginRegistryHooks(ZevIOPluginRegistryCreateHook create, ZevIOPluginRegistryDestroyHook destroy);

class ZevManager : public ZevManagerInterface {
public:
    // Object flag of what the manager keeps for itself; Clear spares it.
    static constexpr uint32_t kSystemObjectFlag = 0x2;

    // ---- creation and identity
    // Memory from ZevMalloc; release with Destroy.
    static ZevManager* Create();
    ZevManager(const ZevManager&) = delete;
    ZevManager& operator=(const ZevManager&) = delete;

    // Destroys the manager, every object it still lists and, for the last
    // manager, the process-wide registries.
    virtual void Destroy();
    // Settings a caller leaves with the manager for nested imports; not owned.
    virtual ZevIOSettings* GetIOSettings() const { return mIOSettings; }
    virtual void SetIOSettings(ZevIOSettings* settings) { mIOSettings = settings; }
    // Never read by the toolkit.
    virtual void* GetUserPointer() const { return mUserPointer; }
    virtual void SetUserPointer(void* pointer) { mUserPointer = pointer; }

    static const char* GetVersion(bool full = true);
    // The file format version 7500 as 7, 5, 0.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);
    // The manager made while no other lived, as long as it lives; null
    // otherwise, even while later managers live.
    static ZevManager* GetFirstManager();
    static int GetManagerCount();

    // ---- object factory
    // Null when the class has no allocator; nothing is listed then.
    ZevObject* CreateNewObjectFromClassId(const ZevClassId& classId, const char* name,
                                          ZevObject* container = nullptr,
                                          const ZevObject* cloneSource = nullptr) override;

    // ---- object and document lists, in creation order
    // Documents (the document class and its subclasses) go to the document
    // list, everything else to the object list. No duplicate check.
    void AddObject(ZevObject* object);
    // The first occurrence, at the same cost whatever the list's length;
    // deferred while a removal batch is open.
    void RemoveObject(ZevObject* object) override;
    void AddObjects(const ZevArray<ZevObject*>& objects);
    void RemoveObjects(const ZevArray<ZevObject*>& objects);
    int GetObjectCount() const { return mObjects.GetCount(); }
    // Null outside 0 .. count-1.
    ZevObject* GetObject(int index) const;
    int GetDocumentCount() const { return mDocuments.GetCount(); }
    // Null outside 0 .. count-1. Defined with the document class
    // (scene/model), which this library does not know.
    ZevDocument* GetDocument(int index) const;
    ZevObject* GetDocumentObject(int index) const;

    // Removals after a begin wait for the next end (the objects stay
    // listed), then leave the lists at once; the remaining elements keep
    // their order.
    void BeginBatchRemove() { ++mBatchDepth; }
    void EndBatchRemove();
    void BeginDeferredRemoval() { BeginBatchRemove(); }
    void EndDeferredRemoval() { EndBatchRemove(); }
    int GetBatchDepth() const { return mBatchDepth; }

    // Destroys every object and document without the system flag.
    void Clear();
    bool ShouldDestroySource(ZevObject* object, ZevObject* source, bool recursive) override;

    // ---- references (scene references kept by file readers)
    // Sets the system flag; gives the new index.
    int AddReference(ZevObject* object);
    // The first occurrence; the flag stays. False when absent.
    bool RemoveReference(ZevObject* object);
    bool ClearReferenceFlag(ZevObject* object);
    int GetReferenceCount() const { return mReferences.GetCount(); }
    // Unchecked index.
    ZevObject* GetReference(int index) const { return mReferences[index]; }

    // ---- services
    // Created empty on first use; owned.
    ZevMessageEmitterList& GetMessageEmitter();
    // Takes the list (from ZevMalloc; null: a new empty one) and moves the
    // current list's emitters into it, in order. Always true.
    bool SetMessageEmitter(ZevMessageEmitterList* list);
    // Takes the message: it goes to every emitter and is then released.
    void EmitMessage(ZevMessage* message) override;
    ZevManager* GetManager() override { return this; }

    // The libraries are ZevLibrary objects; null while that class is not
    // registered.
    ZevObject* GetRootLibrary() const { return mRootLibrary; }
    ZevObject* GetSystemLibrary() const { return mSystemLibrary; }
    ZevObject* GetUserLibrary() const { return mUserLibrary; }
    // A classic evaluator made on first use and kept; null when it cannot
    // be made (the next call tries again).
    ZevObject* GetDefaultAnimationEvaluator();
    ZevObject* GetDefaultEvaluator() { return GetDefaultAnimationEvaluator(); }
    // The default evaluator when one was made; never makes one.
    ZevObject* PeekDefaultAnimationEvaluator() const { return mDefaultEvaluator; }

    // Made on first use; owned.
    ZevExternalRefResolver& GetExternalRefResolver();
    // Made with the manager through the installed hook; null without one.
    ZevIOPluginRegistry* GetIOPluginRegistry() const { return mIOPluginRegistry; }

    // At most one per manager; null until one is made. The manager
    // destroys it through the installed hook when it goes.
    ZevUserNotification* GetUserNotification() const { return mUserNotification; }
    void SetUserNotification(ZevUserNotification* notification) { mUserNotification = notification; }

    // ---- extension plug-in libraries, loaded only from the folder or path
    // given. Every loader is kept whatever its load gave, until
    // UnloadAllPlugins (the manager's destruction runs it).
    // Each library of the folder whose extension is exactly the given one
    // ("so" for null). False only when every plug-in failed to initialise.
    bool LoadPluginsDirectory(const char* folder, const char* extension = nullptr);
    bool LoadPlugin(const char* path);
    // Terminates every plug-in, lets the libraries delete theirs and frees
    // them, loader by loader. Always true.
    bool UnloadAllPlugins();
    // The plug-ins of every loader, loader order then registration order;
    // gives their number.
    int GetPlugins(ZevArray<ZevPlugin*>& plugins) const;
    // The first plug-in whose name and version both equal the texts.
    ZevPlugin* FindPlugin(const char* name, const char* version) const;
    // To the handlers of that event's type on every loader's emitter.
    // Always true.
    bool EmitPluginsEvent(const ZevEventBase& event);

    // ---- bind poses of a scene; defined with the scene classes
    // (scene/model), which this library does not know.
    // Poses of type 'b' only; 0 for a null scene.
    int GetBindPoseCount(ZevScene* scene);
    // One new bind pose "ZidADEBindPose" for the skinned meshes no bind pose
    // covers yet, with their bones.
    void CreateMissingBindPoses(ZevScene* scene);

    // ---- localization (localizations are not owned)
    void AddLocalization(ZevLocalization* localization);
    void RemoveLocalization(ZevLocalization* localization);
    // False without localizations; else true only when every one switched.
    bool SelectLanguage(const char* language);
    // The first translation found, else the default text, else the id.
    const char* Localize(const char* id, const char* defaultText = nullptr) override;

    // ---- names
    // The name without its first "::" prefix, then with the given prefix
    // when both are non-empty.
    static ZevString PrefixName(const char* prefix, const char* name);

    // ---- class registry (process-wide, filled by the first manager)
    static void RegisterClasses();
    static void UnregisterAllClasses();
    // Case-sensitive; the null id when absent.
    static ZevClassId FindClass(const char* className);
    // By the class's own ZEV type and subtype names (null subtype = "").
    // The map is shared by all managers.
    static ZevClassId FindClassByZevType(const char* zevType, const char* zevSubType = nullptr);
    static int GetClassCount();
    // Every class record the registry holds and frees with its last manager
    // (registered classes and those made at run time).
    static int GetClassRecordCount();
    // Number of (type, subtype) pairs known.
    static int GetZevTypeClassCount();
    // Name order; the null id starts and ends the walk.
    static ZevClassId NextClass(const ZevClassId& previous);
    // A new record even when the name or pair is taken (the maps then keep
    // the earlier class).
    static ZevClassId RegisterRuntimeClass(const char* name, const ZevClassId& parent, ZevObjectAllocator allocator,
                                           const char* zevType = nullptr, const char* zevSubType = nullptr);
    // Into the name map only; false for the null id.
    static bool RegisterClassRecord(const ZevClassId& classId);
    static ZevClassId ReplaceAllocator(const ZevClassId& classId, ZevObjectAllocator allocator);
    // Unregisters the class's registered subclasses first, destroys this
    // manager's objects of the class (and subclasses), drops the map entries
    // that hold this record, and destroys the record.
    void UnregisterClass(ZevClassId classId);

    // ---- data-type registry (process-wide, filled by the first manager)
    static bool RegisterDataTypes();
    static void UnregisterDataTypes();
    static ZevDataType CreateDataType(const char* name, int valueType);
    static const ZevDataType& GetDataTypeFromName(const char* name);
    static int GetDataTypeCount();
    static const ZevDataType& GetDataType(int index);

    // The libxml2 clean-up, then the HDF5 hook; the last manager runs both.
    static void CleanupLibraries();

protected:
    ZevManager();
    virtual ~ZevManager();

private:
    static void SetUpProcessState();
    static void TearDownProcessState();
    void CreateLibraries();
    // Destroys listed objects until none (but the spared) is left.
    void DestroyListed(ZevListedObjects& list, bool spareSystemObjects);
    void FlushPendingRemovals();
    // Loads the new loader (from ZevMalloc) and keeps it.
    bool KeepPluginLoader(ZevPluginLoader* loader);
    ZevListedObjects& ListOf(const ZevObject* object);

    ZevListedObjects mObjects;
    ZevListedObjects mDocuments;
    void* mUserPointer = nullptr;
    ZevMessageEmitterList* mMessageEmitter = nullptr;
    ZevArray<ZevLocalization*> mLocalizations;
    ZevArray<ZevObject*> mReferences;
    ZevObject* mDefaultEvaluator = nullptr;
    ZevExternalRefResolver* mExternalRefResolver = nullptr;
    ZevIOPluginRegistry* mIOPluginRegistry = nullptr;
    ZevIOSettings* mIOSettings = nullptr;
    ZevUserNotification* mUserNotification = nullptr;
    ZevArray<ZevPluginLoader*> mPluginLoaders;
    int mBatchDepth = 0;
    ZevObject* mRootLibrary = nullptr;
    ZevObject* mSystemLibrary = nullptr;
    ZevObject* mUserLibrary = nullptr;
};
