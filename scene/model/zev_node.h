#pragma once

// Scene nodes: the transform hierarchy that attributes hang from. A node
// keeps its local transform, pivots, limits and visibility as properties;
// parent, children, attributes, materials and targets as connections of
// its root property; two pivot sets; and the transform data evaluation
// reads.

#include "scene/animation/zev_transform.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_node_pivot_sets.h"

class ZevNodeAttribute;
class ZevNull;
class ZevMarker;
class ZevSkeleton;
class ZevGeometry;
class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevLight;
class ZevOpticalReference;
class ZevLODGroup;
class ZevCachedEffect;
class ZevMesh;
class ZevNurbs;
class ZevPatch;
class ZevNurbsCurve;
class ZevTrimNurbsSurface;
class ZevNurbsSurface;
class ZevSubDiv;
class ZevLine;
class ZevSurfaceMaterial;
class ZevAnimEvaluator;
class ZevAnimStack;
class ZevTimeSpan;

// Which character slot names a node: type 0 the character's own link
// table, 1..3 tables of its control set (3 by index and sub-index).
struct ZevNodeCharacterLink {
    ZevObject* character = nullptr;
    int linkType = 0;
    int index = 0;
    int subIndex = 0;
};

class ZevNode : public ZevRegisteredClass<ZevNode, ZevObject> {
public:
    static constexpr int kPropertyCount = 71;
    static constexpr int kSourcePivot = 0;
    static constexpr int kDestinationPivot = 1;

    ZevNode(ZevManagerInterface* manager, const char* name);
    ~ZevNode() override;

    // ---- ZevObject operations
    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    // The default attribute's, else "Null".
    const char* GetTypeName() const override;
    ZevStringList GetTypeFlags() const override;
    bool PropertyNotify(int type, ZevProperty& property) override;

    // ---- hierarchy
    ZevNode* GetParent();
    const ZevNode* GetParent() const;
    // A node can not become a child of itself or of its own descendant.
    bool AddChild(ZevNode* child);
    ZevNode* RemoveChild(ZevNode* child);
    // With recursive, the size of the whole subtree below the node.
    int GetChildCount(bool recursive = false) const;
    ZevNode* GetChild(int index);
    const ZevNode* GetChild(int index) const;
    // Depth-first, pre-order; the first match wins.
    ZevNode* FindChild(const char* name, bool recursive = true, bool initialName = false);

    // ---- node attributes
    // Replaces every attribute (see the .cpp); gives the former default,
    // detached and owned by the caller, or null.
    ZevNodeAttribute* SetNodeAttribute(ZevNodeAttribute* attribute);
    ZevNodeAttribute* GetNodeAttribute();
    const ZevNodeAttribute* GetNodeAttribute() const;
    int GetNodeAttributeCount() const;
    int GetDefaultNodeAttributeIndex() const;
    bool SetDefaultNodeAttributeIndex(int index, ZevStatus* status = nullptr);
    ZevNodeAttribute* GetNodeAttributeByIndex(int index);
    const ZevNodeAttribute* GetNodeAttributeByIndex(int index) const;
    int GetNodeAttributeIndex(ZevNodeAttribute* attribute, ZevStatus* status = nullptr) const;
    bool AddNodeAttribute(ZevNodeAttribute* attribute, ZevStatus* status = nullptr);
    ZevNodeAttribute* RemoveNodeAttribute(ZevNodeAttribute* attribute);
    ZevNodeAttribute* RemoveNodeAttributeByIndex(int index);

    // The default attribute when of the listed type and class.
    ZevNull* GetNull();
    ZevMarker* GetMarker();
    ZevSkeleton* GetSkeleton();
    ZevGeometry* GetGeometry();
    ZevCamera* GetCamera();
    const ZevCamera* GetCamera() const;
    ZevCameraStereo* GetCameraStereo();
    ZevCameraSwitcher* GetCameraSwitcher();
    ZevLight* GetLight();
    const ZevLight* GetLight() const;
    ZevOpticalReference* GetOpticalReference();
    ZevLODGroup* GetLodGroup();
    ZevCachedEffect* GetCachedEffect();
    // The geometry first, then the first attribute of the type.
    ZevMesh* GetMesh();
    ZevNurbs* GetNurbs();
    ZevPatch* GetPatch();
    ZevNurbsCurve* GetNurbsCurve();
    ZevTrimNurbsSurface* GetTrimNurbsSurface();
    ZevNurbsSurface* GetNurbsSurface();
    ZevSubDiv* GetSubdiv();
    ZevLine* GetLine();

