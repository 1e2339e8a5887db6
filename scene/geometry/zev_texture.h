#pragma once

// Textures: from a file, layered from others, or made by a procedure. The
// base carries how a texture is placed and combined on a surface; a
// texture applies to a material channel by being a source of its property.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"

class ZevTexture : public ZevRegisteredClass<ZevTexture, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    enum ETextureUse {
        eStandard,
        eShadowMap,
        eLightMap,
        eSphericalReflectionMap,
        eSphereReflectionMap,
        eBumpNormalMap
    };
    enum EAlphaSource { eNone, eRGBIntensity, eBlack };
    enum EMappingType { eNull, ePlanar, eSpherical, eCylindrical, eBox, eFace, eUV, eEnvironment };
    enum EPlanarMappingNormal { ePlanarNormalX, ePlanarNormalY, ePlanarNormalZ };
    enum EWrapMode { eRepeat, eClamp };
    enum EBlendMode { eTranslucent, eAdditive, eModulate, eModulate2, eOver };

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    // Leaves every layer element that holds it.
    void Destruct(bool recursive) override;
    // Keeps the mapping members in step with a written "CurrentMappingType".
    bool PropertyNotify(int type, ZevProperty& property) override;
    // The plain members to their start values; properties stay.
    virtual void Reset();

    // Names compared without their trailing digits and white space; only the
    // placement that the older formats store is compared.
    bool operator==(const ZevTexture& other) const;

    void SetTextureUse(int use);
    int GetTextureUse() const;
    void SetDefaultAlpha(double alpha) { TextureAlpha.Set(alpha); }
    double GetDefaultAlpha() const { return TextureAlpha.Get(); }
    void SetWrapMode(int u, int v);
    int GetWrapModeU() const { return WrapModeU.Get(); }
    int GetWrapModeV() const { return WrapModeV.Get(); }
    void SetSwapUV(bool swap) { UVSwap.Set(swap); }
    bool GetSwapUV() const { return UVSwap.Get(); }
    void SetPremultipliedAlpha(bool premultiplied) { PremultiplyAlpha.Set(premultiplied); }
    bool GetPremultipliedAlpha() const { return PremultiplyAlpha.Get(); }
    void SetBlendMode(int mode) { CurrentTextureBlendMode.Set(mode); }
    int GetBlendMode() const { return CurrentTextureBlendMode.Get(); }

    void SetTranslation(double u, double v);
    double GetTranslationU() const { return Translation.Get()[0]; }
    double GetTranslationV() const { return Translation.Get()[1]; }
    void SetRotation(double u, double v, double w);
    double GetRotationU() const { return Rotation.Get()[0]; }
    double GetRotationV() const { return Rotation.Get()[1]; }
    double GetRotationW() const { return Rotation.Get()[2]; }
    void SetScale(double u, double v);
    double GetScaleU() const { return Scaling.Get()[0]; }
    double GetScaleV() const { return Scaling.Get()[1]; }
    ZevVector4 GetDefaultT() const;
    ZevVector4 GetDefaultR() const;
    ZevVector4 GetDefaultS() const;

    void SetAlphaSource(int source) { mAlphaSource = source; }
    int GetAlphaSource() const { return mAlphaSource; }
    // Stored as (p1, p3, p2, p4), the order the writers write them in; the
    // getters give back p1 .. p4.
    void SetCropping(int p1, int p2, int p3, int p4);
    int GetCroppingFirst() const { return mCropping[0]; }
    int GetCroppingSecond() const { return mCropping[2]; }
    int GetCroppingThird() const { return mCropping[1]; }
    int GetCroppingFourth() const { return mCropping[3]; }
    void SetMappingType(int type);
    int GetMappingType() const { return mMappingType; }
    void SetPlanarMappingNormal(int normal);
    int GetPlanarMappingNormal() const { return mPlanarMappingNormal; }
    void SetUVTranslation(const ZevVector2& translation) { mUVTranslation = translation; }
    ZevVector2& GetUVTranslation() { return mUVTranslation; }
    void SetUVScaling(const ZevVector2& scaling) { mUVScaling = scaling; }
    ZevVector2& GetUVScaling() { return mUVScaling; }
    ZevString GetTextureType() const { return ZevString("TextureVideoClip"); }

    ZevTypedProperty<int> TextureTypeUse;
    ZevTypedProperty<double> TextureAlpha;
    ZevTypedProperty<int> CurrentMappingType;
    ZevTypedProperty<int> WrapModeU;
    ZevTypedProperty<int> WrapModeV;
    ZevTypedProperty<bool> UVSwap;
    ZevTypedProperty<bool> PremultiplyAlpha;
    ZevTypedProperty<ZevDouble3> Translation;
    ZevTypedProperty<ZevDouble3> Rotation;
    ZevTypedProperty<ZevDouble3> Scaling;
    ZevTypedProperty<ZevDouble3> RotationPivot;
    ZevTypedProperty<ZevDouble3> ScalingPivot;
    ZevTypedProperty<int> CurrentTextureBlendMode;
    ZevTypedProperty<ZevString> UVSet;

