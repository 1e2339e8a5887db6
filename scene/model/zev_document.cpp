/*
 * Implements the document: a collection that owns a document info and take infos, manages
 * animation stacks and can contain other documents. Copying, compacting and the reference queries
 * must cope with documents that hold each other, so the work over nested content goes through
 * WalkNestedDocuments, which enters each document once. Membership is kept as connections to the
 * root property, and SetDocument and ConnectNotify guard those against repeats. Take infos live in
 * ZevMalloc storage and are released in Destruct together with the info.
 */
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
#include <unordered_set>
#include <vector>

namespace {

const char kNoPeripheral[] = "There is no Off-load peripheral associated to the Document";
const char kOffloadFailed[] = "Failed to off-load one or more objects";

// Drops null and repeated items, so the reference queries can pass on whatever they find. The
// search is linear and keeps the order of first discovery.
template <typename T>
void AddOnce(ZevArray<T*>& array, T* item)
{
    if (item && array.Find(item) < 0)
        array.Add(item);
}

ZevDocument* DocumentOf(const ZevObject* object)
{
    // The cast is unchecked and relies on GetDocument returning documents.
    return object ? static_cast<ZevDocument*>(object->GetDocument()) : nullptr;
}

ZevDocument* AsDocument(ZevObject* object)
{
    return object && object->GetClassId().Is(ZevDocument::ClassId) ? static_cast<ZevDocument*>(object) : nullptr;
}

// Visits every member of the document and of the documents nested in it,
// each document once (documents may hold each other), depth first from a
// work list; a document is finished after everything nested in it.
template <typename VisitMember, typename FinishDocument>
void WalkNestedDocuments(const ZevDocument& start, VisitMember visitMember, FinishDocument finishDocument)
{
    struct Frame {
        const ZevDocument* document;
        int next;
    };
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack.
    // Example: D holds A and document E, and E holds B and D. The visits are A, E, B, D; then E is
    // finished, and D last.
    std::vector<Frame> stack{{&start, 0}};
    // The start is entered at once, so a nested document that holds it cannot start it again.
    std::unordered_set<const ZevDocument*> seen{&start};
    while (!stack.empty()) {
        const ZevDocument* document = stack.back().document;
        const ZevProperty& root = document->GetRootProperty();
        // The position is advanced before a nested frame is pushed, so the walk resumes at the
        // next member. The push may move the frames, which is why no reference to one is kept.
        const int index = stack.back().next++;
        // The count is read again each round, so it follows connections that change during the
        // walk.
        if (index >= root.GetSrcObjectCount()) {
            stack.pop_back();
            finishDocument(*document);
            continue;
        }
        ZevObject* member = root.GetSrcObject(index);
        if (!member)
            continue;
        // A nested document is also passed here as a member, once for each document that holds it,
        // though its own content is walked once.
        visitMember(member);
        ZevDocument* inner = AsDocument(member);
        if (inner && seen.insert(inner).second)
            stack.push_back({inner, 0});
    }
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
    // Made through the manager and then taken off its list, so that this document alone decides
    // when the info is destroyed. The info can be null if creation failed.
    mDocumentInfo = ZevDocumentInfo::Create(GetManagerInterface(), "");
    // Owned by the document, not by the manager.
    if (mDocumentInfo)
        GetManagerInterface()->RemoveObject(mDocumentInfo);
    // The clone source may be of another class; just a document has an info to copy from.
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
        // Takes are built by placement new in ZevMalloc storage, so the destructor call and
        // ZevFree have to be separate; delete would not match the allocation.
        take->~ZevTakeInfo();
        ZevFree(take);
    }
    mTakeInfos.Clear();
}

void ZevDocument::Destruct(bool recursive)
{
    // Takes and info are released while the object is still whole, before the base class tears
    // down the rest.
    DestroyTakeInfos();
    SetDocumentInfo(nullptr);
    ZevCollection::Destruct(recursive);
}

bool ZevDocument::DisconnectAllMembers()
{
    // Removing the members also drops the info, so from here on GetDocumentInfo can return null
    // and users of mDocumentInfo must check it.
    SetDocumentInfo(nullptr);
    return ZevCollection::DisconnectAllMembers();
}

