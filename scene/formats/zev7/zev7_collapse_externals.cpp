// The collapse of external documents before a write: objects that the
// written document's objects inherit their properties from, living in other
// documents, are moved (with what hangs below them) into mirror documents
// under a document named "Externals" inside the written one, so the file
// carries them; after the write everything goes back and "Externals" goes.

#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"

#include <map>
#include <unordered_set>
#include <vector>

namespace {

ZevDocument* Zev7DocumentOf(const ZevObject* object)
{
    return object ? ZevDocument::Cast(object->GetDocument()) : nullptr;
}

// Whether the chain of documents that hold the object (its document, that
// one's document, and so on) meets the document.
bool Zev7DocumentChainMeets(const ZevObject* object, const ZevDocument* document)
{
    std::unordered_set<const ZevObject*> seen;
    for (ZevObject* holder = object ? object->GetDocument() : nullptr; holder && seen.insert(holder).second;
         holder = holder->GetDocument()) {
        if (holder == document)
            return true;
    }
    return false;
}

// A string property named "Original_" and the property's name, with its
// type and current value.
void Zev7KeepOriginalUrl(ZevDocumentInfo& info, const ZevProperty& url)
{
    ZevString name("Original_");
    name += url.GetName();
    ZevProperty original = ZevProperty::Create(&info, url.GetPropertyDataType(), name.Buffer(), "", true);
    if (original.IsValid())
        original.Set(url.Get<ZevString>());
}

} // namespace

bool Zev7FileWriter::CollapseExternalDocuments(ZevDocument* document)
{
    Zev7CollapseState& collapse = mState->collapse;
    if (!document || collapse.externals)
        return false;
    collapse.externals = ZevDocument::CreateSubDocument(document, "Externals");
    if (!collapse.externals)
        return false;
    const bool result = CollapseExternals(document);
    if (collapse.moved.empty()) {
        collapse.externals->Destroy(true);
        collapse.externals = nullptr;
        collapse.mirrors.clear();
    }
    return result;
}

bool Zev7FileWriter::CollapseExternals(ZevDocument* document)
{
    const ZevDocument* written = Zev7DocumentOf(mState->collapse.externals);
    // Documents that hold each other are walked once.
    std::unordered_set<const ZevDocument*> walked;
    std::vector<ZevDocument*> pending{document};
    while (!pending.empty()) {
        ZevDocument* current = pending.back();
        pending.pop_back();
        if (!current || !walked.insert(current).second)
            continue;
        ZevProperty& members = current->GetRootProperty();
        // Moves change the members: the count is read again every time.
        for (int i = 0; i < members.GetSrcObjectCount(); ++i) {
            ZevObject* member = members.GetSrcObject(i);
            ZevObject* source = member ? member->GetPropertyTemplateObject() : nullptr;
            if (source && !Zev7DocumentChainMeets(source, written)) {
                ZevDocument* mirror = GetExternalDocumentCopy(Zev7DocumentOf(source));
                if (!mirror)
                    return false;
                MoveToDocument(source, mirror);
            }
            ZevDocument* nested = ZevDocument::Cast(member);
            if (nested && nested != mState->collapse.externals)
                pending.push_back(nested);
        }
    }
    return CollapseReferencedDocuments(document);
}

bool Zev7FileWriter::CollapseReferencedDocuments(ZevDocument* document)
{
    Zev7CollapseState& collapse = mState->collapse;
    // Objects to bring in, by the unique id of the document they are in
    // (0 for none), so mirrors are made in the order the documents were.
    struct Holder {
        ZevDocument* document = nullptr;
        std::vector<ZevObject*> objects;
    };
    std::map<uint64_t, Holder> byDocument;
    std::unordered_set<const ZevObject*> listed;
    const auto consider = [&](ZevObject* object) {
        if (!object || Zev7DocumentChainMeets(object, document) || !listed.insert(object).second)
            return;
        ZevDocument* holder = Zev7DocumentOf(object);
        Holder& entry = byDocument[holder ? holder->GetUniqueID() : 0];
        entry.document = holder;
        entry.objects.push_back(object);
    };
    std::vector<ZevObject*> moved;
    for (const auto& entry : collapse.moved)
        moved.push_back(entry.second.object);
    for (ZevObject* object : moved) {
        consider(object->GetReferencedObject());
        for (int i = 0; i < object->GetImplementationCount(); ++i)
            consider(object->GetImplementation(i));
    }
    for (const auto& [id, holder] : byDocument) {
        ZevDocument* target = holder.document ? GetExternalDocumentCopy(holder.document) : collapse.externals;
        if (!target)
            return false;
        for (ZevObject* object : holder.objects)
            MoveToDocument(object, target);
    }
    return true;
}

