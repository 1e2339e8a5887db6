#pragma once

// Plain and optical markers and FK / IK effectors. The kind decides which
// dynamic properties the marker carries; SetType creates and removes them.

#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_node_attribute.h"

class ZevMarker : public ZevRegisteredClass<ZevMarker, ZevNodeAttribute> {
public:
    enum EType { eStandard, eOptical, eEffectorFK, eEffectorIK };
    // "Look" values.
    enum ELook { eCube, eHardCross, eLightCross, eSphere, eCapsule, eBox, eBone, eCircle, eSquare, eStick };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;
    const char* GetTypeName() const override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eMarker; }

    // Class defaults, red colour, plain marker; dynamic properties stay.
    void Reset();
    void SetType(int type);
    int GetType() const { return mType; }

    // Read and written only on a marker of the owning kind.
    double GetDefaultOcclusion() const;
    void SetDefaultOcclusion(double value);
    double GetDefaultIKReachTranslation() const;
    void SetDefaultIKReachTranslation(double value);
    double GetDefaultIKReachRotation() const;
    void SetDefaultIKReachRotation(double value);
    double GetDefaultIKPull() const;
    void SetDefaultIKPull(double value);
    double GetDefaultIKPullHips() const;
    void SetDefaultIKPullHips(double value);

    // The dynamic property of that name, whatever the kind; invalid when absent.
    ZevProperty GetOcclusion() const;
    ZevProperty GetIKReachTranslation() const;
    ZevProperty GetIKReachRotation() const;
    ZevProperty GetIKPull() const;
    ZevProperty GetIKPullHips() const;

    ZevColor GetDefaultColor() const;
    void SetDefaultColor(const ZevColor& color);

    ZevTypedProperty<int> Look;
    ZevTypedProperty<bool> DrawLink;
    ZevTypedProperty<double> Size;
    ZevTypedProperty<bool> ShowLabel;
    ZevTypedProperty<ZevDouble3> IKPivot;

private:
    double ReadDynamic(int type, const char* name) const;
    void WriteDynamic(int type, const char* name, double value);

    int mType = eStandard;
};
