#include "scene/model/zev_document.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_string_list.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_take_info.h"

#include <new>

namespace {

const char kNoPeripheral[] = "There is no Off-load peripheral associated to the Document";
const char kOffloadFailed[] = "Failed to off-load one or more objects";

template <typename T>
void AddOnce(ZevArray<T*>& array, T* item)
{
    if (item && array.Find(item) < 0)
        array.Add(item);
}

ZevDocument* DocumentOf(const ZevObject* object)
{
    return object ? static_cast<ZevDocument*>(object->GetDocument()) : nullptr;
}

ZevDocument* AsDocument(ZevObject* object)
{
    return object && object->GetClassId().Is(ZevDocument::ClassId) ? static_cast<ZevDocument*>(object) : nullptr;
}

ZevAnimStack* FindStack(const ZevDocument& document, const char* name)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    return static_cast<ZevAnimStack*>(document.GetRootProperty().FindSrcObject(stacks, name ? name : ""));
}

} // namespace

ZevDocument* ZevManager::GetDocument(int index) const { return static_cast<ZevDocument*>(GetDocumentObject(index)); }

ZevDocument::~ZevDocument() { mTakeInfos.Clear(); }

// ---- object operations

void ZevDocument::ConstructProperties(bool force)
{
    ZevCollection::ConstructProperties(force);
    Roots = ZevInitClassReferenceProperty(*this, "SourceObject", force);
    ActiveAnimStackName = ZevInitClassProperty(*this, ZevBuiltInDataType::KString, "ActiveAnimStackName", force,
                                               ZevString());
}

void ZevDocument::Construct(const ZevObject* cloneSource)
{
    ZevCollection::Construct(cloneSource);
    mPeripheral = nullptr;
    mDocumentInfo = ZevDocumentInfo::Create(GetManagerInterface(), "");
    // Owned by the document, not by the manager.
    if (mDocumentInfo)
        GetManagerInterface()->RemoveObject(mDocumentInfo);
    if (!mDocumentInfo || !cloneSource || !cloneSource->GetClassId().Is(ZevDocument::ClassId))
        return;
    const ZevDocumentInfo* sourceInfo = static_cast<const ZevDocument*>(cloneSource)->GetDocumentInfo();
    if (!sourceInfo)
        return;
    mDocumentInfo->Copy(*sourceInfo);
    mDocumentInfo->SetSceneThumbnail(sourceInfo->GetSceneThumbnail());
}

void ZevDocument::DestroyTakeInfos()
{
    for (ZevTakeInfo* take : mTakeInfos) {
        take->~ZevTakeInfo();
        ZevFree(take);
    }
    mTakeInfos.Clear();
}

void ZevDocument::Destruct(bool recursive)
{
    DestroyTakeInfos();
    SetDocumentInfo(nullptr);
    ZevCollection::Destruct(recursive);
}

bool ZevDocument::DisconnectAllMembers()
{
    SetDocumentInfo(nullptr);
    return ZevCollection::DisconnectAllMembers();
}

void ZevDocument::SetDocumentInfo(ZevDocumentInfo* info)
{
    if (mDocumentInfo && mDocumentInfo != info)
        mDocumentInfo->Destroy(false);
    mDocumentInfo = info;
}

ZevObject& ZevDocument::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevCollection::Copy(other);
    const ZevDocument& source = static_cast<const ZevDocument&>(other);
    mPeripheral = source.mPeripheral;
    ActiveAnimStackName.Set(source.ActiveAnimStackName.Get());
    for (const ZevTakeInfo* take : source.mTakeInfos) {
        void* storage = ZevMalloc(sizeof(ZevTakeInfo));
        if (!storage)
            break;
        mTakeInfos.Add(new (storage) ZevTakeInfo(*take));
    }
    // A document left without an info by Clear has nothing to copy into.
    if (mDocumentInfo) {
        mDocumentInfo->Clear();
        if (source.mDocumentInfo)
            mDocumentInfo->Copy(*source.mDocumentInfo);
    }
    return *this;
}

void ZevDocument::Compact()
{
    const int count = GetRootProperty().GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        if (ZevObject* member = GetRootProperty().GetSrcObject(i))
            member->Compact();
    }
    ZevArray<ZevTakeInfo*> shrunk(mTakeInfos);
    mTakeInfos = static_cast<ZevArray<ZevTakeInfo*>&&>(shrunk);
}