    // ---- targets, visibility, shading
    bool SetTarget(ZevNode* node);
    ZevNode* GetTarget() const;
    bool SetTargetUp(ZevNode* node);
    ZevNode* GetTargetUp() const;
    void SetPostTargetRotation(const ZevVector4& rotation)
    {
        mPostTargetRotation = rotation;
        InvalidateEvaluation();
    }
    ZevVector4 GetPostTargetRotation() const { return mPostTargetRotation; }
    void SetTargetUpVector(const ZevVector4& vector) { mTargetUpVector = vector; }
    ZevVector4 GetTargetUpVector() const { return mTargetUpVector; }
    bool SetVisibility(bool visible);
    bool GetVisibility() const;
    void SetShadingMode(int mode) { mShadingMode = mode; }
    int GetShadingMode() const { return mShadingMode; }
    // 0 off, 1 on with counter-clockwise front faces, 2 clockwise.
    void SetCullingMode(int mode) { mCullingMode = mode; }
    int GetCullingMode() const { return mCullingMode; }
    void SetOldModel(bool value) { mOldModel = value; }
    bool IsOldModel() const { return mOldModel; }

    // ---- materials
    int AddMaterial(ZevSurfaceMaterial* material);
    bool RemoveMaterial(ZevSurfaceMaterial* material);
    int GetMaterialCount() const;
    ZevSurfaceMaterial* GetMaterial(int index) const;
    void RemoveAllMaterials();
    // Case-sensitive; the first of equal names.
    int GetMaterialIndex(const char* name) const;

    // ---- character links
    int AddCharacterLink(ZevObject* character, int linkType, int index, int subIndex);
    int RemoveCharacterLink(ZevObject* character, int linkType, int index, int subIndex);
    int GetCharacterLinkCount() const { return mCharacterLinks.GetCount(); }
    bool GetCharacterLink(int index, ZevObject** character, int* linkType, int* linkIndex, int* subIndex) const;
    int FindCharacterLink(ZevObject* character, int linkType, int index, int subIndex) const;

    // ---- cloning with relations: targets and attributes, not children
    ZevNode* CloneWithTargetsAndAttributes() const;

    // ---- child names a file reader connects later
    int AddChildName(const char* name);
    int GetChildNameCount() const { return mChildNames.GetCount(); }
    // Null out of range.
    const char* GetChildName(int index) const;

    // ---- pivot sets (0 source, 1 destination)
    void SetPivotState(int set, int state);
    void GetPivotState(int set, int& state) const;
    void SetPivotStateRecursive(int set, int state);
    void SetRotationOrder(int set, int order);
    void GetRotationOrder(int set, int& order);
    void SetUseRotationSpaceForLimitOnly(int set, bool value);
    bool GetUseRotationSpaceForLimitOnly(int set);
    void SetQuaternionInterpolation(int set, int mode);
    int GetQuaternionInterpolation(int set);
    void SetRotationOffset(int set, const ZevVector4& value);
    void SetRotationPivot(int set, const ZevVector4& value);
    void SetPreRotation(int set, const ZevVector4& value);
    void SetPostRotation(int set, const ZevVector4& value);
    void SetScalingOffset(int set, const ZevVector4& value);
    void SetScalingPivot(int set, const ZevVector4& value);
    const ZevVector4& GetRotationOffset(int set) const;
    const ZevVector4& GetRotationPivot(int set) const;
    const ZevVector4& GetPreRotation(int set) const;
    const ZevVector4& GetPostRotation(int set) const;
    const ZevVector4& GetScalingOffset(int set) const;
    const ZevVector4& GetScalingPivot(int set) const;
    void SetGeometricTranslation(int set, const ZevVector4& value);
    void SetGeometricRotation(int set, const ZevVector4& value);
    void SetGeometricScaling(int set, const ZevVector4& value);
    ZevVector4 GetGeometricTranslation(int set) const;
    ZevVector4 GetGeometricRotation(int set) const;
    ZevVector4 GetGeometricScaling(int set) const;

