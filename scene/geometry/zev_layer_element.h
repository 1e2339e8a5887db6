#pragma once

// Layer elements: one attribute of a geometry laid over its control
// points, polygon vertices, polygons or edges. Each holds a direct array of
// values and an index array and says how the values map onto the geometry
// and how they are addressed. Elements come from the allocation hooks and
// end through Release (or the layer and container clearing them).

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_stream.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_layer_element_array.h"

#include <new>

class ZevLayerContainer;

// The two arrays of an element in the content stream form.
bool ZevLayerElementWriteArrays(ZevStream& stream, const ZevLayerElementArray& direct, const ZevLayerElementArray& index);
bool ZevLayerElementReadArrays(ZevStream& stream, ZevLayerElementArray& direct, ZevLayerElementArray& index);

class ZevLayerElement {
public:
    enum EMappingMode {
        None = 0,
        ByControlPoint = 1,
        ByPolygonVertex = 2,
        ByPolygon = 3,
        ByEdge = 4,
        AllSame = 5,
    };
    enum EReferenceMode {
        Direct = 0,
        Index = 1,
        IndexToDirect = 2,
    };
    enum EType {
        Unknown = 0,
        Normal,
        Binormal,
        Tangent,
        Material,
        PolygonGroup,
        UV,
        VertexColor,
        Smoothing,
        VertexCrease,
        EdgeCrease,
        Hole,
        UserData,
        Visibility,
        TextureDiffuse,
        TextureDiffuseFactor,
        TextureEmissive,
        TextureEmissiveFactor,
        TextureAmbient,
        TextureAmbientFactor,
        TextureSpecular,
        TextureSpecularFactor,
        TextureShininess,
        TextureNormalMap,
        TextureBump,
        TextureTransparency,
        TextureTransparencyFactor,
        TextureReflection,
        TextureReflectionFactor,
        TextureDisplacement,
        TextureVectorDisplacement,
    };
    static constexpr int kLastFixedType = Visibility;
    static constexpr int kFirstChannel = TextureDiffuse;
    static constexpr int kLastChannel = TextureVectorDisplacement;
    static constexpr int kChannelCount = kLastChannel - kFirstChannel + 1;

    static bool IsFixedType(int type) { return type >= Normal && type <= kLastFixedType; }
    static bool IsChannel(int type) { return type >= kFirstChannel && type <= kLastChannel; }

    // Type names of types 1..13 (index type - 1), then null.
    static const char* const ElementNames[kLastFixedType + 1];
    // Per channel 14..30 (index channel - 14), then null.
    static const char* const TextureElementNames[kChannelCount + 1];
    static const char* const UVElementNames[kChannelCount + 1];
    static const char* const TextureChannelPropertyNames[kChannelCount + 1];
    // The registered data type of a channel ("Diffuse" for 14 ..); the
    // undefined data type outside 14..30.
    static const ZevDataType& TextureChannelDataType(int channel);

    virtual bool Clear() { return true; }
    virtual ~ZevLayerElement() = default;
    // Leaves the current owner's list and joins the new owner's.
    virtual void SetOwner(ZevLayerContainer* owner, int instance = 0);
    virtual int MemorySize() const { return 0; }
    virtual bool ContentWriteTo(ZevStream& stream) const;
    virtual bool ContentReadFrom(ZevStream& stream);

    ZevLayerElement(const ZevLayerElement&) = delete;
    ZevLayerElement& operator=(const ZevLayerElement&) = delete;

    // Leaves the owner's list and drops one reference; destroyed once none
    // is left (so always when it had 0 or 1).
    void Release();
    // Ends the element outright.
    void Destroy();
    void AddReference() { ++mReferenceCount; }
    int GetReferenceCount() const { return mReferenceCount; }
    // One reference fewer, never below 0; true when none is left.
    bool DropReference();

    EMappingMode GetMappingMode() const { return static_cast<EMappingMode>(mMappingMode); }
    void SetMappingMode(EMappingMode mode) { mMappingMode = mode; }
    EReferenceMode GetReferenceMode() const { return static_cast<EReferenceMode>(mReferenceMode); }
    void SetReferenceMode(EReferenceMode mode) { mReferenceMode = mode; }
    const ZevString& GetName() const { return mName; }
    void SetName(const char* name) { mName = name; }
    // Null until a Create gives one.
    const ZevDataType* GetDataType() const { return mDataType; }
    void SetDataType(const ZevDataType& type) { mDataType = &type; }
    ZevLayerContainer* GetOwner() const { return mOwner; }

