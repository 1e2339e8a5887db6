#pragma once

// One layer of a layer container: a slot per element type. Types 1..13
// have fixed slots; each texture channel 14..30 has a UV slot and a
// texture slot. Slot 6 mirrors the diffuse channel's UV element. The layer
// does not own its elements: the container releases them.

#include "scene/core/zev_array.h"
#include "scene/core/zev_stream.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"

class ZevLayerContainer;

class ZevLayer {
public:
    explicit ZevLayer(ZevLayerContainer* owner);
    virtual ~ZevLayer() = default;
    virtual int MemorySize() const;
    ZevLayer(const ZevLayer&) = delete;

    ZevLayerContainer* GetOwner() const { return mOwner; }

    ZevLayerElementNormal* GetNormals() { return Fixed<ZevLayerElementNormal>(ZevLayerElement::Normal); }
    const ZevLayerElementNormal* GetNormals() const { return Fixed<ZevLayerElementNormal>(ZevLayerElement::Normal); }
    ZevLayerElementBinormal* GetBinormals() { return Fixed<ZevLayerElementBinormal>(ZevLayerElement::Binormal); }
    const ZevLayerElementBinormal* GetBinormals() const { return Fixed<ZevLayerElementBinormal>(ZevLayerElement::Binormal); }
    ZevLayerElementTangent* GetTangents() { return Fixed<ZevLayerElementTangent>(ZevLayerElement::Tangent); }
    const ZevLayerElementTangent* GetTangents() const { return Fixed<ZevLayerElementTangent>(ZevLayerElement::Tangent); }
    ZevLayerElementMaterial* GetMaterials() { return Fixed<ZevLayerElementMaterial>(ZevLayerElement::Material); }
    const ZevLayerElementMaterial* GetMaterials() const { return Fixed<ZevLayerElementMaterial>(ZevLayerElement::Material); }
    ZevLayerElementPolygonGroup* GetPolygonGroups() { return Fixed<ZevLayerElementPolygonGroup>(ZevLayerElement::PolygonGroup); }
    const ZevLayerElementPolygonGroup* GetPolygonGroups() const
    {
        return Fixed<ZevLayerElementPolygonGroup>(ZevLayerElement::PolygonGroup);
    }
    ZevLayerElementVertexColor* GetVertexColors() { return Fixed<ZevLayerElementVertexColor>(ZevLayerElement::VertexColor); }
    const ZevLayerElementVertexColor* GetVertexColors() const
    {
        return Fixed<ZevLayerElementVertexColor>(ZevLayerElement::VertexColor);
    }
    ZevLayerElementSmoothing* GetSmoothing() { return Fixed<ZevLayerElementSmoothing>(ZevLayerElement::Smoothing); }
    const ZevLayerElementSmoothing* GetSmoothing() const { return Fixed<ZevLayerElementSmoothing>(ZevLayerElement::Smoothing); }
    ZevLayerElementCrease* GetVertexCrease() { return Fixed<ZevLayerElementCrease>(ZevLayerElement::VertexCrease); }
    const ZevLayerElementCrease* GetVertexCrease() const { return Fixed<ZevLayerElementCrease>(ZevLayerElement::VertexCrease); }
    ZevLayerElementCrease* GetEdgeCrease() { return Fixed<ZevLayerElementCrease>(ZevLayerElement::EdgeCrease); }
    const ZevLayerElementCrease* GetEdgeCrease() const { return Fixed<ZevLayerElementCrease>(ZevLayerElement::EdgeCrease); }
    ZevLayerElementHole* GetHole() { return Fixed<ZevLayerElementHole>(ZevLayerElement::Hole); }
    const ZevLayerElementHole* GetHole() const { return Fixed<ZevLayerElementHole>(ZevLayerElement::Hole); }
    ZevLayerElementUserData* GetUserData() { return Fixed<ZevLayerElementUserData>(ZevLayerElement::UserData); }
    const ZevLayerElementUserData* GetUserData() const { return Fixed<ZevLayerElementUserData>(ZevLayerElement::UserData); }
    ZevLayerElementVisibility* GetVisibility() { return Fixed<ZevLayerElementVisibility>(ZevLayerElement::Visibility); }
    const ZevLayerElementVisibility* GetVisibility() const
    {
        return Fixed<ZevLayerElementVisibility>(ZevLayerElement::Visibility);
    }

