#pragma once

// A character's rig of forward-kinematics links (one per character node
// id) and 44 effectors with up to 14 auxiliary effectors each. A plain
// record owned by its character; the nodes it names carry back-references
// of link types 1 (FK link), 2 (effector) and 3 (auxiliary slot).

#include "scene/core/zev_string.h"

class ZevCharacter;
class ZevControlSetPlug;
class ZevNode;

struct ZevControlSetLink {
    ZevNode* node = nullptr;
    ZevString templateName;

    bool IsEmpty() const { return node == nullptr && templateName.IsEmpty(); }
};

struct ZevEffector {
    ZevNode* node = nullptr;
    bool show = true;
    bool tActive = false;
    bool rActive = false;
    bool candidateTActive = false;
    bool candidateRActive = false;
};

// Plug properties carry their link or effector index above this user tag.
inline constexpr int kZevControlSetTagBase = 1000;

class ZevControlSet {
public:
    static constexpr int kLinkCount = 241;
    static constexpr int kEffectorCount = 44;
    static constexpr int kAuxSlotCount = 14;

    enum ELinkType { eFkLink = 1, eEffectorLink = 2, eAuxEffectorLink = 3 };

    ZevControlSet();
    ~ZevControlSet();
    ZevControlSet(const ZevControlSet&) = delete;
    ZevControlSet& operator=(const ZevControlSet&) = delete;

    void SetOwner(ZevCharacter* owner) { mOwner = owner; }
    ZevCharacter* GetOwner() const { return mOwner; }

    void SetType(int type) { mType = type; }
    int GetType() const { return mType; }
    void SetUseAxis(bool value) { mUseAxis = value; }
    bool GetUseAxis() const { return mUseAxis; }
    void SetLockXForm(bool value) { mLockXForm = value; }
    bool GetLockXForm() const { return mLockXForm; }
    void SetLockPick(bool value) { mLockPick = value; }
    bool GetLockPick() const { return mLockPick; }

    // False out of range; an empty link empties the slot.
    bool SetControlSetLink(int nodeId, const ZevControlSetLink& link);
    // False out of range or for an empty link.
    bool GetControlSetLink(int nodeId, ZevControlSetLink* link) const;
    // An effector without node becomes the plain default.
    bool SetEffector(int index, const ZevEffector& effector);
    bool GetEffector(int index, ZevEffector* effector) const;
    // The record itself, node or not (its flags are read here); null out of range.
    const ZevEffector* GetEffectorPtr(int index) const;
    // Slots are 1..14.
    bool SetEffectorAux(int index, ZevNode* node, int slot);
    bool GetEffectorAux(int index, ZevNode** node, int slot) const;

    static const char* GetEffectorNodeName(int index);
    static int GetEffectorNodeIndex(const char* name);

    // Drops every node (and its back-reference) and restores the effector
    // defaults; the use-axis flag and the templates of node-less links stay.
    void Reset();

    // Empties the slot the record names when it still holds the node,
    // without touching the node's records.
    void ForgetNode(const ZevNode* node, int linkType, int index, int subIndex);

    void FromPlug(ZevControlSetPlug* plug);
    void ToPlug(ZevControlSetPlug* plug) const;

private:
    void Unlink(ZevNode* node, int linkType, int index, int subIndex);
    void Link(ZevNode* node, int linkType, int index, int subIndex);
    void ApplySpecialEffectorDefaults();

    ZevCharacter* mOwner = nullptr;
    int mType = 0;
    bool mUseAxis = true;
    bool mLockXForm = false;
    bool mLockPick = false;
    ZevControlSetLink mLinks[kLinkCount];
    ZevEffector mEffectors[kEffectorCount];
    ZevNode* mAux[kEffectorCount][kAuxSlotCount] = {};
};
