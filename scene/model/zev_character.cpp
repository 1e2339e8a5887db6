/*
 * Maintains a character's table of node links and its owned control set. Three things describe a
 * link: the node pointer in the slot, the back-record held by that node, and the source connected
 * to the slot's link property. SetCharacterLink, Copy and property connections all change slots
 * through StoreLink, which moves the back-records. Construct sets up the slots and the control
 * set, and Destruct undoes both. Copy carries link data without nodes, and Clone then fills in the
 * nodes of the control set.
 */
#include "scene/model/zev_character.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_data_type.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_clone_by_copy.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_clone_manager.h"

#include <cstdio>
#include <new>

namespace {

// Added to a node id to form the user tag of its link property and subtracted again in
// ConnectNotify: id 67 is tagged 1067. A tag below 1000 gives a negative index, which the range
// check there rejects.
const int kLinkTagBase = 1000;

// The owner of the property when it is that object's root and the object
// is of the class.
ZevObject* RootOwner(const ZevProperty* property, const ZevClassId& classId)
{
    if (!property || !property->IsValid() || !property->IsRoot())
        return nullptr;
    ZevObject* owner = property->GetZevObject();
    return ZevIsOf(owner, classId) ? owner : nullptr;
}

} // namespace

// ---- link record

void ZevCharacterLink::Reset()
{
    node = nullptr;
    templateName.Clear();
    offsetT = ZevVector4(0.0, 0.0, 0.0, 1.0);
    offsetR = ZevVector4(0.0, 0.0, 0.0, 1.0);
    offsetS = ZevVector4(1.0, 1.0, 1.0, 1.0);
    parentROffset = ZevVector4(0.0, 0.0, 0.0, 1.0);
    hasRotationSpace = false;
    rotationLimits.SetMinActive(false, false, false);
    rotationLimits.SetMaxActive(false, false, false);
    rotationLimits.SetMin(ZevDouble3());
    rotationLimits.SetMax(ZevDouble3());
    preRotation = ZevVector4(0.0, 0.0, 0.0, 1.0);
    postRotation = ZevVector4(0.0, 0.0, 0.0, 1.0);
    rotationOrder = 0;
    axisLength = 1.0;
    propertyLink = ZevProperty();
}

void ZevCharacterLink::CopyDataFrom(const ZevCharacterLink& other)
{
    // The property handles stay behind because each belongs to the slot holding the record; taking
    // over propertyLink would make this slot connect through another character's property. No
    // back-record is touched here, so a live slot is changed through StoreLink instead.
    node = other.node;
    templateName = other.templateName;
    offsetT = other.offsetT;
    offsetR = other.offsetR;
    offsetS = other.offsetS;
    parentROffset = other.parentROffset;
    hasRotationSpace = other.hasRotationSpace;
    rotationLimits = other.rotationLimits;
    preRotation = other.preRotation;
    postRotation = other.postRotation;
    rotationOrder = other.rotationOrder;
    axisLength = other.axisLength;
}

// ---- lifetime

ZevObject* ZevAllocateCharacter(ZevManager& manager, const char* name, const ZevObject* cloneSource)
{
    ZevCharacter* character = ZevNewObject<ZevCharacter>(&manager, name, cloneSource);
    // Without its control set a character cannot work: none is made.
    if (character && !character->GetControlSet()) {
        character->Destroy(false);
        return nullptr;
    }
    return character;
}

// Does not free the control set; Destruct does.
ZevCharacter::~ZevCharacter() = default;

void ZevCharacter::Construct(const ZevObject* cloneSource)
{
    ZevConstraint::Construct(cloneSource);
    mVersion = kCurrentVersion;
    for (ZevCharacterLink& link : mLinks)
        link.Reset();
    // Fallible: a character without its control set is refused by the allocator.
    void* storage = ZevTryMalloc(sizeof(ZevControlSet));
    // Placement new pairs with the explicit destructor call and ZevFree in Destruct; a plain
    // delete would not match this allocation.
    mControlSet = storage ? new (storage) ZevControlSet() : nullptr;
    if (mControlSet)
        mControlSet->SetOwner(this);
    const ZevDataType objectType = ZevGetBuiltInDataType(ZevBuiltInDataType::Object);
    for (int id = 0; id < kNodeIdCount; ++id) {
        // Stays null for an id without a name, whose property is then called just "Link".
        const char* idName = nullptr;
        GetCharacterGroupNameByNodeId(id, &idName);
        char propertyName[256];
        std::snprintf(propertyName, sizeof(propertyName), "%sLink", idName ? idName : "");
        ZevProperty property = ZevProperty::Create(GetRootProperty(), objectType, propertyName, "", true);
        if (property.IsValid())
            property.SetUserTag(id + kLinkTagBase);
        mLinks[id].propertyLink = property;
    }
}