    // Spreads a per-polygon index array over the owning mesh's polygon
    // vertices: 1 done or nothing to do, 0 not applicable, -1 unsupported.
    int RemapIndexArray(EMappingMode newMapping);
    // Null for kinds without one.
    virtual ZevLayerElementArrayTemplate<int>* IndexArrayOrNull() { return nullptr; }
    virtual ZevLayerElementArray* DirectArrayOrNull() { return nullptr; }

protected:
    ZevLayerElement() = default;

    template <typename Kind>
    static Kind* Allocate()
    {
        void* memory = ZevMalloc(sizeof(Kind));
        return memory ? new (memory) Kind() : nullptr;
    }
    // Name, data type, arrays, owner: the common end of every Create.
    void Initialise(ZevLayerContainer* owner, const char* name, const ZevDataType& type);
    virtual void AllocateArrays() {}

    int mMappingMode = None;
    int mReferenceMode = Direct;
    ZevString mName;
    const ZevDataType* mDataType = nullptr;
    ZevLayerContainer* mOwner = nullptr;
    int mReferenceCount = 0;
};

// The direct array of T and the index array of ints every kind carries.
template <typename T>
class ZevLayerElementTemplate : public ZevLayerElement {
public:
    using DirectArray = ZevLayerElementArrayTemplate<T>;
    using IndexArray = ZevLayerElementArrayTemplate<int>;

    ~ZevLayerElementTemplate() override
    {
        DeleteArray(mDirectArray);
        DeleteArray(mIndexArray);
    }

    DirectArray& GetDirectArray() { return *mDirectArray; }
    const DirectArray& GetDirectArray() const { return *mDirectArray; }
    IndexArray& GetIndexArray() { return *mIndexArray; }
    const IndexArray& GetIndexArray() const { return *mIndexArray; }
    IndexArray* IndexArrayOrNull() override { return mIndexArray; }
    ZevLayerElementArray* DirectArrayOrNull() override { return mDirectArray; }

    // Both arrays emptied; true when at least one of them succeeded.
    bool Clear() override
    {
        mDirectArray->Clear();
        const bool direct = mDirectArray->GetStatus() == ZevLayerElementArray::Success;
        mIndexArray->Clear();
        return direct || mIndexArray->GetStatus() == ZevLayerElementArray::Success;
    }

    ZevLayerElementTemplate() = default;
    // The element copy.
    ZevLayerElementTemplate& operator=(const ZevLayerElementTemplate& other)
    {
        CopyContentFrom(other);
        return *this;
    }

    // Arrays by the other's reference mode, then its modes; name, data type
    // and owner stay.
    void CopyContentFrom(const ZevLayerElementTemplate& other)
    {
        if (&other == this)
            return;
        if (other.mReferenceMode == Direct || other.mReferenceMode == IndexToDirect)
            *mDirectArray = *other.mDirectArray;
        if (other.mReferenceMode == Index || other.mReferenceMode == IndexToDirect)
            *mIndexArray = *other.mIndexArray;
        mMappingMode = other.mMappingMode;
        mReferenceMode = other.mReferenceMode;
    }

    int MemorySize() const override
    {
        return Count(*mDirectArray) * static_cast<int>(ZevLayerElementValueSize(mDirectArray->GetDataType())) +
               Count(*mIndexArray) * 4;
    }

    bool ContentWriteTo(ZevStream& stream) const override
    {
        return ZevLayerElementWriteArrays(stream, *mDirectArray, *mIndexArray) && ZevLayerElement::ContentWriteTo(stream);
    }
    bool ContentReadFrom(ZevStream& stream) override
    {
        return ZevLayerElementReadArrays(stream, *mDirectArray, *mIndexArray) && ZevLayerElement::ContentReadFrom(stream);
    }

protected:
    void AllocateArrays() override
    {
        if (!mDirectArray)
            mDirectArray = NewArray<T>();
        if (!mIndexArray)
            mIndexArray = NewArray<int>();
    }