    // ---- inherit type and limits
    void SetTransformationInheritType(int type);
    int GetTransformationInheritType(int& type) const;
    bool SetRotationActive(bool value);
    bool SetRotationActiveProperty(bool value);
    bool GetRotationActive() const;
    ZevLimits& GetTranslationLimits() { return mTransformData.GetTranslationLimits(); }
    ZevLimits& GetRotationLimits() { return mTransformData.GetRotationLimits(); }
    ZevLimits& GetScalingLimits() { return mTransformData.GetScalingLimits(); }
    ZevNodeTransformData& GetTransformData() { return mTransformData; }
    const ZevNodeTransformData& GetTransformData() const { return mTransformData; }
    ZevNodePivotSets& GetPivotSets() { return mPivotSets; }

    // ---- stored-only X, Y, Z families
    void SetRotationStiffness(const ZevVector4& value);
    ZevVector4 GetRotationStiffness() const;
    void SetMinDampRange(const ZevVector4& value);
    ZevVector4 GetMinDampRange() const;
    void SetMaxDampRange(const ZevVector4& value);
    ZevVector4 GetMaxDampRange() const;
    void SetMinDampStrength(const ZevVector4& value);
    ZevVector4 GetMinDampStrength() const;
    void SetMaxDampStrength(const ZevVector4& value);
    ZevVector4 GetMaxDampStrength() const;
    void SetPreferedAngle(const ZevVector4& value);
    ZevVector4 GetPreferedAngle() const;

    // ---- evaluation. The transforms come from the evaluator's cache for
    // the time and are returned as copies: a later evaluation overwrites
    // the cache.
    // The scene's evaluator; outside a scene the manager's default one.
    ZevAnimEvaluator* GetAnimationEvaluator() const;
    ZevAffineMatrix EvaluateGlobalTransform(const ZevTime& time = ZevTime(ZevTime::kInfinite),
                                            int pivotSet = kSourcePivot, bool applyTarget = false,
                                            bool forceEval = false);
    ZevAffineMatrix EvaluateLocalTransform(const ZevTime& time = ZevTime(ZevTime::kInfinite),
                                           int pivotSet = kSourcePivot, bool applyTarget = false,
                                           bool forceEval = false);
    ZevVector4 EvaluateLocalTranslation(const ZevTime& time = ZevTime(ZevTime::kInfinite),
                                        int pivotSet = kSourcePivot, bool applyTarget = false,
                                        bool forceEval = false);
    // Euler degrees.
    ZevVector4 EvaluateLocalRotation(const ZevTime& time = ZevTime(ZevTime::kInfinite),
                                     int pivotSet = kSourcePivot, bool applyTarget = false, bool forceEval = false);
    ZevVector4 EvaluateLocalScaling(const ZevTime& time = ZevTime(ZevTime::kInfinite),
                                    int pivotSet = kSourcePivot, bool applyTarget = false, bool forceEval = false);
    // The evaluators' cached results for this node and every node below it
    // become stale (a property changed, or the node moved in the tree).
    void InvalidateEvaluation(bool moved = false);

    // ---- queries built on evaluation
    // The global box of the node's meshes at the time (all eight corners
    // of each local box are transformed); false without a mesh.
    bool EvaluateGlobalBoundingBoxMinMaxCenter(ZevVector4& min, ZevVector4& max, ZevVector4& center,
                                               const ZevTime& time = ZevTime(ZevTime::kInfinite));
    // The nearest hit of the ray with the node's all-triangle meshes.
    bool EvaluateRayIntersection(ZevVector4& hit, const ZevVector4& origin, const ZevVector4& direction,
                                 bool cullBackFaces = false, const ZevTime& time = ZevTime(ZevTime::kInfinite));
    // The keys' span of the node's and its subtree's curve nodes on the
    // stack's layer (the scene's first stack when none is given).
    bool GetAnimationInterval(ZevTimeSpan& span, ZevAnimStack* stack = nullptr, int layerIndex = 0);

