/*
 * Implements the object life cycle, names, user data and message hand-over of the toolkit's base
 * class. Construct gives each object a property table that reads through to a parent table: the
 * clone source's, or one shared by the class and filled by its first instance. Destruct undoes
 * this and drops the class table with the last instance. Both call virtual methods, so they run
 * outside the constructor and destructor, while the object has its full type.
 */
#include "scene/core/zev_object.h"

#include "scene/core/zev_message.h"
#include "scene/core/zev_property_changed_event.h"
#include "scene/core/zev_property_table.h"

#include <climits>
#include <cstring>

ZevClassId ZevObject::ClassId;

namespace {

// No lock: objects belong to the thread that uses their manager.
uint64_t gNextUniqueId = 0;

} // namespace

// ---- life cycle

ZevObject* ZevObject::Create(ZevManagerInterface* manager, const char* name)
{
    // ClassId has to be registered before this is called, as it is what tells the factory which
    // class to make.
    return manager ? manager->CreateNewObjectFromClassId(ClassId, name, nullptr, nullptr) : nullptr;
}

ZevObject* ZevObject::Create(ZevObject* container, const char* name)
{
    if (!container || !container->mManager)
        return nullptr;
    return container->mManager->CreateNewObjectFromClassId(ClassId, name, container, nullptr);
}

// Ids count up from 0 in order of construction and are not handed out again when an object dies.
ZevObject::ZevObject(ZevManagerInterface* manager, const char* name)
    : mName(name), mManager(manager), mUniqueId(gNextUniqueId++)
{
}

// Also for an object freed without Destroy (a scene's one-pass teardown).
ZevObject::~ZevObject() { ReleaseWatches(); }

// Picks the parent of the object's table: the clone source's table, none for an unregistered
// class, or the class table. forceSet ends up true in the second case, and in the third when the
// class table was only just made.
void ZevObject::Construct(const ZevObject* cloneSource)
{
    const ZevClassId classId = GetClassId();
    ZevPropertyHandle* classRoot = classId.GetClassRootProperty();
    // Paired with ReleaseInstance in Destruct; the count decides when the class table goes.
    classId.AddInstance();

    bool forceSet = false;
    // A source of an unrelated class is ignored, and the object is then built like a new one.
    if (cloneSource && classId.Is(cloneSource->GetClassId())) {
        mRootProperty = ZevProperty(ZevPropertyHandle::Create(cloneSource->mRootProperty.GetHandle()));
        mFlags = cloneSource->mFlags;
    } else if (!classRoot) {
        // A class that is not registered has no class table to share.
        mRootProperty = ZevProperty(ZevPropertyHandle::Create());
        forceSet = true;
    } else {
        if (!classRoot->IsValid()) {
            *classRoot = ZevPropertyHandle::Create(classId.GetName(), eZevTypeUndefined);
            forceSet = true;
        }
        mRootProperty = ZevProperty(ZevPropertyHandle::Create(*classRoot));
        // The class table keeps a name index for good: every instance that
        // defines nothing of its own looks names up through it.
        if (!forceSet)
            classRoot->BeginNameIndex();
    }
    const ZevPropertyHandle& root = mRootProperty.GetHandle();
    root.SetOwner(this);

    // The index serves the lookups made while properties are constructed and is dropped
    // afterwards; only the class table keeps one.
    root.BeginNameIndex();
    ConstructProperties(forceSet);
    root.EndNameIndex();

    // What the first instance set becomes the class default of all others.
    if (forceSet && classRoot) {
        root.PushToParentTable();
        // Started only now for a new class table, after the first instance's properties have been
        // pushed into it.
        classRoot->BeginNameIndex();
    }
}

void ZevObject::ConstructProperties(bool /*forceSet*/) {}

// Sources and links go first, while the root property still exists, then user data, the table and
// the class count. Teardown mode skips the first step, leaving sources and links as they are.
void ZevObject::Destruct(bool recursive)
{
    if (!GetTeardownMode()) {
        DestroySources(recursive);
        mRootProperty.DisconnectAllSrcProperty();
        mRootProperty.DisconnectAllDstProperty();
    }

    // Frees only the array of pairs; the values belong to whoever set them.
    ZevFree(mUserData);
    mUserData = nullptr;
    mUserDataCount = 0;

    // The table goes without another round of link events.
    ZevPropertyHandle root = mRootProperty.GetHandle();
    root.Destroy();
    mRootProperty = ZevProperty();

    const ZevClassId classId = GetClassId();
    if (classId.ReleaseInstance() == 0) {
        if (ZevPropertyHandle* classRoot = classId.GetClassRootProperty()) {
            // Resetting the handle as well makes the next Construct of this class see an invalid
            // root and build the defaults afresh.
            classRoot->Destroy();
            *classRoot = ZevPropertyHandle();
        }
    }
}

ZevObject& ZevObject::Copy(const ZevObject& other)
{
    if (CanCopyFrom(other)) {
        mName = other.mName;
        CopyPropertyValues(other);
    }
    return *this;
}

// Type 1 passes this object as clone source, so the new table has this one as parent; type 0
// passes null and the table hangs off the class. Either way Copy then runs on the clone. A null
// container is passed on to the factory as it is.
ZevObject* ZevObject::Clone(int cloneType, ZevObject* container, void* /*set*/) const
{
    if ((cloneType != 0 && cloneType != 1) || !mManager)
        return nullptr;
    const ZevObject* cloneSource = cloneType == 1 ? this : nullptr;
    ZevObject* clone = mManager->CreateNewObjectFromClassId(GetClassId(), GetName(), container, cloneSource);
    if (clone)
        clone->Copy(*this);
    return clone;
}