void ZevCharacter::Reset()
{
    SetInitialName("");
    SetName("");
    for (int id = 0; id < kNodeIdCount; ++id) {
        // The back-record is removed while the slot still names its node; the reset below clears
        // the pointer, after which the node could not be reached.
        if (mLinks[id].node)
            mLinks[id].node->RemoveCharacterLink(this, 0, id, 0);
        mLinks[id].Reset();
    }
    if (mControlSet)
        mControlSet->Reset();
}

void ZevCharacter::Destruct(bool recursive)
{
    // Runs while the control set still exists, and makes the linked nodes drop their records of
    // this character before it goes away.
    Reset();
    if (mControlSet) {
        mControlSet->~ZevControlSet();
        ZevFree(mControlSet);
        // ForgetNode and ConnectNotify test this pointer, so a call arriving during the base
        // teardown skips the freed set.
        mControlSet = nullptr;
    }
    ZevConstraint::Destruct(recursive);
}

ZevStringList ZevCharacter::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Character");
    return flags;
}

// ---- links

bool ZevCharacter::GetCharacterLink(int nodeId, ZevCharacterLink* link) const
{
    // A slot with a template name but no node still counts as a link. With a null link argument
    // this is a plain test of existence.
    if (nodeId < 0 || nodeId >= kNodeIdCount || mLinks[nodeId].IsEmpty())
        return false;
    if (link)
        link->CopyDataFrom(mLinks[nodeId]);
    return true;
}

ZevCharacterLink* ZevCharacter::GetCharacterLinkPtr(int nodeId)
{
    // Unlike GetCharacterLink, this returns empty slots too; null means an id outside 0..240.
    return nodeId >= 0 && nodeId < kNodeIdCount ? &mLinks[nodeId] : nullptr;
}

void ZevCharacter::StoreLink(int nodeId, const ZevCharacterLink& link)
{
    // The old node's record goes first, because the copy overwrites the only pointer to it; the
    // new node's record is added afterwards. Storing the same node again removes and re-adds its
    // record instead of doubling it. The id is not checked here: callers pass one in range.
    ZevCharacterLink& own = mLinks[nodeId];
    if (own.node)
        own.node->RemoveCharacterLink(this, 0, nodeId, 0);
    own.CopyDataFrom(link);
    if (own.node)
        own.node->AddCharacterLink(this, 0, nodeId, 0);
}

bool ZevCharacter::SetCharacterLink(int nodeId, const ZevCharacterLink& link, bool updateProperty)
{
    if (nodeId < 0 || nodeId >= kNodeIdCount)
        return false;
    // Taken before storing: the argument may be this character's own record.
    ZevNode* node = link.node;
    StoreLink(nodeId, link);
    ZevProperty& property = mLinks[nodeId].propertyLink;
    if (updateProperty && property.IsValid()) {
        // Dropping the old source can come back through ConnectNotify, which empties the slot's
        // node; connecting the saved node then sets it again. Without updateProperty the
        // connection stays as it was, so slot and property may name different nodes.
        property.DisconnectAllSrcObject();
        if (node)
            property.ConnectSrcObject(node);
    }
    return true;
}

void ZevCharacter::ForgetNode(const ZevNode* node, int linkType, int index, int subIndex)
{
    // Type 0 means the slots of this table, and other types are passed on to the control set. A
    // slot is emptied only if it still names this node, so a newer occupant survives. Its template
    // name and offsets stay, so it may still count as a link.
    if (linkType == 0) {
        if (index >= 0 && index < kNodeIdCount && mLinks[index].node == node)
            mLinks[index].node = nullptr;
    } else if (mControlSet) {
        mControlSet->ForgetNode(node, linkType, index, subIndex);
    }
}