void ZevDocument::SetDocumentInfo(ZevDocumentInfo* info)
{
    // Destroys the old info unless the same one is passed again. The document takes ownership of
    // the new one and will destroy it later, so two documents must not be given the same info.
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
    // The peripheral is shared: both documents then point to the same one.
    mPeripheral = source.mPeripheral;
    ActiveAnimStackName.Set(source.ActiveAnimStackName.Get());
    // Copied one by one, since each document frees its own takes; sharing the pointers would free
    // them twice. A failed allocation ends the copying early.
    for (const ZevTakeInfo* take : source.mTakeInfos) {
        void* storage = ZevMalloc(sizeof(ZevTakeInfo));
        if (!storage)
            break;
        mTakeInfos.Add(new (storage) ZevTakeInfo(*take));
    }
    // A document left without an info by Clear has nothing to copy into.
    if (mDocumentInfo) {
        // Cleared first, so a source without an info leaves this one empty instead of keeping old
        // values.
        mDocumentInfo->Clear();
        if (source.mDocumentInfo)
            mDocumentInfo->Copy(*source.mDocumentInfo);
    }
    return *this;
}

void ZevDocument::Compact()
{
    // Nested documents are compacted by the walk, each once, so documents
    // that hold each other end.
    WalkNestedDocuments(
        *this,
        [](ZevObject* member) {
            // Nested documents are left out because their own Compact would start another walk,
            // and two documents holding each other would then call back and forth without end.
            if (!AsDocument(member))
                member->Compact();
        },
        [](const ZevDocument& finished) { const_cast<ZevDocument&>(finished).ShrinkTakeInfos(); });
}

void ZevDocument::ShrinkTakeInfos()
{
    // Replaces the array's storage with that of a fresh copy. The pointers stay the same, so the
    // takes do not move.
    ZevArray<ZevTakeInfo*> shrunk(mTakeInfos);
    mTakeInfos = static_cast<ZevArray<ZevTakeInfo*>&&>(shrunk);
}

void ZevDocument::SetDocument(ZevObject* document)
{
    // Never its own member.
    if (document == this)
        return;
    ZevObject* current = GetDocument();
    // Joining a document tells the joiner through here again: the document
    // it already belongs to is kept as it is.
    if (current && current == document)
        return;
    // Leaves the old document before joining the new one. With null passed, leaving is all that
    // happens.
    if (current)
        current->GetRootProperty().DisconnectSrcObject(this);
    // The connection may have been made already by the call that led here, in which case it is not
    // requested again.
    if (document && !GetRootProperty().IsConnectedDstObject(document))
        document->GetRootProperty().ConnectSrcObject(this);
}

bool ZevDocument::ConnectNotify(const ZevConnectEvent& event)
{
    // Returning false refuses the connection. This applies when an object already connected to
    // this document is to be connected to its root again, so a member is not listed twice.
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
    // An empty document returns before the status is cleared, so the caller's status keeps its
    // earlier content.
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
        // The qualified calls bypass virtual dispatch. A nested document is handled as a plain
        // object, and its own override, which would go through its members, does not run.
        const int answer = unload ? member->ZevObject::UnloadContent() : member->ZevObject::LoadContent();
        // An answer of 0 sets the error but the loop goes on. For answers 1, 0, 1 the result is 2
        // with an error status, so a positive count does not mean full success.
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
    // Stacks are found by name, so a second one with the same name could not be reached by
    // RemoveAnimStack or SetTakeInfo. A null name counts as the empty name.
    if (FindStack(*this, text)) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "An AnimStack with this name already exists: %s", text);
        return false;
    }
    ZevAnimStack* stack = ZevAnimStack::Create(this, text);
    // Not attempted when the stack failed, so the single test of layer covers both failures.
    ZevAnimLayer* layer = stack ? ZevAnimLayer::Create(this, "Layer0") : nullptr;
    if (!layer) {
        // A stack without its base layer would be unusable.
        if (stack)
            stack->Destroy(false);
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "Unable to create the the animation stack: %s", text);
        return false;
    }
    // The layer was created in the document; this makes it a member of the stack as well.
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
    // Deletes the strings already in the array, so it must hold just strings it owns. The new ones
    // are allocated here and belong to the caller.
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
    // A take needs a stack of the same name; without one nothing is stored.
    if (!stack)
        return false;
    // An existing record is overwritten in place, so pointers from GetTakeInfo stay valid. Setting
    // take Walk twice leaves one record with the second content.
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
    // The stack gets the document's copy, not the caller's object, which may be short-lived.
    stack->Reset(stored);
    return true;
}

