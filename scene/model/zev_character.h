#pragma once

// A character rig kept as data: for each of 241 fixed character node ids
// the node that plays that part, with per-link offsets and rotation
// settings; 320 solving parameters as properties; an owned control set;
// an input naming what drives it. Nodes keep back-references to the slots
// that name them.

#include "scene/animation/zev_limits.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_constraint.h"

class ZevControlSet;
class ZevNode;

struct ZevCharacterLink {
    ZevCharacterLink() { Reset(); }

    // Back to the defaults; the limits keep their overall active flag.
    void Reset();
    // Everything but the property handles.
    void CopyDataFrom(const ZevCharacterLink& other);
    bool IsEmpty() const { return node == nullptr && templateName.IsEmpty(); }

    ZevNode* node = nullptr;
    ZevString templateName;
    ZevVector4 offsetT;
    ZevVector4 offsetR;
    ZevVector4 offsetS;
    ZevVector4 parentROffset;
    bool hasRotationSpace = false;
    ZevLimits rotationLimits;
    ZevVector4 preRotation;
    ZevVector4 postRotation;
    int rotationOrder = 0;
    double axisLength = 1.0;

    ZevProperty propertyLink;
    ZevProperty propertyOffsetT;
    ZevProperty propertyOffsetR;
    ZevProperty propertyOffsetS;
    ZevProperty propertyParentROffset;
    ZevProperty propertyTemplateName;
};

class ZevCharacter : public ZevRegisteredClass<ZevCharacter, ZevConstraint> {
public:
    static constexpr int kNodeIdCount = 241;
    static constexpr int kReferenceNodeId = 67;
    static constexpr int kGroupCount = 13;
    static constexpr int kCurrentVersion = 201650;
    // Characters below this version store the four roll parameters inverted.
    static constexpr int kRollConventionVersion = 460;

    enum EInputType { eInputCharacter = 1, eInputControlSetPlug = 2, eInputNone = 4 };

    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevCharacter() override;

    // ---- object operations
    ZevObject& Copy(const ZevObject& other) override;
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* set = nullptr) const override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    ZevStringList GetTypeFlags() const override;
    bool ConnectNotify(const ZevConnectEvent& event) override;
    int GetConstraintType() const override { return eCharacter; }

    // ---- the node-id groups (out-of-range arguments give 0, -1, null, false)
    static int GetGroupElementCount(int group);
    static int GetGroupElementNodeId(int group, int index);
    static const char* GetGroupElementName(int group, int index);
    static int GetGroupElementVersion(int group, int index);
    static bool GetCharacterGroupElementByNodeId(int nodeId, int* group, int* index);
    static bool GetCharacterGroupVersionByNodeId(int nodeId, int* version);
    static bool GetCharacterGroupNameByNodeId(int nodeId, const char** name);
    static bool GetCharacterNodeIdFromName(const char* name, int* nodeId);
    // Limited searches groups 0..group only.
    static bool FindCharacterGroupIndexByName(const char* name, bool limited, int* group, int* index);

    // ---- links
    bool GetCharacterLink(int nodeId, ZevCharacterLink* link) const;
    bool SetCharacterLink(int nodeId, const ZevCharacterLink& link, bool updateProperty = false);
    // Direct changes here do not keep the nodes' back-references.
    ZevCharacterLink* GetCharacterLinkPtr(int nodeId);

    // ---- input
    void SetInput(int inputType, ZevObject* object);
    int GetInputType() const;
    ZevObject* GetInputObject() const;

    ZevControlSet* GetControlSet() const { return mControlSet; }
    // A node going away empties the slot its record names; the node's own
    // records are not touched.
    void ForgetNode(const ZevNode* node, int linkType, int index, int subIndex);
    void Reset();

    // ---- legacy parameters and versions
    static int GetCharacterPropertyCount();
    // Index 0..242 (others give false, nothing written).
    static bool GetCharacterPropertyInfo(int index, const char** legacyName, const char** valueName,
                                         const char** modeName, int* component);
    // The first entry of that legacy name; false, nothing written, when none.
    static bool GetCharacterPropertyInfo(const char* legacyName, const char** valueName, const char** modeName,
                                         int* component);
    int GetVersion() const { return mVersion; }
    // Readers set the version recorded in a file, then restore.
    void SetVersion(int version) { mVersion = version; }
    bool IsLegacyVersion() const { return mVersion < kRollConventionVersion; }
    void RestoreCurrentVersion();
    void SetLegacyVersion(int version);
    void InvertRollProperty(ZevProperty& property);

    // The class properties by name; invalid when unknown.
    ZevProperty GetParameter(const char* name) const { return FindProperty(name); }
    ZevProperty SourceObject, DestinationObject, Actor, Character, ControlSet;

private:
    // Stores the data and keeps the old and new nodes' records.
    void StoreLink(int nodeId, const ZevCharacterLink& link);
    void InvertRollProperties();

    int mVersion = kCurrentVersion;
    ZevCharacterLink mLinks[kNodeIdCount];
    ZevControlSet* mControlSet = nullptr;
};

// The class allocator: null when the control set cannot be had.
ZevObject* ZevAllocateCharacter(ZevManager& manager, const char* name, const ZevObject* cloneSource);