    template <typename V>
    static ZevLayerElementArrayTemplate<V>* NewArray()
    {
        void* memory = ZevMalloc(sizeof(ZevLayerElementArrayTemplate<V>));
        return memory ? new (memory) ZevLayerElementArrayTemplate<V>() : nullptr;
    }
    static void DeleteArray(ZevLayerElementArray* array)
    {
        if (array) {
            array->~ZevLayerElementArray();
            ZevFree(array);
        }
    }
    static int Count(const ZevLayerElementArray& array)
    {
        const ZevLayerElementArrayStorage* storage = array.GetStorage();
        return storage ? storage->GetCount() : 0;
    }

    DirectArray* mDirectArray = nullptr;
    IndexArray* mIndexArray = nullptr;
};

// A kind of element with its own Create.
template <typename Self, typename T, ZevBuiltInDataType kDataType>
class ZevLayerElementKind : public ZevLayerElementTemplate<T> {
public:
    // Null when memory runs out; a null owner leaves it unregistered.
    static Self* Create(ZevLayerContainer* owner, const char* name)
    {
        Self* element = ZevLayerElement::Allocate<Self>();
        if (element)
            element->Initialise(owner, name, ZevGetBuiltInDataType(kDataType));
        return element;
    }
};

class ZevLayerElementNormal
    : public ZevLayerElementKind<ZevLayerElementNormal, ZevVector4, ZevBuiltInDataType::LayerElementNormal> {};
class ZevLayerElementBinormal
    : public ZevLayerElementKind<ZevLayerElementBinormal, ZevVector4, ZevBuiltInDataType::LayerElementBinormal> {};
class ZevLayerElementTangent
    : public ZevLayerElementKind<ZevLayerElementTangent, ZevVector4, ZevBuiltInDataType::LayerElementTangent> {};
class ZevLayerElementPolygonGroup
    : public ZevLayerElementKind<ZevLayerElementPolygonGroup, int, ZevBuiltInDataType::LayerElementPolygonGroup> {};
class ZevLayerElementUV : public ZevLayerElementKind<ZevLayerElementUV, ZevVector2, ZevBuiltInDataType::LayerElementUV> {};
class ZevLayerElementVertexColor
    : public ZevLayerElementKind<ZevLayerElementVertexColor, ZevColor, ZevBuiltInDataType::LayerElementVertexColor> {};
class ZevLayerElementSmoothing
    : public ZevLayerElementKind<ZevLayerElementSmoothing, int, ZevBuiltInDataType::LayerElementSmoothing> {};
// Vertex and edge creases alike; only the layer slot tells them apart.
class ZevLayerElementCrease
    : public ZevLayerElementKind<ZevLayerElementCrease, double, ZevBuiltInDataType::LayerElementCrease> {};
class ZevLayerElementHole : public ZevLayerElementKind<ZevLayerElementHole, bool, ZevBuiltInDataType::LayerElementHole> {};
class ZevLayerElementVisibility
    : public ZevLayerElementKind<ZevLayerElementVisibility, bool, ZevBuiltInDataType::LayerElementVisibility> {};

// Textures of one channel, as references. Starts IndexToDirect.
class ZevLayerElementTexture
    : public ZevLayerElementKind<ZevLayerElementTexture, void*, ZevBuiltInDataType::LayerElementTexture> {
public:
    ZevLayerElementTexture() { mReferenceMode = IndexToDirect; }

    // Stored and copied; its meaning belongs to the file formats.
    int GetBlendMode() const { return mBlendMode; }
    void SetBlendMode(int mode) { mBlendMode = mode; }
    double GetAlpha() const { return mAlpha; }
    void SetAlpha(double alpha) { mAlpha = alpha; }

    // Arrays by reference mode, modes, blend mode and alpha.
    ZevLayerElementTexture& operator=(const ZevLayerElementTexture& other);
    int MemorySize() const override;

protected:
    // The direct array keeps its textures in a listed reference storage.
    void AllocateArrays() override;

private:
    int mBlendMode = 0;
    double mAlpha = 1.0;
};