void ZevDocument::SetDocument(ZevObject* document)
{
    ZevObject* current = GetDocument();
    // Joining a document tells the joiner through here again: the document
    // it already belongs to is kept as it is.
    if (current && current == document)
        return;
    if (current)
        current->GetRootProperty().DisconnectSrcObject(this);
    if (document && !GetRootProperty().IsConnectedDstObject(document))
        document->GetRootProperty().ConnectSrcObject(this);
}

bool ZevDocument::ConnectNotify(const ZevConnectEvent& event)
{
    if (event.type == eZevConnectRequest && event.direction == eZevConnectEventSrc && event.destination &&
        event.source && *event.destination == GetRootProperty() && event.source->IsConnectedDstObject(this))
        return false;
    return ZevCollection::ConnectNotify(event);
}

bool ZevDocument::IsRootMember(const ZevObject* object) const
{
    return object && Roots.IsConnectedSrcObject(object);
}

// ---- content

namespace {

int CountLoads(ZevDocument& document, ZevStatus* status, bool unload)
{
    const ZevProperty& root = document.GetRootProperty();
    if (root.GetSrcObjectCount() == 0)
        return 0;
    if (status)
        status->Clear();
    if (!document.GetPeripheral()) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "%s", kNoPeripheral);
        return 0;
    }
    int done = 0;
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* member = root.GetSrcObject(i);
        if (!member)
            continue;
        const int answer = unload ? member->ZevObject::UnloadContent() : member->ZevObject::LoadContent();
        if (answer == 1)
            ++done;
        else if (answer == 0 && status)
            status->SetCode(ZevStatus::kUnknownError, "%s", kOffloadFailed);
    }
    return done;
}

} // namespace

int ZevDocument::UnloadContent(ZevStatus* status) { return CountLoads(*this, status, true); }

int ZevDocument::LoadContent(ZevStatus* status) { return CountLoads(*this, status, false); }

int ZevDocument::GetRootMemberCount(ZevCriteria criteria) const { return Roots.GetSrcObjectCount(criteria); }

ZevObject* ZevDocument::GetRootMember(ZevCriteria criteria, int index) const
{
    return Roots.GetSrcObject(criteria, index);
}

// ---- stacks and takes

bool ZevDocument::CreateAnimStack(const char* name, ZevStatus* status)
{
    if (status)
        status->Clear();
    const char* text = name ? name : "";
    if (FindStack(*this, text)) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "An AnimStack with this name already exists: %s", text);
        return false;
    }
    ZevAnimStack* stack = ZevAnimStack::Create(this, text);
    ZevAnimLayer* layer = stack ? ZevAnimLayer::Create(this, "Layer0") : nullptr;
    if (!layer) {
        // A stack without its base layer would be unusable.
        if (stack)
            stack->Destroy(false);
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "Unable to create the the animation stack: %s", text);
        return false;
    }
    stack->ConnectMember(layer);
    return true;
}

bool ZevDocument::RemoveAnimStack(const char* name)
{
    ZevAnimStack* stack = FindStack(*this, name);
    if (!stack)
        return false;
    stack->Destroy(false);
    return true;
}

void ZevDocument::FillAnimStackNameArray(ZevArray<ZevString*>& names) const
{
    ZevArrayDeleteAll(names);
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const int count = GetRootProperty().GetSrcObjectCount(stacks);
    for (int i = 0; i < count; ++i) {
        const ZevObject* stack = GetRootProperty().GetSrcObject(stacks, i);
        void* storage = ZevMalloc(sizeof(ZevString));
        if (storage)
            names.Add(new (storage) ZevString(stack->GetName()));
    }
}

bool ZevDocument::SetTakeInfo(const ZevTakeInfo& take)
{
    ZevAnimStack* stack = FindStack(*this, take.mName.Buffer());
    if (!stack)
        return false;
    ZevTakeInfo* stored = GetTakeInfo(take.mName);
    if (stored) {
        *stored = take;
    } else {
        void* storage = ZevMalloc(sizeof(ZevTakeInfo));
        if (!storage)
            return false;
        stored = new (storage) ZevTakeInfo();
        *stored = take;
        mTakeInfos.Add(stored);
    }
    stack->Reset(stored);
    return true;
}

ZevTakeInfo* ZevDocument::GetTakeInfo(const ZevString& name) const
{
    for (ZevTakeInfo* take : mTakeInfos) {
        if (take->mName == name)
            return take;
    }
    return nullptr;
}

