/*
 * Keeps a character's links, effectors and auxiliary effectors in fixed arrays, and keeps the
 * nodes' back-references in step with them. The setters remove the old node's record, store the
 * new value and then add the new record, using the same link type and indices both times. Reset
 * undoes all node links, while ForgetNode clears a slot without calling the node. FromPlug and
 * ToPlug move the set from and to the reference properties of a plug, where user tags identify the
 * slots and connection order separates an effector from its auxiliaries.
 */
#include "scene/model/zev_control_set.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property_types.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"

#include <cstring>

namespace {

// The position is the effector index used throughout, so the order must not change: 0 is
// HipsEffector and 3 is LeftWristEffector. The table needs exactly kEffectorCount names, as a
// missing one would leave a null that the name search passes to strcmp.
const char* const kEffectorNames[ZevControlSet::kEffectorCount] = {
    "HipsEffector", "LeftAnkleEffector", "RightAnkleEffector", "LeftWristEffector", "RightWristEffector",
    "LeftKneeEffector", "RightKneeEffector", "LeftElbowEffector", "RightElbowEffector", "ChestOriginEffector",
    "ChestEndEffector", "LeftFootEffector", "RightFootEffector", "LeftShoulderEffector", "RightShoulderEffector",
    "HeadEffector", "LeftHipEffector", "RightHipEffector", "LeftHandEffector", "RightHandEffector",
    "LeftHandThumbEffector", "LeftHandIndexEffector", "LeftHandMiddleEffector", "LeftHandRingEffector",
    "LeftHandPinkyEffector", "LeftHandExtraFingerEffector", "RightHandThumbEffector", "RightHandIndexEffector",
    "RightHandMiddleEffector", "RightHandRingEffector", "RightHandPinkyEffector", "RightHandExtraFingerEffector",
    "LeftFootThumbEffector", "LeftFootIndexEffector", "LeftFootMiddleEffector", "LeftFootRingEffector",
    "LeftFootPinkyEffector", "LeftFootExtraFingerEffector", "RightFootThumbEffector", "RightFootIndexEffector",
    "RightFootMiddleEffector", "RightFootRingEffector", "RightFootPinkyEffector", "RightFootExtraFingerEffector",
};

bool ValidLink(int id) { return id >= 0 && id < ZevControlSet::kLinkCount; }
bool ValidEffector(int index) { return index >= 0 && index < ZevControlSet::kEffectorCount; }
// Callers count slots from 1 but mAux is indexed from 0: slot 1 is element 0 and slot 14 is
// element 13.
bool ValidSlot(int slot) { return slot >= 1 && slot <= ZevControlSet::kAuxSlotCount; }

ZevNode* AsNode(ZevObject* object)
{
    // The class is checked before the cast, so an object of another class becomes null and not a
    // wrongly typed pointer.
    return object && object->GetClassId().Is(ZevNode::ClassId) ? static_cast<ZevNode*>(object) : nullptr;
}

} // namespace

ZevControlSet::ZevControlSet() { ApplySpecialEffectorDefaults(); }

// Takes the back-references off the nodes still held. Those nodes must be alive here, so a node
// that goes away earlier has to be removed through ForgetNode first.
ZevControlSet::~ZevControlSet() { Reset(); }

// The record is identified by owner, type and indices. SetOwner does not move existing records, so
// the owner must be set before the first link and stay the same while nodes are linked.
void ZevControlSet::Unlink(ZevNode* node, int linkType, int index, int subIndex)
{
    if (node)
        node->RemoveCharacterLink(mOwner, linkType, index, subIndex);
}

void ZevControlSet::Link(ZevNode* node, int linkType, int index, int subIndex)
{
    if (node)
        node->AddCharacterLink(mOwner, linkType, index, subIndex);
}

// Just sets flags and clears none, so the records should be plain defaults beforehand. Effector 0
// gets the two active flags, 1 and 2 also the candidate flags, and 3 and 4 the translation pair.
void ZevControlSet::ApplySpecialEffectorDefaults()
{
    mEffectors[0].tActive = mEffectors[0].rActive = true;
    for (int index : {1, 2}) {
        ZevEffector& effector = mEffectors[index];
        effector.tActive = effector.rActive = effector.candidateTActive = effector.candidateRActive = true;
    }
    for (int index : {3, 4})
        mEffectors[index].tActive = mEffectors[index].candidateTActive = true;
}