ZevDocument* Zev7FileWriter::GetExternalDocumentCopy(ZevDocument* externalDocument)
{
    Zev7CollapseState& collapse = mState->collapse;
    ZevDocument* written = Zev7DocumentOf(collapse.externals);
    if (!collapse.externals || !written || !externalDocument)
        return nullptr;
    // The document and those holding it, innermost first, up to the first
    // one already mirrored.
    std::vector<ZevDocument*> chain;
    std::unordered_set<const ZevDocument*> seen;
    ZevDocument* parentMirror = collapse.externals;
    for (ZevDocument* current = externalDocument; current; current = Zev7DocumentOf(current)) {
        const auto found = collapse.mirrors.find(current);
        if (found != collapse.mirrors.end()) {
            parentMirror = found->second;
            break;
        }
        if (!seen.insert(current).second)
            break;
        chain.push_back(current);
    }
    for (auto outer = chain.rbegin(); outer != chain.rend(); ++outer) {
        ZevDocument* mirror = ZevDocument::CreateSubDocument(parentMirror, (*outer)->GetName());
        if (!mirror)
            return nullptr;
        collapse.mirrors[*outer] = mirror;
        ZevDocumentInfo* info = mirror->GetDocumentInfo();
        const ZevDocumentInfo* writtenInfo = written->GetDocumentInfo();
        if (info && writtenInfo) {
            Zev7KeepOriginalUrl(*info, info->SrcDocumentUrl);
            Zev7KeepOriginalUrl(*info, info->DocumentUrl);
            info->SrcDocumentUrl.Set(writtenInfo->SrcDocumentUrl.Get());
            info->DocumentUrl.Set(writtenInfo->DocumentUrl.Get());
        }
        parentMirror = mirror;
    }
    return parentMirror;
}

void Zev7FileWriter::MoveToDocument(ZevObject* object, ZevDocument* document)
{
    Zev7CollapseState& collapse = mState->collapse;
    const ZevDocument* written = Zev7DocumentOf(collapse.externals);
    std::vector<ZevObject*> pending{object};
    std::unordered_set<const ZevObject*> visited;
    while (!pending.empty()) {
        ZevObject* current = pending.back();
        pending.pop_back();
        if (!current || current == document || !visited.insert(current).second)
            continue;
        ZevObject* previous = current->GetDocument();
        if (previous != document) {
            // What the written document already holds is written with it.
            if (Zev7DocumentChainMeets(current, written))
                continue;
            collapse.moved.emplace(current->GetUniqueID(), Zev7CollapseState::Move{current, previous});
            current->SetDocument(nullptr);
            current->SetDocument(document);
        }
        pending.push_back(current->GetPropertyTemplateObject());
        const ZevProperty& root = current->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i)
            pending.push_back(root.GetSrcObject(i));
        for (ZevProperty property = current->GetFirstProperty(); property.IsValid();
             property = current->GetNextProperty(property)) {
            for (int i = 0; i < property.GetSrcObjectCount(); ++i)
                pending.push_back(property.GetSrcObject(i));
        }
    }
}

void Zev7FileWriter::RestoreExternalDocuments()
{
    Zev7CollapseState& collapse = mState->collapse;
    for (const auto& entry : collapse.moved) {
        ZevObject* object = entry.second.object;
        object->SetDocument(nullptr);
        if (entry.second.document)
            object->SetDocument(entry.second.document);
    }
    collapse.moved.clear();
    if (collapse.externals) {
        // What the moves joined to a mirror without a document of its own
        // before leaves it again instead of going with it.
        std::vector<ZevDocument*> mirrors;
        for (const auto& entry : collapse.mirrors)
            mirrors.push_back(entry.second);
        mirrors.push_back(collapse.externals);
        for (ZevDocument* mirror : mirrors) {
            ZevProperty& members = mirror->GetRootProperty();
            for (int i = members.GetSrcObjectCount() - 1; i >= 0; --i) {
                ZevObject* member = members.GetSrcObject(i);
                if (member && !ZevDocument::Cast(member))
                    member->SetDocument(nullptr);
            }
        }
        collapse.externals->Destroy(true);
    }
    collapse.externals = nullptr;
    collapse.mirrors.clear();
}