// ---- referencing queries

namespace {

template <typename T>
void AddAll(ZevArray<T*>& array, const ZevArray<T*>& more)
{
    for (T* item : more)
        AddOnce(array, item);
}

// Visits every member; a member that is a document is also handed to the
// nested query, whose results join the array.
template <typename T, typename Visit, typename Nested>
int CollectOverMembers(const ZevDocument& document, ZevArray<T*>& array, Visit visit, Nested nested)
{
    const ZevProperty& root = document.GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* member = root.GetSrcObject(i);
        if (!member)
            continue;
        visit(member);
        if (ZevDocument* inner = AsDocument(member)) {
            ZevArray<T*> found;
            nested(*inner, found);
            AddAll(array, found);
        }
    }
    return array.GetCount();
}

} // namespace

int ZevDocument::GetReferencingDocuments(ZevArray<ZevDocument*>& documents) const
{
    documents.Clear();
    CollectOverMembers(
        *this, documents,
        [&](ZevObject* member) {
            for (int j = 0; j < member->GetReferencedByCount(); ++j)
                AddOnce(documents, DocumentOf(member->GetReferencedBy(j)));
        },
        [](const ZevDocument& inner, ZevArray<ZevDocument*>& found) { inner.GetReferencingDocuments(found); });
    for (int j = 0; j < GetReferencedByCount(); ++j) {
        ZevDocument* document = DocumentOf(GetReferencedBy(j));
        if (document != this)
            AddOnce(documents, document);
    }
    return documents.GetCount();
}

int ZevDocument::GetReferencingObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const
{
    objects.Clear();
    if (!document)
        return 0;
    CollectOverMembers(
        *document, objects,
        [&](ZevObject* member) {
            if (DocumentOf(member->GetPropertyTemplateObject()) == this)
                AddOnce(objects, member);
        },
        [&](const ZevDocument& inner, ZevArray<ZevObject*>& found) { GetReferencingObjects(&inner, found); });
    for (int j = 0; j < GetReferencedByCount(); ++j) {
        ZevObject* instance = GetReferencedBy(j);
        if (DocumentOf(instance) == document)
            AddOnce(objects, instance);
    }
    return objects.GetCount();
}

int ZevDocument::GetReferencedDocuments(ZevArray<ZevDocument*>& documents) const
{
    documents.Clear();
    CollectOverMembers(
        *this, documents,
        [&](ZevObject* member) { AddOnce(documents, DocumentOf(member->GetPropertyTemplateObject())); },
        [](const ZevDocument& inner, ZevArray<ZevDocument*>& found) { inner.GetReferencedDocuments(found); });
    AddOnce(documents, DocumentOf(GetPropertyTemplateObject()));
    return documents.GetCount();
}

int ZevDocument::GetReferencedObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const
{
    objects.Clear();
    if (!document)
        return 0;
    auto addTemplateOf = [&](const ZevObject* object) {
        ZevObject* source = object->GetPropertyTemplateObject();
        if (source && DocumentOf(source) == document)
            AddOnce(objects, source);
    };
    CollectOverMembers(*this, objects, addTemplateOf, [&](const ZevDocument& inner, ZevArray<ZevObject*>& found) {
        inner.GetReferencedObjects(document, found);
    });
    addTemplateOf(this);
    return objects.GetCount();
}

// ---- nesting

ZevDocument* ZevDocument::GetOwnerDocument() const { return DocumentOf(this); }

ZevString ZevDocument::GetPathToRootDocument() const
{
    ZevString path;
    // A document that ends up inside itself must not loop forever.
    ZevArray<ZevDocument*> chain;
    GetDocumentPathToRootDocument(chain, true);
    for (ZevDocument* document : chain) {
        if (!path.IsEmpty())
            path += "::";
        path += document->GetNameWithoutNameSpace();
    }
    return path;
}

void ZevDocument::GetDocumentPathToRootDocument(ZevArray<ZevDocument*>& documents, bool firstCall) const
{
    if (firstCall) {
        documents.Clear();
        documents.Add(const_cast<ZevDocument*>(this));
    }
    for (ZevDocument* outer = documents.IsEmpty() ? GetOwnerDocument() : documents[0]->GetOwnerDocument();
         outer && documents.Find(outer) < 0; outer = outer->GetOwnerDocument()) {
        ZevDocument* front = outer;
        documents.InsertAt(0, &front);
    }
}