bool ZevControlSet::SetControlSetLink(int nodeId, const ZevControlSetLink& link)
{
    if (!ValidLink(nodeId))
        return false;
    ZevControlSetLink& own = mLinks[nodeId];
    // Copied first: the argument may be this set's own record.
    const ZevControlSetLink copy = link;
    // Must come before the slot is overwritten; afterwards the old node would be unknown and keep
    // a stale record.
    Unlink(own.node, eFkLink, nodeId, 0);
    if (copy.IsEmpty()) {
        own = ZevControlSetLink();
        return true;
    }
    own = copy;
    // A link with a template name but no node is stored too; it simply gets no back-reference.
    Link(own.node, eFkLink, nodeId, 0);
    return true;
}

bool ZevControlSet::GetControlSetLink(int nodeId, ZevControlSetLink* link) const
{
    // A link with just a template name counts as present, so true does not promise a node.
    if (!ValidLink(nodeId) || mLinks[nodeId].IsEmpty())
        return false;
    if (link)
        *link = mLinks[nodeId];
    return true;
}

bool ZevControlSet::SetEffector(int index, const ZevEffector& effector)
{
    if (!ValidEffector(index))
        return false;
    const ZevEffector copy = effector;
    Unlink(mEffectors[index].node, eEffectorLink, index, 0);
    // Without a node the caller's flags are dropped as well, and the special defaults are not
    // applied again: index 0 then has tActive false.
    mEffectors[index] = copy.node ? copy : ZevEffector();
    Link(mEffectors[index].node, eEffectorLink, index, 0);
    return true;
}

bool ZevControlSet::GetEffector(int index, ZevEffector* effector) const
{
    if (!ValidEffector(index) || !mEffectors[index].node)
        return false;
    if (effector)
        *effector = mEffectors[index];
    return true;
}

const ZevEffector* ZevControlSet::GetEffectorPtr(int index) const
{
    return ValidEffector(index) ? &mEffectors[index] : nullptr;
}

bool ZevControlSet::SetEffectorAux(int index, ZevNode* node, int slot)
{
    if (!ValidEffector(index) || !ValidSlot(slot))
        return false;
    ZevNode*& own = mAux[index][slot - 1];
    // Back-references carry the zero-based position, so slot 3 is recorded with sub-index 2.
    // ForgetNode expects the same form.
    Unlink(own, eAuxEffectorLink, index, slot - 1);
    own = node;
    Link(own, eAuxEffectorLink, index, slot - 1);
    return true;
}

bool ZevControlSet::GetEffectorAux(int index, ZevNode** node, int slot) const
{
    if (!ValidEffector(index) || !ValidSlot(slot) || !mAux[index][slot - 1])
        return false;
    if (node)
        *node = mAux[index][slot - 1];
    return true;
}

const char* ZevControlSet::GetEffectorNodeName(int index)
{
    return ValidEffector(index) ? kEffectorNames[index] : nullptr;
}

int ZevControlSet::GetEffectorNodeIndex(const char* name)
{
    if (!name)
        return -1;
    // Exact, case-sensitive comparison; the result is the index that the other effector methods
    // take.
    for (int i = 0; i < kEffectorCount; ++i) {
        if (std::strcmp(kEffectorNames[i], name) == 0)
            return i;
    }
    return -1;
}

void ZevControlSet::Reset()
{
    mType = 0;
    mLockXForm = false;
    mLockPick = false;
    for (int id = 0; id < kLinkCount; ++id) {
        // Skipping links without a node is what preserves their template names; a link with a node
        // loses its template name too.
        if (!mLinks[id].node)
            continue;
        Unlink(mLinks[id].node, eFkLink, id, 0);
        mLinks[id] = ZevControlSetLink();
    }
    for (int index = 0; index < kEffectorCount; ++index) {
        Unlink(mEffectors[index].node, eEffectorLink, index, 0);
        mEffectors[index] = ZevEffector();
        for (int slot = 0; slot < kAuxSlotCount; ++slot) {
            Unlink(mAux[index][slot], eAuxEffectorLink, index, slot);
            mAux[index][slot] = nullptr;
        }
    }
    // Has to follow the loop, which has just set the first five effectors to plain defaults.
    ApplySpecialEffectorDefaults();
}

