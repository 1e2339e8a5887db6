/*
 * Keeps the name tables for element types and texture channels and runs an element's life from
 * Create to Destroy. Initialise allocates the arrays and joins the owner's list, SetOwner moves an
 * element between lists, and Release leaves the list and ends the element once no reference is
 * left. Streams hold the two arrays first, then the modes and the name, and reading follows the
 * same order. Texture elements add a reference storage for their direct array, a blend mode and an
 * alpha.
 */
#include "scene/geometry/zev_layer_element.h"

#include "scene/core/zev_static_tables.h"
#include "scene/geometry/zev_content_stream.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_reference_storage.h"

#include <new>

// Entries must keep the order of EType: VertexColor is type 7, so its name sits at index 6.
const char* const ZevLayerElement::ElementNames[] = {
    "LayerElementNormal",     "LayerElementBinormal",     "LayerElementTangent", "LayerElementMaterial",
    "LayerElementPolygonGroup", "LayerElementUV",         "LayerElementColor",   "LayerElementSmoothing",
    "LayerElementVertexCrease", "LayerElementEdgeCrease", "LayerElementHole",    "LayerElementUserData",
    "LayerElementVisibility", nullptr,
};

// The spellings follow no single pattern, so a name has to be looked up here and cannot be built
// from the channel.
const char* const ZevLayerElement::TextureElementNames[] = {
    "LayerElementTexture",
    "LayerElementDiffuseFactorTextures",
    "LayerElementEmissive_Textures",
    "LayerElementEmissiveFactorTextures",
    "LayerElementAmbientTextures",
    "LayerElementAmbientFactorTextures",
    "LayerElementSpecularTextures",
    "LayerElementSpecularFactorTextures",
    "LayerElementShininessTextures",
    "LayerElementNormalMapTextures",
    "LayerElementBumpTextures",
    "LayerElementTransparentTextures",
    "LayerElementTransparencyFactorTextures",
    "LayerElementReflectionTextures",
    "LayerElementReflectionFactorTextures",
    "LayerElementDisplacementTextures",
    "LayerElementVectorDisplacementTextures",
    nullptr,
};

// Runs parallel to TextureElementNames: TextureBump is 24, so both tables hold its name at index
// 10.
const char* const ZevLayerElement::UVElementNames[] = {
    "LayerElementUV",
    "LayerElementDiffuseFactorUV",
    "LayerElementEmissiveUV",
    "LayerElementEmissiveFactorUV",
    "LayerElementAmbientUV",
    "LayerElementAmbientFactorUV",
    "LayerElementSpecularUV",
    "LayerElementSpecularFactorUV",
    "LayerElementShininessUV",
    "LayerElementNormalMapUV",
    "LayerElementBumpUV",
    "LayerElementTransparentUV",
    "LayerElementTransparencyFactorUV",
    "LayerElementReflectionUV",
    "LayerElementReflectionFactorUV",
    "LayerElementDisplacementUV",
    "LayerElementVectorDisplacementUV",
    nullptr,
};

const char* const ZevLayerElement::TextureChannelPropertyNames[] = {
    "DiffuseColor",      "DiffuseFactor",      "EmissiveColor",    "EmissiveFactor",     "AmbientColor",
    "AmbientFactor",     "SpecularColor",      "SpecularFactor",   "ShininessExponent",  "NormalMap",
    "Bump",              "TransparentColor",   "TransparencyFactor", "ReflectionColor",  "ReflectionFactor",
    "DisplacementColor", "VectorDisplacementColor", nullptr,
};

const ZevDataType& ZevLayerElement::TextureChannelDataType(int channel)
{
    // Turns the enum value into a zero-based channel, 14 into 0 and 30 into 16.
    return ZevGetTextureChannelDataType(channel - kFirstChannel);
}

void ZevLayerElement::Initialise(ZevLayerContainer* owner, const char* name, const ZevDataType& type)
{
    mName = name;
    mDataType = &type;
    // Virtual, so each kind builds its own arrays; it runs before SetOwner so that the arrays have
    // been set up when the element joins the list.
    AllocateArrays();
    SetOwner(owner, 0);
}