    // ---- keeping properties, pivot sets and limits in step
    void UpdatePropertiesFromPivotsAndLimits();
    // The pivot sets from the node's pivot properties (after a reader set
    // the properties directly).
    bool UpdatePivotsFromProperties();
    void UpdatePivotsAndLimitsFromProperties();
    void UpdateTransformDataFromPivotSet(int set);
    // On the node and every node below it.
    void ResetPivotSet(int set);
    void ResetPivotSets();
    void ResetLimitsRecursive();

    // ---- pivot conversion: the tree keeps its look under another pivot set
    // Bakes pivots, offsets, pre/post-rotations and geometric transforms of
    // the tree into its transforms and animation, then resets both sets.
    void ResetPivotSetAndConvertAnimation(double frameRate = 30.0, bool keyReduce = false,
                                          bool skipPivotCentering = false, bool resetLimits = false);
    // The node and its subtree from the other set to the target set, on the
    // stack (every stack of the scene when null).
    void ConvertPivotAnimationRecursive(ZevAnimStack* stack, int targetSet, double frameRate = 30.0,
                                        bool keyReduce = true);
    // Moves the source set's rotation pivot into the rotation offset and
    // the geometry, for the node and its subtree.
    void SetRotationPivotAsCenterRecursive(const ZevVector4& offset = ZevVector4());

    // The node and every node below it, pre-order, children in index
    // order; an explicit stack, so any depth is fine.
    template <typename Visit>
    void VisitSubtree(Visit visit)
    {
        ZevArray<ZevNode*> pending;
        pending.Add(this);
        while (!pending.IsEmpty()) {
            ZevNode* node = pending[pending.GetCount() - 1];
            pending.RemoveLast();
            visit(node);
            for (int i = node->GetChildCount() - 1; i >= 0; --i)
                pending.Add(node->GetChild(i));
        }
        pending.Clear();
    }