    // The fixed setters store the pointer only.
    void SetNormals(ZevLayerElementNormal* element) { mFixed[ZevLayerElement::Normal - 1] = element; }
    void SetBinormals(ZevLayerElementBinormal* element) { mFixed[ZevLayerElement::Binormal - 1] = element; }
    void SetTangents(ZevLayerElementTangent* element) { mFixed[ZevLayerElement::Tangent - 1] = element; }
    void SetMaterials(ZevLayerElementMaterial* element) { mFixed[ZevLayerElement::Material - 1] = element; }
    void SetPolygonGroups(ZevLayerElementPolygonGroup* element) { mFixed[ZevLayerElement::PolygonGroup - 1] = element; }
    void SetVertexColors(ZevLayerElementVertexColor* element) { mFixed[ZevLayerElement::VertexColor - 1] = element; }
    void SetSmoothing(ZevLayerElementSmoothing* element) { mFixed[ZevLayerElement::Smoothing - 1] = element; }
    void SetVertexCrease(ZevLayerElementCrease* element) { mFixed[ZevLayerElement::VertexCrease - 1] = element; }
    void SetEdgeCrease(ZevLayerElementCrease* element) { mFixed[ZevLayerElement::EdgeCrease - 1] = element; }
    void SetHole(ZevLayerElementHole* element) { mFixed[ZevLayerElement::Hole - 1] = element; }
    void SetUserData(ZevLayerElementUserData* element) { mFixed[ZevLayerElement::UserData - 1] = element; }
    void SetVisibility(ZevLayerElementVisibility* element) { mFixed[ZevLayerElement::Visibility - 1] = element; }

    // Channels 14..30 only (slot 6 is reached through GetLayerElementOfType).
    ZevLayerElementUV* GetUVs(int channel = ZevLayerElement::TextureDiffuse);
    const ZevLayerElementUV* GetUVs(int channel = ZevLayerElement::TextureDiffuse) const;
    // Channel 14 also fills slot 6.
    void SetUVs(ZevLayerElementUV* element, int channel = ZevLayerElement::TextureDiffuse);
    ZevLayerElementTexture* GetTextures(int channel);
    const ZevLayerElementTexture* GetTextures(int channel) const;
    // A stored element gets one more reference and the channel's data type.
    void SetTextures(int channel, ZevLayerElementTexture* element);

    int GetUVSetCount() const;
    ZevArray<int> GetUVSetChannels() const;
    ZevArray<const ZevLayerElementUV*> GetUVSets() const;

    ZevLayerElement* GetLayerElementOfType(int type, bool isUV = false);
    const ZevLayerElement* GetLayerElementOfType(int type, bool isUV = false) const;
    // Channels go to their UV or texture slot without counting and without
    // touching slot 6.
    void SetLayerElementOfType(ZevLayerElement* element, int type, bool isUV = false);
    // A new element for the owner in the slot; type 12 creates nothing and
    // answers the current user data.
    ZevLayerElement* CreateLayerElementOfType(int type, bool isUV = false);

    // Releases every element held and empties every slot.
    void Clear();
    // Every held element's direct and index arrays trimmed to their counts
    // (ZevLayerElementArray::Trim): for readers done with a geometry.
    void TrimArrays();
    // Clear, then new elements for this layer's owner copying the other's.
    ZevLayer& operator=(const ZevLayer& other);

    bool ContentWriteTo(ZevStream& stream) const;
    bool ContentReadFrom(ZevStream& stream);

private:
    template <typename Kind>
    Kind* Fixed(int type) const
    {
        return static_cast<Kind*>(mFixed[type - 1]);
    }
    void ReleaseHeld(ZevLayerElement* element);
    ZevLayerElement* CopyFixed(int type, const ZevLayerElement& source);

    ZevLayerContainer* mOwner;
    ZevLayerElement* mFixed[ZevLayerElement::kLastFixedType] = {};
    ZevLayerElementUV* mUVs[ZevLayerElement::kChannelCount] = {};
    ZevLayerElementTexture* mTextures[ZevLayerElement::kChannelCount] = {};
};