void ZevLayerElement::SetOwner(ZevLayerContainer* owner, int /*instance*/)
{
    // Leaving comes first, so the element is not listed with two containers; a null owner leaves
    // it unregistered.
    if (mOwner)
        mOwner->UnregisterLayerElement(this);
    mOwner = owner;
    if (mOwner)
        mOwner->RegisterLayerElement(this);
}

bool ZevLayerElement::DropReference()
{
    // A count of 2 gives 1 and false; 1 and 0 both end at 0 and give true.
    if (mReferenceCount > 0)
        --mReferenceCount;
    return mReferenceCount == 0;
}

void ZevLayerElement::Release()
{
    // Must come before the element may be destroyed, or the owner's list would keep a dangling
    // pointer.
    if (mOwner)
        mOwner->UnregisterLayerElement(this);
    if (DropReference())
        Destroy();
}

void ZevLayerElement::Destroy()
{
    // The memory came from ZevMalloc with placement new, so delete must not be used; the virtual
    // destructor frees the arrays first.
    this->~ZevLayerElement();
    ZevFree(this);
}

bool ZevLayerElement::ContentWriteTo(ZevStream& stream) const
{
    return ZevContentWriteInt32(stream, mMappingMode) && ZevContentWriteInt32(stream, mReferenceMode) &&
           ZevContentWriteName(stream, mName);
}

bool ZevLayerElement::ContentReadFrom(ZevStream& stream)
{
    int32_t mapping = 0;
    int32_t reference = 0;
    if (!ZevContentReadInt32(stream, mapping) || !ZevContentReadInt32(stream, reference))
        return false;
    // The modes are read into locals, so a value out of range, such as mapping 6, leaves the
    // element's own modes unchanged.
    if (mapping < None || mapping > AllSame || reference < Direct || reference > IndexToDirect)
        return false;
    mMappingMode = mapping;
    mReferenceMode = reference;
    return ZevContentReadName(stream, mName);
}

bool ZevLayerElementWriteArrays(ZevStream& stream, const ZevLayerElementArray& direct, const ZevLayerElementArray& index)
{
    // Writing takes a locked access, which is bookkeeping on the arrays only.
    return ZevContentWriteArray(stream, const_cast<ZevLayerElementArray&>(direct)) &&
           ZevContentWriteArray(stream, const_cast<ZevLayerElementArray&>(index));
}

bool ZevLayerElementReadArrays(ZevStream& stream, ZevLayerElementArray& direct, ZevLayerElementArray& index)
{
    return ZevContentReadArray(stream, direct) && ZevContentReadArray(stream, index);
}

ZevLayerElementTexture& ZevLayerElementTexture::operator=(const ZevLayerElementTexture& other)
{
    // Brings over the arrays and modes and does nothing on self-assignment.
    CopyContentFrom(other);
    mBlendMode = other.mBlendMode;
    mAlpha = other.mAlpha;
    return *this;
}

void ZevLayerElementTexture::AllocateArrays()
{
    // Only a newly made direct array gets the new storage, because SetStorage destroys the one in
    // place along with its values.
    const bool fresh = !mDirectArray;
    ZevLayerElementTemplate<void*>::AllocateArrays();
    if (!fresh || !mDirectArray)
        return;
    // SetStorage takes ownership and later ends the storage with ZevFree, hence ZevMalloc here. If
    // this fails, the array keeps the storage it was built with.
    void* memory = ZevMalloc(sizeof(ZevLayerElementReferenceStorage));
    if (memory)
        mDirectArray->SetStorage(new (memory) ZevLayerElementReferenceStorage());
}

int ZevLayerElementTexture::MemorySize() const
{
    return ZevLayerElementTemplate<void*>::MemorySize() + static_cast<int>(sizeof(mBlendMode) + sizeof(mAlpha));
}