// ---- slots with nothing to do in the base

bool ZevObject::WriteContent(ZevStream* /*stream*/) { return false; }

bool ZevObject::ReadContent(ZevStream* /*stream*/) { return false; }

const char* ZevObject::Localize(const char* id, const char* defaultText) const
{
    if (mManager)
        return mManager->Localize(id, defaultText);
    return defaultText ? defaultText : id;
}

ZevString ZevObject::GetUrl() const
{
    const ZevProperty url = FindProperty("Url", true);
    return url.IsValid() ? url.Get<ZevString>() : ZevString();
}

bool ZevObject::SetUrl(const char* url)
{
    // The write's result is dropped below, so false means only that the object has no "Url"
    // property.
    ZevProperty property = FindProperty("Url", true);
    if (!property.IsValid())
        return false;
    const ZevString text(url);
    const int type = eZevTypeString;
    // The write's own answer does not count: an unchanged URL is still set.
    property.Set(&text, type, true);
    return true;
}

const char* ZevObject::GetTypeName() const { return GetRuntimeClassId().GetZevSubTypeName(); }

bool ZevObject::PropertyNotify(int type, ZevProperty& property)
{
    // Other notification types pass without an event, and the answer is true for them too.
    if (type == eZevPropertySet) {
        const ZevObjectPropertyChanged event(property);
        mEmitter.Emit(event);
    }
    return true;
}

// ---- names

const char* ZevObject::GetNameSpacePrefix() const { return GetRuntimeClassId().GetObjectTypePrefix(); }

ZevString ZevObject::GetNameWithPrefix() const { return ZevString(GetNameSpacePrefix()) + GetName(); }

ZevString ZevObject::GetNameWithoutNameSpace() const
{
    const ZevString name(GetName());
    const ZevString nameSpace = GetNameSpace();
    if (nameSpace.IsEmpty())
        return name;
    const int at = name.Find(nameSpace.Buffer());
    // A name outside its namespace is left whole rather than losing a letter.
    if (at < 0)
        return name;
    const ZevString rest = name.Left(static_cast<size_t>(at)) + name.Mid(static_cast<size_t>(at) + nameSpace.GetLength());
    // Drops the separator left at the front: name "rig:arm" with namespace "rig" leaves ":arm",
    // then "arm".
    return rest.Mid(1);
}

ZevString ZevObject::StripNameSpace(const char* name)
{
    const ZevString text(name);
    // Searches from the end, so nested namespaces go together: "a:b:arm" gives "arm".
    const int at = text.ReverseFind(':');
    return at < 0 ? text : text.Mid(static_cast<size_t>(at) + 1);
}

ZevString ZevObject::StripPrefix(const ZevString& name)
{
    // Searches from the start, so only the first prefix goes: "A::B::c" gives "B::c". Text without
    // "::" comes back whole.
    const int at = name.Find("::");
    return at < 0 ? name : name.Mid(static_cast<size_t>(at) + 2);
}

ZevString ZevObject::StripPrefix(const char* name) { return StripPrefix(ZevString(name)); }

// ---- class identity

ZevClassId ZevObject::GetRuntimeClassId() const
{
    // Falls back to the compiled class until SetRuntimeClassId has supplied another.
    return mRuntimeClassId.IsNull() ? GetClassId() : mRuntimeClassId;
}

// ---- user data

void ZevObject::SetUserDataPtr(const uint64_t& key, void* value)
{
    // An existing key is overwritten in place, so keys stay unique and a full table can still
    // change the ones it has.
    for (int i = 0; i < mUserDataCount; ++i) {
        if (mUserData[i].key == key) {
            mUserData[i].value = value;
            return;
        }
    }
    if (mUserDataCount == INT_MAX)
        return;
    const size_t bytes = sizeof(UserDataPair) * (static_cast<size_t>(mUserDataCount) + 1);
    // Grows by one pair per new key, which may move the array; the first key starts from a null
    // pointer.
    mUserData = static_cast<UserDataPair*>(ZevRealloc(mUserData, bytes));
    mUserData[mUserDataCount++] = UserDataPair{key, value};
}

void* ZevObject::GetUserDataPtr(const uint64_t& key) const
{
    for (int i = 0; i < mUserDataCount; ++i) {
        if (mUserData[i].key == key)
            return mUserData[i].value;
    }
    // Null also comes back for a key stored with a null value, so the two cases look alike to the
    // caller.
    return nullptr;
}

// ---- messages and teardown

void ZevObject::EmitMessage(ZevMessage* message) const
{
    if (!message)
        return;
    // The message is given up in both branches; without a manager it is destroyed here, so the
    // caller must not touch it afterwards.
    if (mManager)
        mManager->EmitMessage(message);
    else
        message->Destroy();
}

// The flag lives in the property table class, so objects and tables read the same process-wide
// state.
void ZevObject::SetTeardownMode(bool on) { ZevPropertyTable::SetTeardownMode(on); }

bool ZevObject::GetTeardownMode() { return ZevPropertyTable::GetTeardownMode(); }
