// Parent and children, targets, visibility, materials, character links and
// child names. The tree walks keep their own stack so that a very deep
// chain cannot exhaust the call stack.

#include "scene/model/zev_node.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_property_table.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_owned_strings.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

bool IsNodeObject(const ZevObject* object) { return object && object->GetClassId().Is(ZevNode::ClassId); }

// The first index of each material name a node's material list shows, as
// of a list state: kept while the list only grows at its end and nothing is
// renamed, so that finding each material of a long list by name costs a
// hash lookup instead of a walk. A few lists are remembered per thread,
// enough for readers filling one mesh at a time.
struct MaterialNameIndex {
    const ZevConnectionPoint* list = nullptr;
    unsigned stamp = 0;
    unsigned epoch = 0;
    uint64_t renames = 0;
    int indexed = 0;
    std::unordered_map<std::string, int> first;
};

constexpr int kRememberedLists = 4;
thread_local MaterialNameIndex tMaterialNames[kRememberedLists];
thread_local int tNextMaterialNames = 0;

// The node's filtered view of its materials, the one GetMaterial reads.
const ZevConnectionPoint* MaterialList(const ZevNode& node)
{
    const ZevPropertyHandle& root = node.GetRootProperty().GetHandle();
    ZevPropertyConnection* record = root.IsValid() ? root.GetTable()->GetOwnConnection(root.GetId()) : nullptr;
    if (!record)
        return nullptr;
    const ZevCriteria criteria =
        ZevCriteria::ObjectType(ZevObject::ClassId) && ZevCriteria::ObjectType(ZevSurfaceMaterial::ClassId);
    return record->point.GetSubConnect(criteria.GetQuery()->GetFilter());
}

// The index for the list as it is now, brought up to date.
MaterialNameIndex* MaterialNamesOf(const ZevNode& node)
{
    const ZevConnectionPoint* list = MaterialList(node);
    if (!list)
        return nullptr;
    const unsigned stamp = list->GetSrcOrderStamp();
    const unsigned epoch = ZevConnectionList::GetStampEpoch();
    const uint64_t renames = ZevObjectName::GetRenameCount();
    MaterialNameIndex* names = nullptr;
    for (MaterialNameIndex& remembered : tMaterialNames) {
        if (remembered.list == list)
            names = &remembered;
    }
    if (!names) {
        names = &tMaterialNames[tNextMaterialNames];
        tNextMaterialNames = (tNextMaterialNames + 1) % kRememberedLists;
        names->list = list;
        names->indexed = -1;
    }
    const int count = list->GetSrcCount();
    if (names->indexed < 0 || names->stamp != stamp || names->epoch != epoch || names->renames != renames ||
        names->indexed > count) {
        names->first.clear();
        names->indexed = 0;
        names->stamp = stamp;
        names->epoch = epoch;
        names->renames = renames;
    }
    for (; names->indexed < count; ++names->indexed) {
        const ZevSurfaceMaterial* material = node.GetMaterial(names->indexed);
        if (material)
            names->first.emplace(material->GetName(), names->indexed);
    }
    return names;
}

} // namespace

// ---- hierarchy

ZevNode* ZevNode::GetParent() { return ZevDstObjectOf<ZevNode>(GetRootProperty(), 0); }

const ZevNode* ZevNode::GetParent() const { return ZevDstObjectOf<ZevNode>(GetRootProperty(), 0); }

bool ZevNode::AddChild(ZevNode* child)
{
    if (!child)
        return false;
    // Refused before anything moves: the tree would become a cycle. Only a
    // node with children can be an ancestor, which spares the walk up when
    // a reader builds a long chain leaf by leaf.
    if (child == this)
        return false;
    if (child->GetChildCount() > 0) {
        for (const ZevNode* ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent()) {
            if (ancestor == child)
                return false;
        }
    }
    if (ZevNode* parent = child->GetParent())
        parent->GetRootProperty().DisconnectSrcObject(child);
    const bool connected = GetRootProperty().ConnectSrcObject(child);
    // The subtree's global matrices now build on another parent.
    child->InvalidateEvaluation(true);
    return connected;
}

ZevNode* ZevNode::RemoveChild(ZevNode* child)
{
    if (child) {
        GetRootProperty().DisconnectSrcObject(child);
        child->InvalidateEvaluation(true);
    }
    return child;
}

int ZevNode::GetChildCount(bool recursive) const
{
    const int direct = ZevCountSrcObjectsOfClass(GetRootProperty(), ZevNode::ClassId);
    if (!recursive)
        return direct;
    int total = -1; // the node itself is not counted
    const_cast<ZevNode*>(this)->VisitSubtree([&total](ZevNode*) { ++total; });
    return total;
}

ZevNode* ZevNode::GetChild(int index)
{
    // An index past the end reads as null.
    return static_cast<ZevNode*>(ZevSrcObjectOfClass(GetRootProperty(), ZevNode::ClassId, index));
}

const ZevNode* ZevNode::GetChild(int index) const { return const_cast<ZevNode*>(this)->GetChild(index); }

ZevNode* ZevNode::FindChild(const char* name, bool recursive, bool initialName)
{
    if (!name)
        return nullptr;
    // Children pushed last to first, so they are visited in index order,
    // each subtree before the next sibling.
    ZevArray<ZevNode*> pending;
    auto pushChildren = [&pending](ZevNode* node) {
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            pending.Add(node->GetChild(i));
    };
    pushChildren(this);
    ZevNode* found = nullptr;
    while (!found && !pending.IsEmpty()) {
        ZevNode* node = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        const char* current = initialName ? node->GetInitialName() : node->GetName();
        if (current && std::strcmp(current, name) == 0)
            found = node;
        else if (recursive)
            pushChildren(node);
    }
    pending.Clear();
    return found;
}

