// What the document's channels and clips hold that no value read took:
// said once the scene is read, one notification per kind of loss naming
// what is left out.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/core/zev_xml_text.h"

namespace {

enum ColladaChannelLoss {
    kNoElement,
    kNoSid,
    kNotImported,
    kBaked,
    kMatrixBeside,
    kNotAnimated,
    kUnfit,
    kLossKinds
};

struct ColladaLossText {
    bool error;
    const char* why;
};

constexpr ColladaLossText kChannelLosses[kLossKinds] = {
    {true, "no element has the ID they target"},
    {true, "their element has no element of the SID they target"},
    {false, "the element they target is not imported"},
    {false, "the transform they target is baked into TRS"},
    {false, "the <matrix> they target is not its node's only transform"},
    {false, "what they target is not animated on import"},
    {false, "their samplers give no keys that fit what they target"},
};

// A list names this many items, then how many more there are.
constexpr int kNamesListed = 8;

ZevString ColladaNameList(const ZevArray<ZevString>& names)
{
    ZevString text;
    for (int i = 0; i < names.GetCount() && i < kNamesListed; ++i)
        text += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
    if (names.GetCount() > kNamesListed)
        text += ZevString(", and ") + (names.GetCount() - kNamesListed) + " more";
    return text + ".";
}

// The first element in the subtree, breadth first, whose "sid" is given.
xmlNode* ColladaElementWithSid(xmlNode* element, const ZevString& sid)
{
    ZevArray<xmlNode*> level;
    level.Add(element);
    while (level.GetCount() > 0) {
        ZevArray<xmlNode*> next;
        for (xmlNode* parent : level) {
            for (xmlNode* child = parent->children; child; child = child->next) {
                if (child->type != XML_ELEMENT_NODE)
                    continue;
                if (ColladaSupport::GetAttribute(child, "sid") == sid)
                    return child;
                next.Add(child);
            }
        }
        level = std::move(next);
    }
    return nullptr;
}

} // namespace

xmlNode* ColladaFileReader::ElementWithId(const ZevString& id)
{
    if (!mElementsByIdMade) {
        mElementsByIdMade = true;
        // Document order; the first element of an id is the one found, but
        // a node before any other (channels mostly drive nodes).
        for (xmlNode* element = mRoot; element; element = ColladaSupport::NextInTree(element, mRoot)) {
            const ZevString own =
                element->type == XML_ELEMENT_NODE ? ColladaSupport::GetAttribute(element, "id") : ZevString();
            if (own.IsEmpty())
                continue;
            auto inserted = mElementsById.Insert(own, element);
            if (!inserted.inserted && ColladaSupport::IsNamed(element, "node") &&
                !ColladaSupport::IsNamed(inserted.node->value, "node"))
                inserted.node->value = element;
        }
    }
    const auto* found = mElementsById.Find(id);
    return found ? found->value : nullptr;
}

void ColladaFileReader::ReportUnreadAnimations()
{
    ZevArray<ZevString> lost[kLossKinds];
    for (auto& listed : mAnimationTargets) {
        const ZevString& target = listed.key;
        if (mUnfitTargets.Find(target)) {
            lost[kUnfit].Add(target);
            continue;
        }
        if (mReadTargets.Find(target))
            continue;
        // "id/sid...": the element of the id, in it the element of the sid;
        // without "/", the element of the id before a member such as "(0)".
        const int slash = target.Find('/');
        ZevString id = slash >= 0 ? target.Left(static_cast<size_t>(slash)) : target;
        xmlNode* element = ElementWithId(id);
        const int member = target.FindOneOf("(.");
        if (!element && slash < 0 && member > 0) {
            id = target.Left(static_cast<size_t>(member));
            element = ElementWithId(id);
        }
        if (!element) {
            lost[kNoElement].Add(target);
            continue;
        }
        const ColladaLibraryEntry* entry = FindEntry(id);
        const bool node = ColladaSupport::IsNamed(element, "node");
        const bool imported = node ? mNodes.Find(id) != nullptr
                                   : !entry || entry->element != element || entry->object != nullptr;
        if (!imported) {
            lost[kNotImported].Add(target);
            continue;
        }
        if (slash < 0) {
            lost[kNotAnimated].Add(target);
            continue;
        }
        const ZevString path = target.Mid(static_cast<size_t>(slash) + 1);
        const int end = path.FindOneOf("/.(");
        xmlNode* sidElement = ColladaElementWithSid(element, end >= 0 ? path.Left(static_cast<size_t>(end)) : path);
        if (!sidElement) {
            lost[kNoSid].Add(target);
            continue;
        }
        ColladaChannelLoss loss = kNotAnimated;
        if (node && sidElement->parent == element && mBakedNodes.Find(id)) {
            if (ColladaSupport::IsNamed(sidElement, "matrix"))
                loss = ColladaSupport::OnlyTransform(element) != sidElement ? kMatrixBeside : kNotAnimated;
            else if (ColladaSupport::IsNamed(sidElement, "translate") || ColladaSupport::IsNamed(sidElement, "rotate") ||
                     ColladaSupport::IsNamed(sidElement, "scale"))
                loss = kBaked;
        }
        lost[loss].Add(target);
    }
    for (int kind = 0; kind < kLossKinds; ++kind) {
        if (lost[kind].GetCount() == 0)
            continue;
        const ZevString text =
            ZevString("Animation channels not read, ") + kChannelLosses[kind].why + ": " + ColladaNameList(lost[kind]);
        if (kChannelLosses[kind].error)
            ReportError(text);
        else
            ReportWarning(text);
    }
}

void ColladaFileReader::ReportUnreadClips()
{
    ZevArray<ZevString> empty;
    for (ColladaClipEntry* clip : mClips) {
        bool channels = false;
        for (auto& animation : clip->animations) {
            if (SaysOtherDocument(animation.key))
                continue;
            const ColladaLibraryEntry* entry = FindEntry(animation.key);
            if (!entry || !ColladaSupport::IsNamed(entry->element, "animation")) {
                ReportError(ZevString("No <animation> element with ID \"") + animation.key +
                            "\" exists for the <animation_clip> element \"" + clip->id + "\".");
                continue;
            }
            ZevArray<xmlNode*> found;
            ColladaSupport::CollectDescendants(entry->element, "channel", found);
            channels = channels || found.GetCount() > 0;
        }
        // A clip gets its layer when the first of its channels is read.
        if (channels && !clip->layer)
            empty.Add(clip->id);
    }
    if (empty.GetCount() > 0)
        ReportWarning(ZevString("Animation clips left empty, none of their animations is read: ") +
                      ColladaNameList(empty));
}
