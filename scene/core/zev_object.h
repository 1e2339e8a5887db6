#pragma once

// Base of every class of the scene toolkit. An object is made only through
// its manager's factory and ends only through Destroy; it carries a property
// table reached through its root property, takes part in the connection
// graph through that root property, and tells listeners of property changes
// through its emitter.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_connection_by_class.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_emitter.h"
#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_object_ref.h"
#include "scene/core/zev_peripheral.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_string_list.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ZevManager;
class ZevMessage;
class ZevObjectFilter;
class ZevStream;
struct ZevConnectEvent;

class ZevObject : public ZevOffloadable {
public:
    enum ObjectFlag : uint32_t {
        // Construct has run: property reads and writes notify the object.
        eZevObjectConstructed = 0x1,
        // Made by the manager for its own use.
        eZevObjectSystem = 0x2,
        // File writers leave out objects without it.
        eZevObjectSavable = 0x4,
        eZevObjectFlag0x8 = 0x8,
        eZevObjectContentLoaded = 0x20,
        eZevObjectGeometryFlag = 0x10000,
    };
    static constexpr uint32_t kInitialFlags = eZevObjectSavable | eZevObjectContentLoaded;

    // Filled in by the class registry; null until then.
    static ZevClassId ClassId;

    // Through the manager's factory; null without a manager.
    static ZevObject* Create(ZevManagerInterface* manager, const char* name);
    // Inside the container, through its manager; null when either is null.
    static ZevObject* Create(ZevObject* container, const char* name);

    // A null name gives the empty name. Only allocators construct objects.
    ZevObject(ZevManagerInterface* manager, const char* name);
    ZevObject(const ZevObject&) = delete;
    ZevObject& operator=(const ZevObject&) = delete;
    // Leaves the lists, destructs, destroys and frees the object. The
    // sources that go with it (the manager decides which) are destroyed
    // after it, each once, from a work list rather than the call stack, so
    // cycles and long chains of sources end. Asking again for an object
    // already being destroyed does nothing.
    void Destroy(bool recursive = false);
    bool IsBeingDestroyed() const { return mBeingDestroyed; }
    // Destroys the first source object of the property; one already being
    // destroyed (further up this destruction) is only disconnected, so
    // loops that empty a collection end.
    static void DestroyFirstSource(ZevProperty& property, bool recursive);