    // ---- properties (declared: the local transform and visibility first)
    ZevTypedProperty<ZevDouble3> LclTranslation;
    ZevTypedProperty<ZevDouble3> LclRotation;
    ZevTypedProperty<ZevDouble3> LclScaling;
    ZevTypedProperty<double> Visibility;
    ZevTypedProperty<bool> VisibilityInheritance;
    ZevTypedProperty<int> QuaternionInterpolate;
    ZevTypedProperty<ZevDouble3> RotationOffset;
    ZevTypedProperty<ZevDouble3> RotationPivot;
    ZevTypedProperty<ZevDouble3> ScalingOffset;
    ZevTypedProperty<ZevDouble3> ScalingPivot;
    ZevTypedProperty<bool> TranslationActive;
    ZevTypedProperty<ZevDouble3> TranslationMin;
    ZevTypedProperty<ZevDouble3> TranslationMax;
    ZevTypedProperty<bool> TranslationMinX;
    ZevTypedProperty<bool> TranslationMinY;
    ZevTypedProperty<bool> TranslationMinZ;
    ZevTypedProperty<bool> TranslationMaxX;
    ZevTypedProperty<bool> TranslationMaxY;
    ZevTypedProperty<bool> TranslationMaxZ;
    ZevTypedProperty<int> RotationOrder;
    ZevTypedProperty<bool> RotationSpaceForLimitOnly;
    ZevTypedProperty<double> RotationStiffnessX;
    ZevTypedProperty<double> RotationStiffnessY;
    ZevTypedProperty<double> RotationStiffnessZ;
    ZevTypedProperty<double> AxisLen;
    ZevTypedProperty<ZevDouble3> PreRotation;
    ZevTypedProperty<ZevDouble3> PostRotation;
    ZevTypedProperty<bool> RotationActive;
    ZevTypedProperty<ZevDouble3> RotationMin;
    ZevTypedProperty<ZevDouble3> RotationMax;
    ZevTypedProperty<bool> RotationMinX;
    ZevTypedProperty<bool> RotationMinY;
    ZevTypedProperty<bool> RotationMinZ;
    ZevTypedProperty<bool> RotationMaxX;
    ZevTypedProperty<bool> RotationMaxY;
    ZevTypedProperty<bool> RotationMaxZ;
    ZevTypedProperty<int> InheritType;
    ZevTypedProperty<bool> ScalingActive;
    ZevTypedProperty<ZevDouble3> ScalingMin;
    ZevTypedProperty<ZevDouble3> ScalingMax;
    ZevTypedProperty<bool> ScalingMinX;
    ZevTypedProperty<bool> ScalingMinY;
    ZevTypedProperty<bool> ScalingMinZ;
    ZevTypedProperty<bool> ScalingMaxX;
    ZevTypedProperty<bool> ScalingMaxY;
    ZevTypedProperty<bool> ScalingMaxZ;
    ZevTypedProperty<ZevDouble3> GeometricTranslation;
    ZevTypedProperty<ZevDouble3> GeometricRotation;
    ZevTypedProperty<ZevDouble3> GeometricScaling;
    ZevTypedProperty<double> MinDampRangeX;
    ZevTypedProperty<double> MinDampRangeY;
    ZevTypedProperty<double> MinDampRangeZ;
    ZevTypedProperty<double> MaxDampRangeX;
    ZevTypedProperty<double> MaxDampRangeY;
    ZevTypedProperty<double> MaxDampRangeZ;
    ZevTypedProperty<double> MinDampStrengthX;
    ZevTypedProperty<double> MinDampStrengthY;
    ZevTypedProperty<double> MinDampStrengthZ;
    ZevTypedProperty<double> MaxDampStrengthX;
    ZevTypedProperty<double> MaxDampStrengthY;
    ZevTypedProperty<double> MaxDampStrengthZ;
    ZevTypedProperty<double> PreferedAngleX;
    ZevTypedProperty<double> PreferedAngleY;
    ZevTypedProperty<double> PreferedAngleZ;
    ZevProperty LookAtProperty;
    ZevProperty UpVectorProperty;
    ZevTypedProperty<bool> Show;
    ZevTypedProperty<bool> NegativePercentShapeSupport;
    ZevTypedProperty<int> DefaultAttributeIndex;
    ZevTypedProperty<bool> Freeze;
    ZevTypedProperty<bool> LODBox;

private:
    // The nine record vectors: a store that would write a default into an
    // untouched set makes no record.
    void StoreVector(int set, ZevNodePivotRecord::VectorSlot slot, const ZevVector4& value);
    void SetPivotVector(int set, ZevNodePivotRecord::VectorSlot slot, const ZevVector4& value);
    const ZevVector4& GetPivotVector(int set, ZevNodePivotRecord::VectorSlot slot) const;
    void ApplyPivotVectorToTransformData(ZevNodePivotRecord::VectorSlot slot, const ZevVector4& value);
    bool UpdateLimitsFromProperties();
    void UpdateRotationCurvesFromProperties();
    void ResetPivotSetOfThisNode(int set);
    void ResetLimitsOfThisNode();
    void ReleaseChildNames();
    void ClearCharacterSlots();
    ZevNodeAttribute* DefaultAttributeOfType(const int* types, int typeCount, const ZevClassId& classId) const;
    ZevNodeAttribute* SearchAttributeOfType(int type, const ZevClassId& classId);
    ZevNode* GetReferencedNode(const ZevProperty& property) const;
    bool SetReferencedNode(ZevProperty& property, ZevNode* node);

    int mCullingMode = 0;
    bool mOldModel = false;
    ZevNodeTransformData mTransformData;
    ZevNodePivotSets mPivotSets;
    ZevArray<ZevString*> mChildNames;
    ZevVector4 mPostTargetRotation;
    ZevVector4 mTargetUpVector;
    int mShadingMode = 0;
    ZevArray<ZevNodeCharacterLink> mCharacterLinks;
};

// A plain object that only carries properties.
class ZevGenericNode : public ZevRegisteredClass<ZevGenericNode, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ZevStringList GetTypeFlags() const override;
};