// ---- connections

bool ZevCharacter::ConnectNotify(const ZevConnectEvent& event)
{
    // Only events with this character's property as the destination and both ends known are
    // handled here. The base gets to see each event except the request refused below.
    if (event.direction != eZevConnectEventSrc || !event.destination || !event.source)
        return ZevConstraint::ConnectNotify(event);
    const ZevProperty& own = *event.destination;
    const ZevProperty& other = *event.source;
    const bool ownRoot = own == GetRootProperty();
    // Refuses to connect a source that already has this character as a destination.
    if (ownRoot && event.type == eZevConnectRequest && other.IsConnectedDstObject(this))
        return false;
    // An object connected to the character itself becomes its input: a plug sets SourceObject and
    // ControlSet, a character sets SourceObject and Character. Anything else goes only to the
    // base.
    if (ownRoot && event.type == eZevConnected) {
        if (ZevObject* plug = RootOwner(&other, ZevControlSetPlug::ClassId)) {
            if (mControlSet)
                mControlSet->FromPlug(static_cast<ZevControlSetPlug*>(plug));
            ZevSetReferencedObject(SourceObject, plug);
            ZevSetReferencedObject(ControlSet, plug);
        } else if (ZevObject* character = RootOwner(&other, ZevCharacter::ClassId)) {
            SetInput(eInputCharacter, character);
        }
    }
    if (!ownRoot && own.IsValid()) {
        if (ZevObject* node = RootOwner(&other, ZevNode::ClassId)) {
            const int index = own.GetUserTag() - kLinkTagBase;
            if (index >= 0 && index < kNodeIdCount) {
                // The edit is made on a copy so that StoreLink still finds the old node in the
                // slot and can remove its record. Event types other than the two below store the
                // slot back unchanged.
                ZevCharacterLink copy;
                copy.CopyDataFrom(mLinks[index]);
                if (event.type == eZevConnected)
                    copy.node = static_cast<ZevNode*>(node);
                else if (event.type == eZevDisconnecting)
                    copy.node = nullptr;
                StoreLink(index, copy);
            }
        }
    }
    return ZevConstraint::ConnectNotify(event);
}

// ---- input

void ZevCharacter::SetInput(int inputType, ZevObject* object)
{
    // A null object, or one whose class does not fit inputType, changes nothing, so an input
    // cannot be cleared this way. Setting one kind leaves the other kind's property alone;
    // SourceObject alone tells which input is current, and GetInputType reads only that.
    if (!object)
        return;
    if (inputType == eInputCharacter && ZevIsOf(object, ZevCharacter::ClassId)) {
        ZevSetReferencedObject(SourceObject, object);
        ZevSetReferencedObject(Character, object);
    } else if (inputType == eInputControlSetPlug && ZevIsOf(object, ZevControlSetPlug::ClassId)) {
        ZevSetReferencedObject(SourceObject, object);
        ZevSetReferencedObject(ControlSet, object);
    }
}

int ZevCharacter::GetInputType() const
{
    SourceObject.NotifyGet();
    ZevObject* input = SourceObject.GetSrcObject(0);
    if (ZevIsOf(input, ZevCharacter::ClassId))
        return eInputCharacter;
    if (ZevIsOf(input, ZevControlSetPlug::ClassId))
        return eInputControlSetPlug;
    return eInputNone;
}

ZevObject* ZevCharacter::GetInputObject() const { return SourceObject.GetSrcObject(0); }

// ---- copy and clone