// ---- targets

ZevNode* ZevNode::GetReferencedNode(const ZevProperty& property) const
{
    return static_cast<ZevNode*>(ZevGetReferencedObject(property, ZevNode::ClassId));
}

bool ZevNode::SetReferencedNode(ZevProperty& property, ZevNode* node) { return ZevSetReferencedObject(property, node); }

bool ZevNode::SetTarget(ZevNode* node)
{
    const bool set = SetReferencedNode(LookAtProperty, node);
    InvalidateEvaluation();
    return set;
}

ZevNode* ZevNode::GetTarget() const { return GetReferencedNode(LookAtProperty); }

bool ZevNode::SetTargetUp(ZevNode* node)
{
    const bool set = SetReferencedNode(UpVectorProperty, node);
    InvalidateEvaluation();
    return set;
}

ZevNode* ZevNode::GetTargetUp() const { return GetReferencedNode(UpVectorProperty); }

// ---- visibility

bool ZevNode::SetVisibility(bool visible)
{
    if (!Visibility.IsValid())
        return false;
    return Visibility.Set(visible ? 1.0 : 0.0);
}

bool ZevNode::GetVisibility() const
{
    if (!Visibility.IsValid())
        return false;
    return !(Visibility.Get() == 0.0);
}

// ---- materials

int ZevNode::AddMaterial(ZevSurfaceMaterial* material)
{
    GetRootProperty().ConnectSrcObject(material);
    return GetMaterialCount() - 1;
}

bool ZevNode::RemoveMaterial(ZevSurfaceMaterial* material) { return GetRootProperty().DisconnectSrcObject(material); }

int ZevNode::GetMaterialCount() const
{
    return ZevCountSrcObjectsOfClass(GetRootProperty(), ZevSurfaceMaterial::ClassId);
}

ZevSurfaceMaterial* ZevNode::GetMaterial(int index) const
{
    // An index past the end reads as null.
    return static_cast<ZevSurfaceMaterial*>(ZevSrcObjectOfClass(GetRootProperty(), ZevSurfaceMaterial::ClassId, index));
}

void ZevNode::RemoveAllMaterials()
{
    GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevSurfaceMaterial::ClassId));
}

int ZevNode::GetMaterialIndex(const char* name) const
{
    if (!name)
        return -1;
    const MaterialNameIndex* names = MaterialNamesOf(*this);
    if (!names)
        return -1;
    const auto found = names->first.find(name);
    return found == names->first.end() ? -1 : found->second;
}

// ---- character links

int ZevNode::AddCharacterLink(ZevObject* character, int linkType, int index, int subIndex)
{
    ZevNodeCharacterLink link;
    link.character = character;
    link.linkType = linkType;
    link.index = index;
    link.subIndex = subIndex;
    return mCharacterLinks.Add(link);
}

int ZevNode::FindCharacterLink(ZevObject* character, int linkType, int index, int subIndex) const
{
    if (!character)
        return -1;
    for (int i = 0; i < mCharacterLinks.GetCount(); ++i) {
        const ZevNodeCharacterLink& link = mCharacterLinks[i];
        if (link.character == character && link.linkType == linkType && link.index == index &&
            link.subIndex == subIndex)
            return i;
    }
    return -1;
}

int ZevNode::RemoveCharacterLink(ZevObject* character, int linkType, int index, int subIndex)
{
    const int position = FindCharacterLink(character, linkType, index, subIndex);
    if (position >= 0)
        mCharacterLinks.RemoveAt(position);
    return position;
}

bool ZevNode::GetCharacterLink(int index, ZevObject** character, int* linkType, int* linkIndex, int* subIndex) const
{
    const ZevNodeCharacterLink* link = mCharacterLinks.GetAt(index);
    if (!link || !character || !linkType || !linkIndex || !subIndex)
        return false;
    *character = link->character;
    *linkType = link->linkType;
    *linkIndex = link->index;
    *subIndex = link->subIndex;
    return true;
}

// ---- cloning

ZevNode* ZevNode::CloneWithTargetsAndAttributes() const
{
    ZevObject* object = Clone(0);
    if (!object)
        return nullptr;
    if (!IsNodeObject(object))
        return nullptr;
    ZevNode* clone = static_cast<ZevNode*>(object);
    if (ZevNode* target = GetTarget()) {
        ZevObject* copy = target->Clone(0);
        clone->SetTarget(IsNodeObject(copy) ? static_cast<ZevNode*>(copy) : nullptr);
    }
    if (ZevNode* up = GetTargetUp()) {
        ZevObject* copy = up->Clone(0);
        clone->SetTargetUp(IsNodeObject(copy) ? static_cast<ZevNode*>(copy) : nullptr);
    }
    const int count = GetNodeAttributeCount();
    for (int i = 0; i < count; ++i) {
        const ZevNodeAttribute* attribute = GetNodeAttributeByIndex(i);
        ZevObject* copy = attribute ? attribute->Clone(0) : nullptr;
        if (copy && copy->GetClassId().Is(ZevNodeAttribute::ClassId))
            clone->AddNodeAttribute(static_cast<ZevNodeAttribute*>(copy));
    }
    return clone;
}

// ---- child names

int ZevNode::AddChildName(const char* name) { return ZevAppendOwnedString(mChildNames, name); }

const char* ZevNode::GetChildName(int index) const { return ZevOwnedStringAt(mChildNames, index); }