ZevTakeInfo* ZevDocument::GetTakeInfo(const ZevString& name) const
{
    // The result still belongs to the document and is freed when the document is destructed.
    for (ZevTakeInfo* take : mTakeInfos) {
        if (take->mName == name)
            return take;
    }
    return nullptr;
}

// ---- referencing queries

int ZevDocument::GetReferencingDocuments(ZevArray<ZevDocument*>& documents) const
{
    documents.Clear();
    WalkNestedDocuments(
        *this,
        [&](ZevObject* member) {
            // Collects the documents of the objects that reference this member. This document
            // itself can be among them, if one of its objects references another.
            for (int j = 0; j < member->GetReferencedByCount(); ++j)
                AddOnce(documents, DocumentOf(member->GetReferencedBy(j)));
        },
        [&](const ZevDocument& finished) {
            for (int j = 0; j < finished.GetReferencedByCount(); ++j) {
                ZevDocument* document = DocumentOf(finished.GetReferencedBy(j));
                // A document's reference to itself is left out.
                if (document != &finished)
                    AddOnce(documents, document);
            }
        });
    return documents.GetCount();
}

int ZevDocument::GetReferencingObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const
{
    objects.Clear();
    if (!document)
        return 0;
    // Walks the other document, not this one, and picks the members whose template lies directly
    // in this document. The finishing step adds instances of this document as a whole that belong
    // to the finished document.
    WalkNestedDocuments(
        *document,
        [&](ZevObject* member) {
            if (DocumentOf(member->GetPropertyTemplateObject()) == this)
                AddOnce(objects, member);
        },
        [&](const ZevDocument& finished) {
            for (int j = 0; j < GetReferencedByCount(); ++j) {
                ZevObject* instance = GetReferencedBy(j);
                if (DocumentOf(instance) == &finished)
                    AddOnce(objects, instance);
            }
        });
    return objects.GetCount();
}

int ZevDocument::GetReferencedDocuments(ZevArray<ZevDocument*>& documents) const
{
    documents.Clear();
    // Goes the opposite way to GetReferencingDocuments: it follows each object to its template and
    // notes the template's document.
    WalkNestedDocuments(
        *this, [&](ZevObject* member) { AddOnce(documents, DocumentOf(member->GetPropertyTemplateObject())); },
        [&](const ZevDocument& finished) { AddOnce(documents, DocumentOf(finished.GetPropertyTemplateObject())); });
    return documents.GetCount();
}

int ZevDocument::GetReferencedObjects(const ZevDocument* document, ZevArray<ZevObject*>& objects) const
{
    objects.Clear();
    // Without this check, null would match the templates that belong to no document.
    if (!document)
        return 0;
    auto addTemplateOf = [&](const ZevObject* object) {
        ZevObject* source = object->GetPropertyTemplateObject();
        if (source && DocumentOf(source) == document)
            AddOnce(objects, source);
    };
    // The same lambda serves members and finished documents, so the start document's own template
    // is tested too.
    WalkNestedDocuments(*this, addTemplateOf, [&](const ZevDocument& finished) { addTemplateOf(&finished); });
    return objects.GetCount();
}

// ---- nesting

ZevDocument* ZevDocument::GetOwnerDocument() const { return DocumentOf(this); }

ZevDocument* ZevDocument::CreateSubDocument(ZevObject* container, const char* name)
{
    return ZevDocument::Create(container, name);
}

ZevString ZevDocument::GetPathToRootDocument() const
{
    ZevString path;
    // A document that ends up inside itself must not loop forever.
    ZevArray<ZevDocument*> chain;
    GetDocumentPathToRootDocument(chain, true);
    for (ZevDocument* document : chain) {
        // The separator goes in once the path has text. For Props inside Set inside Scene, called
        // on Props, the result is Scene::Set::Props.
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
    // Climbs from the front entry and puts each owner before it: Props, then Set, Props, then
    // Scene, Set, Props. It ends at a document without an owner or at one already listed, which
    // stops cycles. With firstCall false the given chain is extended; if that is empty, the climb
    // starts at the owner and this document is left out.
    for (ZevDocument* outer = documents.IsEmpty() ? GetOwnerDocument() : documents[0]->GetOwnerDocument();
         outer && documents.Find(outer) < 0; outer = outer->GetOwnerDocument()) {
        ZevDocument* front = outer;
        documents.InsertAt(0, &front);
    }
}