ZevObject& ZevCharacter::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevCharacter& source = static_cast<const ZevCharacter&>(other);
    // Node references are never copied; Clone supplies them.
    for (int id = 0; id < kNodeIdCount; ++id) {
        // Slots that are empty in the source are left as they are here.
        if (source.mLinks[id].IsEmpty())
            continue;
        ZevCharacterLink copy;
        copy.CopyDataFrom(source.mLinks[id]);
        copy.node = nullptr;
        StoreLink(id, copy);
        // The stored slot names no node now, so the property's old connection is dropped to match.
        if (mLinks[id].propertyLink.IsValid())
            mLinks[id].propertyLink.DisconnectAllSrcObject();
    }
    if (!mControlSet || !source.mControlSet)
        return *this;
    ZevControlSet& own = *mControlSet;
    const ZevControlSet& theirs = *source.mControlSet;
    own.SetType(theirs.GetType());
    own.SetUseAxis(theirs.GetUseAxis());
    own.SetLockXForm(theirs.GetLockXForm());
    own.SetLockPick(theirs.GetLockPick());
    for (int id = 0; id < ZevControlSet::kLinkCount; ++id) {
        ZevControlSetLink link;
        if (!theirs.GetControlSetLink(id, &link))
            continue;
        link.node = nullptr;
        own.SetControlSetLink(id, link);
    }
    for (int index = 0; index < ZevControlSet::kEffectorCount; ++index) {
        // Only the presence of an effector is carried over, as a default one; Clone writes the
        // contents.
        if (theirs.GetEffector(index, nullptr))
            own.SetEffector(index, ZevEffector());
    }
    return *this;
}

namespace {

// The clone of a node the control set names (see ZevCharacter::Clone).
ZevNode* CloneOfNode(ZevNode* node, ZevObject* container, ZevCloneManager::CloneSet* set)
{
    if (!node)
        return nullptr;
    // Without a set, each call makes a new clone. With one, the set decides: a node outside it
    // gives null, and one already cloned is reused, so two links naming the same node share one
    // clone.
    if (!set) {
        ZevObject* clone = ZevCloneManager::CloneObject(node, nullptr, container);
        return ZevIsOf(clone, ZevNode::ClassId) ? static_cast<ZevNode*>(clone) : nullptr;
    }
    auto record = set->find(node);
    if (record == set->end())
        return nullptr;
    if (ZevIsOf(record->second.mObjectClone, ZevNode::ClassId))
        return static_cast<ZevNode*>(record->second.mObjectClone);
    ZevObject* clone = node->Clone(record->second.mType, container, set);
    // Kept in the set so that later references to this node find the clone.
    record->second.mObjectClone = ZevIsOf(clone, ZevNode::ClassId) ? clone : nullptr;
    return static_cast<ZevNode*>(record->second.mObjectClone);
}

} // namespace

ZevObject* ZevCharacter::Clone(int cloneType, ZevObject* container, void* set) const
{
    if (cloneType != 0)
        return ZevConstraint::Clone(cloneType, container, set);
    ZevCharacter* clone = ZevCloneByCopy(*this, container, set);
    if (!clone)
        return nullptr;
    // The set must be null or point to a ZevCloneManager::CloneSet, since the cast is unchecked.
    auto* clones = static_cast<ZevCloneManager::CloneSet*>(set);
    if (!mControlSet || !clone->mControlSet)
        return clone;
    // Only the control set's nodes are filled in below. The character's own slots receive theirs
    // through ConnectNotify, when a node is connected to a link property.
    ZevControlSet& target = *clone->mControlSet;
    for (int id = 0; id < ZevControlSet::kLinkCount; ++id) {
        ZevControlSetLink link;
        // Copy has already brought over the data of links without a node, so only those naming one
        // are written again.
        if (!mControlSet->GetControlSetLink(id, &link) || !link.node)
            continue;
        link.node = CloneOfNode(link.node, container, clones);
        target.SetControlSetLink(id, link);
    }
    for (int index = 0; index < ZevControlSet::kEffectorCount; ++index) {
        ZevEffector effector;
        if (mControlSet->GetEffector(index, &effector)) {
            effector.node = CloneOfNode(effector.node, container, clones);
            target.SetEffector(index, effector);
        }
        // Aux slots count from 1, hence the inclusive end, and are read even when the effector
        // itself is absent.
        for (int slot = 1; slot <= ZevControlSet::kAuxSlotCount; ++slot) {
            ZevNode* node = nullptr;
            if (mControlSet->GetEffectorAux(index, &node, slot))
                target.SetEffectorAux(index, CloneOfNode(node, container, clones), slot);
        }
    }
    return clone;
}