    // ---- virtual operations, in slot order
    virtual ~ZevObject();
    virtual ZevClassId GetClassId() const { return ClassId; }
    // Names and property values of another object of the same class.
    virtual ZevObject& Copy(const ZevObject& other);
    // 0 a plain copy, 1 a copy that reads through to this object; any
    // other type gives null.
    virtual ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* set = nullptr) const;
    virtual bool GetFlag0x8() const { return GetObjectFlags(eZevObjectFlag0x8); }
    virtual void SetFlag0x8(bool value) { SetObjectFlags(eZevObjectFlag0x8, value); }
    bool WriteContent(ZevStream* stream) override;
    bool ReadContent(ZevStream* stream) override;
    virtual const char* Localize(const char* id, const char* defaultText = nullptr) const;
    // The root's direct child "Url".
    virtual ZevString GetUrl() const;
    virtual bool SetUrl(const char* url);
    virtual void Compact() {}
    // Builds the property table; run by the allocator only.
    virtual void Construct(const ZevObject* cloneSource);
    // forceSet: the class table was just made, so defaults must be written.
    virtual void ConstructProperties(bool forceSet);
    virtual void Destruct(bool recursive);
    virtual void ClearContent() {}
    virtual ZevPeripheral* GetPeripheral();
    virtual bool IsReserved() const { return false; }
    // Joins the object, and the sources without a document, to a document.
    virtual void SetDocument(ZevObject* document);
    virtual const char* GetTypeName() const;
    virtual ZevStringList GetTypeFlags() const { return ZevStringList(); }
    // Never refuses; sets the document when the object becomes a source of
    // an object that has one.
    virtual bool ConnectNotify(const ZevConnectEvent& event);
    // Emits ZevObjectPropertyChanged for a set value; never refuses.
    virtual bool PropertyNotify(int type, ZevProperty& property);

    // ---- manager, documents and scene
    ZevManagerInterface* GetManagerInterface() const { return mManager; }
    ZevManager* GetZevManager() const { return mManager ? mManager->GetManager() : nullptr; }
    // First destination of class document (or derived); null when none.
    ZevObject* GetDocument() const;
    ZevObject* GetRootDocument() const;
    ZevObject* GetScene() const;
    ZevObject* GetLibrary() const;

    // ---- flags
    void SetObjectFlags(uint32_t mask, bool value) { mFlags = value ? (mFlags | mask) : (mFlags & ~mask); }
    // True when any bit of the mask is set.
    bool GetObjectFlags(uint32_t mask) const { return (mFlags & mask) != 0; }
    void SetAllObjectFlags(uint32_t flags) { mFlags = flags; }
    uint32_t GetAllObjectFlags() const { return mFlags; }

    // ---- names
    void SetName(const char* name) { mName.SetCurrentName(name); }
    const char* GetName() const { return mName.GetCurrentName(); }
    ZevString GetNameAsString() const { return ZevString(mName.GetCurrentName()); }
    // Sets the current name as well.
    void SetInitialName(const char* name) { mName.SetInitialName(name); }
    const char* GetInitialName() const { return mName.GetInitialName(); }
    ZevString GetNameSpace() const { return ZevString(mName.GetNameSpace()); }
    void SetNameSpace(const ZevString& nameSpace) { mName.SetNameSpace(nameSpace); }
    // Strings from ZevMalloc owned by the caller (ZevArrayDeleteAll).
    ZevArray<ZevString*> GetNameSpaceArray(char separator) const { return mName.GetNameSpaceArray(separator); }
    const char* GetNameSpacePrefix() const;
    ZevString GetNameWithPrefix() const;
    ZevString GetNameWithoutNameSpace() const;
    // The text after the last ':'.
    static ZevString StripNameSpace(const char* name);
    // The text after the first "::".
    static ZevString StripPrefix(const ZevString& name);
    static ZevString StripPrefix(const char* name);

    // ---- class identity
    ZevClassId GetRuntimeClassId() const;
    void SetRuntimeClassId(const ZevClassId& classId) { mRuntimeClassId = classId; }
    bool IsRuntime(const ZevClassId& classId) const { return GetRuntimeClassId().Is(classId); }
    bool IsRuntimeSubclass() const { return GetRuntimeClassId() != GetClassId(); }
    // Another object of the same class: the guard of every Copy.
    bool CanCopyFrom(const ZevObject& other) const { return &other != this && other.GetClassId() == GetClassId(); }

    // ---- identity and user data
    const uint64_t& GetUniqueID() const { return mUniqueId; }
    // Nothing owns the values; a full table takes no more keys.
    void SetUserDataPtr(const uint64_t& key, void* value);
    void* GetUserDataPtr(const uint64_t& key) const;

    // ---- property templates (objects whose tables read through to others)
    bool HasPropertyTemplateObject() const;
    ZevObject* GetPropertyTemplateObject() const;
    bool HasPropertyInstanceObjects() const;
    int GetPropertyInstanceObjectCount() const;
    ZevObject* GetPropertyInstanceObject(int index) const;
    int GetReferencedByCount() const { return GetPropertyInstanceObjectCount(); }
    ZevObject* GetReferencedBy(int index) const { return GetPropertyInstanceObject(index); }

    // ---- references: the object this one stands for (null when none),
    // kept outside the connection graph and forgotten when it is destroyed
    ZevObject* GetReferencedObject() const { return mReferencedObject.Get(); }
    // Refuses the object itself.
    bool SetReferencedObject(ZevObject* object);

    // ---- properties
    ZevProperty& GetRootProperty() { return mRootProperty; }
    const ZevProperty& GetRootProperty() const { return mRootProperty; }
    // The index-th property this object is a source of.
    ZevProperty GetDstProperty(int index = 0) const { return mRootProperty.GetDstProperty(index); }
    ZevProperty FindProperty(const char* name, bool caseSensitive = true) const;
    ZevProperty FindProperty(const char* name, const ZevDataType& type, bool caseSensitive = true) const;
    ZevProperty FindPropertyHierarchical(const char* path, bool caseSensitive = true) const;
    // Every property below the root, in id order.
    ZevProperty GetFirstProperty() const;
    ZevProperty GetNextProperty(const ZevProperty& property) const;
    int GetPropertyCount() const;
    ZevProperty GetClassRootProperty() const;
    void SetClassRootProperty(const ZevProperty& property);
    void CopyPropertyValues(const ZevObject& other);
    void ResetPropertiesToClassDefaults();
    void RestorePropertyDefaults() { ResetPropertiesToClassDefaults(); }
    bool HasEqualPropertyValues(const ZevObject& other) const;
    // Same class, same number of properties, equal property values.
    bool PropertiesEqual(const ZevObject& other) const { return HasEqualPropertyValues(other); }
    bool HasDifferentPropertyValues(const ZevObject& other) const { return !HasEqualPropertyValues(other); }

    // ---- connections through the root property, by class (answered as
    // ZevCriteria::ObjectType(T::ClassId) answers, without building it on
    // the short sides most objects have)
    template <typename T>
    T* GetSrcObject(int index = 0) const
    {
        return ZevSrcObjectOf<T>(mRootProperty, index);
    }
    template <typename T>
    int GetSrcObjectCount() const
    {
        return ZevCountSrcObjectsOf<T>(mRootProperty);
    }
    template <typename T>
    T* GetDstObject(int index = 0) const
    {
        return ZevDstObjectOf<T>(mRootProperty, index);
    }
    // Drops every link of the root without telling the other ends.
    void WipeAllConnections();

    // ---- content kept by the document's peripheral
    // 0 no peripheral or failure, 1 loaded now, 2 already loaded.
    int LoadContent();
    // 0 no peripheral, failure or still in use; 1 unloaded now; 2 not loaded.
    int UnloadContent();
    bool IsContentLoaded() const override { return GetObjectFlags(eZevObjectContentLoaded); }
    int DecrementContentLoadCount();
    int IncrementContentLoadCount() { return ++mContentLoadCount; }
    bool IsContentInUse() const { return mContentLoadCount > 0; }

    // ---- implementations (destination objects of the implementation class)
    bool AddImplementation(ZevObject* implementation);
    bool RemoveImplementation(ZevObject* implementation);
    // Only an implementation already connected can be the default.
    bool SetDefaultImplementation(ZevObject* implementation);
    ZevObject* GetDefaultImplementation() const { return mDefaultImplementation; }
    bool HasDefaultImplementation() const { return mDefaultImplementation != nullptr; }
    int GetImplementationCount(const ZevObjectFilter* filter = nullptr) const;
    ZevObject* GetImplementation(int index, const ZevObjectFilter* filter = nullptr) const;

    // ---- messages: the object gives the message up either way
    void EmitMessage(ZevMessage* message) const;

    // ---- process-wide teardown mode: while set, Destruct neither destroys
    // sources nor undoes links
    static void SetTeardownMode(bool on);
    static bool GetTeardownMode();
    static void SetFastDestroy(bool on) { SetTeardownMode(on); }
    static bool GetFastDestroy() { return GetTeardownMode(); }

    ZevEmitter& GetEmitter() { return mEmitter; }

