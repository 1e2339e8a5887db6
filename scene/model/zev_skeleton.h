#pragma once

// A joint of a skeleton hierarchy. The attribute's "Color" is the limb-node
// colour and is only saved for limbs and limb nodes.

#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/model/zev_node_attribute.h"

class ZevSkeleton : public ZevRegisteredClass<ZevSkeleton, ZevNodeAttribute> {
public:
    enum EType { eRoot, eLimb, eLimbNode, eEffector };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    const char* GetTypeName() const override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eSkeleton; }

    void Reset() { ResetValues(true); }

    void SetSkeletonType(int type);
    int GetSkeletonType() const { return mType; }
    bool GetSkeletonTypeIsSet() const { return mTypeSet; }
    static int GetSkeletonTypeDefaultValue() { return eRoot; }
    static double GetLimbLengthDefaultValue() { return 1.0; }
    static double GetLimbNodeSizeDefaultValue() { return 100.0; }

    // False with nothing changed unless the skeleton is a limb or limb node.
    bool SetLimbNodeColor(const ZevColor& color);
    ZevColor GetLimbNodeColor() const { return ZevColor(Color.Get(), 1.0); }
    bool GetLimbNodeColorIsSet() const { return mColorSet; }
    static ZevColor GetLimbNodeColorDefaultValue() { return ZevColor(0.8, 0.8, 0.8, 1.0); }

    // True on a node without a parent or whose parent holds no skeleton.
    bool IsSkeletonRoot() const;

    ZevTypedProperty<double> Size;
    ZevTypedProperty<double> LimbLength;

private:
    void ResetValues(bool withValues);
    void SetType(int type);

    int mType = eRoot;
    bool mLimbLengthSet = false;
    bool mSecondSet = false;
    bool mColorSet = false;
    bool mTypeSet = false;
};