protected:
    // The "TextureTypeUse" property as the base declares it.
    void ConstructTextureUse(bool forceSet);

private:
    void WriteMappingProperty(int value);

    int mCropping[4] = {0, 0, 0, 0};
    int mAlphaSource = eNone;
    int mMappingType = eUV;
    int mPlanarMappingNormal = ePlanarNormalX;
    ZevVector2 mUVScaling;
    ZevVector2 mUVTranslation;
};

// A texture read from a file; a video connected as its source keeps the
// file names in step with it.
class ZevFileTexture : public ZevRegisteredClass<ZevFileTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    enum EMaterialUse { eModelMaterial, eDefaultMaterial };

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Reset() override;
    // The base comparison, "UseMaterial", the file and media names.
    bool operator==(const ZevFileTexture& other) const;

    // Null or "" is refused (false, nothing changes).
    bool SetFileName(const char* name);
    bool SetRelativeFileName(const char* name);
    // Never null.
    const char* GetFileName() const { return mFileName.Buffer(); }
    const char* GetRelativeFileName() const { return mRelativeFileName.Buffer(); }
    // The media (video clip) the texture shows; null gives "".
    void SetMediaName(const char* name) { mMediaName = name ? name : ""; }
    const char* GetMediaName() const { return mMediaName.Buffer(); }
    // 0: the texture uses the material; anything else: it does not.
    void SetUseMaterial(int use) { UseMaterial.Set(use == eModelMaterial); }
    int GetUseMaterial() const { return UseMaterial.Get() ? eModelMaterial : eDefaultMaterial; }

    ZevTypedProperty<bool> UseMaterial;
    ZevTypedProperty<bool> UseMipMap;

private:
    ZevString mFileName;
    ZevString mRelativeFileName;
    ZevString mMediaName;
};

// Stacks the textures connected to it as sources; each layer keeps a blend
// mode and an alpha, added and removed with the connections.
class ZevLayeredTexture : public ZevRegisteredClass<ZevLayeredTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    enum EBlendMode {
        eTranslucent, eAdditive, eModulate, eModulate2, eOver, eNormal, eDissolve, eDarken, eColorBurn,
        eLinearBurn, eDarkerColor, eLighten, eScreen, eColorDodge, eLinearDodge, eLighterColor, eSoftLight,
        eHardLight, eVividLight, eLinearLight, ePinLight, eHardMix, eDifference, eExclusion, eSubtract, eDivide,
        eHue, eSaturation, eColor, eLuminosity, eOverlay, eBlendModeCount
    };

    ZevObject& Copy(const ZevObject& other) override;
    bool ConnectNotify(const ZevConnectEvent& event) override;
    // Same layers with the same blend modes (alphas not compared), then the
    // base comparison.
    bool operator==(const ZevLayeredTexture& other) const;

    bool SetTextureBlendMode(int index, int mode);
    bool GetTextureBlendMode(int index, int& mode) const;
    // Alpha within 0 .. 1; NaN is refused.
    bool SetTextureAlpha(int index, double alpha);
    bool GetTextureAlpha(int index, double& alpha) const;
    int GetInputCount() const { return mInputs.GetCount(); }

    struct InputData {
        int mBlendMode;
        double mAlpha;
    };
    // One record per layer, in layer order. File readers size it before the
    // layers are connected; a connection keeps a record already there.
    ZevArray<InputData> mInputs;

private:
    int GetLayerCount() const;
};

// An opaque description of a generated texture, as bytes in "BlobProp".
class ZevProceduralTexture : public ZevRegisteredClass<ZevProceduralTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Reset() override;
    bool operator==(const ZevProceduralTexture& other) const;

    void SetBlob(const ZevBlob& blob);
    // Empty when the property is missing.
    ZevBlob GetBlob() const;

    ZevTypedProperty<ZevBlob> BlobProp;

private:
    void EmptyBlob();
};