void ZevControlSet::ForgetNode(const ZevNode* node, int linkType, int index, int subIndex)
{
    // The node is compared as well as the indices, so an outdated record cannot empty a slot that
    // has since been given to another node. A link keeps its template name. For auxiliaries the
    // zero-based sub-index is raised by 1 for the check: 13 passes as slot 14, and 14 is refused.
    if (linkType == eFkLink && ValidLink(index) && mLinks[index].node == node)
        mLinks[index].node = nullptr;
    else if (linkType == eEffectorLink && ValidEffector(index) && mEffectors[index].node == node)
        mEffectors[index].node = nullptr;
    else if (linkType == eAuxEffectorLink && ValidEffector(index) && ValidSlot(subIndex + 1) &&
             mAux[index][subIndex] == node)
        mAux[index][subIndex] = nullptr;
}

void ZevControlSet::FromPlug(ZevControlSetPlug* plug)
{
    if (!plug)
        return;
    // Starts from an empty set. The lock flags end up false because the plug has no properties for
    // them.
    Reset();
    int type = 0;
    // The cast reaches the untyped Get, which reads the enum value into a plain int.
    static_cast<const ZevProperty&>(plug->ControlSetType).Get(&type, eZevTypeEnum);
    mType = type;
    mUseAxis = plug->UseAxis.Get();
    for (int i = 0; i < plug->mFKArray.GetCount(); ++i) {
        const ZevProperty& property = plug->mFKArray[i];
        // Tag 1005 means node id 5. A tag below 1000 gives a negative index and is skipped; one
        // that is too high is refused by SetControlSetLink.
        const int index = property.GetUserTag() - kZevControlSetTagBase;
        if (index < 0)
            continue;
        ZevControlSetLink link;
        // The criterion admits just nodes, which the static_cast relies on. With no match the link
        // is empty.
        link.node = static_cast<ZevNode*>(property.GetSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId), 0));
        SetControlSetLink(index, link);
    }
    for (int i = 0; i < plug->mEffectorArray.GetCount(); ++i) {
        const ZevProperty& property = plug->mEffectorArray[i];
        const int index = property.GetUserTag() - kZevControlSetTagBase;
        if (index < 0)
            continue;
        const int count = property.GetSrcObjectCount();
        for (int j = 0; j < count; ++j) {
            ZevNode* node = AsNode(property.GetSrcObject(j));
            // The first connection is the effector's own node and connection j fills auxiliary
            // slot j. For connections A, B, C, A becomes the effector, B goes to slot 1 and C to
            // slot 2. A connection past the fourteenth slot is refused by SetEffectorAux.
            if (j == 0) {
                ZevEffector effector;
                effector.node = node;
                SetEffector(index, effector);
            } else {
                SetEffectorAux(index, node, j);
            }
        }
    }
}

void ZevControlSet::ToPlug(ZevControlSetPlug* plug) const
{
    if (!plug)
        return;
    const int type = mType;
    static_cast<ZevProperty&>(plug->ControlSetType).Set(&type, eZevTypeEnum);
    plug->UseAxis.Set(mUseAxis);
    for (int i = 0; i < plug->mFKArray.GetCount(); ++i) {
        ZevProperty& property = plug->mFKArray[i];
        // Old connections go first, even when the slot is empty or the tag out of range, so the
        // plug keeps no node from an earlier state.
        property.DisconnectAllSrcObject();
        const int index = property.GetUserTag() - kZevControlSetTagBase;
        if (ValidLink(index) && mLinks[index].node)
            property.ConnectSrcObject(mLinks[index].node);
    }
    for (int i = 0; i < plug->mEffectorArray.GetCount(); ++i) {
        ZevProperty& property = plug->mEffectorArray[i];
        property.DisconnectAllSrcObject();
        const int index = property.GetUserTag() - kZevControlSetTagBase;
        if (!ValidEffector(index))
            continue;
        // Connected ahead of the auxiliaries, because FromPlug takes the first connection as the
        // effector's own node.
        if (mEffectors[index].node)
            property.ConnectSrcObject(mEffectors[index].node);
        for (ZevNode* node : mAux[index]) {
            if (node)
                property.ConnectSrcObject(node);
        }
    }
}