private:
    friend class ZevListedObjects;
    friend class ZevObjectWatch;

    struct UserDataPair {
        uint64_t key;
        void* value;
    };

    // The destruction itself, sources put on the work list.
    void DestroyNow(bool recursive);
    // Puts the source on the running destruction's work list.
    static void ScheduleDestroy(ZevObject* source, bool recursive);
    // Destroys what the work list holds above the mark, last first.
    static void DestroyPendingDownTo(size_t mark);
    // Every reference to this object turns null.
    void ReleaseWatches();

    ZevObject* FirstDestinationOf(const ZevClassId& classId) const;
    // Sources without a document join this one, from a work list.
    void JoinSourcesToDocument(ZevObject* document);
    void CopyPropertiesBelow(const ZevProperty& sourceParent, const ZevProperty& destinationParent);
    void DestroySources(bool recursive);

    ZevEmitter mEmitter;
    ZevProperty mRootProperty;
    ZevObjectName mName;
    ZevClassId mRuntimeClassId;
    UserDataPair* mUserData = nullptr;
    ZevManagerInterface* mManager;
    ZevObject* mDefaultImplementation = nullptr;
    ZevObjectRef<ZevObject> mReferencedObject;
    uint64_t mUniqueId;
    uint32_t mFlags = kInitialFlags;
    int mContentLoadCount = 1;
    int mUserDataCount = 0;
    // The references that point here.
    ZevObjectWatch* mWatches = nullptr;
    // The manager list that holds the object and its slot there.
    const void* mListedIn = nullptr;
    int mManagerSlot = -1;
    // Where the running destruction's work list holds it; -1 when it does
    // not.
    int mPendingDestroySlot = -1;
    bool mBeingDestroyed = false;
};

// The class allocator's work: storage from the hooks, the constructors,
// Construct, then the flag that turns notifications on.
template <typename T>
T* ZevNewObject(ZevManagerInterface* manager, const char* name, const ZevObject* cloneSource)
{
    T* object = new (ZevMalloc(sizeof(T))) T(manager, name);
    object->Construct(cloneSource);
    object->SetObjectFlags(ZevObject::eZevObjectConstructed, true);
    return object;
}

// ZevObject::StripPrefix under the name other code uses.
inline ZevString ZevStripClassPrefix(const char* name) { return ZevObject::StripPrefix(name); }

// Whether the object is of the class or one derived from it; false for null.
inline bool ZevIsOf(const ZevObject* object, const ZevClassId& classId)
{
    return object && object->GetClassId().Is(classId);
}
