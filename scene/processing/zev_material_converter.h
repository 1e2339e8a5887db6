#pragma once

// Moves textures between the two forms a scene can keep them in. Layered:
// each geometry layer holds a material element (which node material each
// polygon uses) and up to 17 texture elements, one per channel. Connected:
// each material carries its textures as sources of its channel properties
// ("DiffuseColor", "Bump", ...) and the geometry keeps only the material
// element. Readers of layered formats connect after reading; writers of
// them assign before writing and connect again afterwards.
//
// One material used with different textures needs one copy per material
// and textures combination; copies, and equivalent layered textures, are
// shared by all nodes of one run. Made on the stack for one scene.

#include "scene/core/zev_array.h"
#include "scene/processing/zev_material_combination.h"

class ZevLayer;
class ZevLayerContainer;
class ZevLayerElementTexture;
class ZevLayerElementUV;
class ZevLayeredTexture;
class ZevManager;
class ZevNode;
class ZevScene;
class ZevSurfaceMaterial;
class ZevTexture;

class ZevMaterialConverter {
public:
    using Combination = ZevMaterialCombination;
    static constexpr int kChannelCount = Combination::kChannelCount;

    // Without a default material one named "DefaultMaterial" is made when a
    // polygon without material needs it; it is not destroyed here.
    ZevMaterialConverter(ZevManager* manager, ZevSurfaceMaterial* defaultMaterial = nullptr);
    ~ZevMaterialConverter();
    ZevMaterialConverter(const ZevMaterialConverter&) = delete;
    ZevMaterialConverter& operator=(const ZevMaterialConverter&) = delete;

    // Layered to connected; true when every node with a geometry was
    // converted. A node whose elements fail the validation stays as it was
    // (short texture index arrays padded with -1) and the others go on.
    bool ConnectTexturesToMaterials(ZevScene* scene);
    // Connected to layered; true when every node with a geometry was.
    bool AssignTexturesToLayerElements(ZevScene* scene);

    // Blend modes 0..4 and 6..30 stay, anything else becomes 5.
    static int ToLayeredTextureBlendMode(int mode);
    static int ToTextureElementBlendMode(int mode);
    // The material property of channel 0..16 (element type 14 + channel);
    // null outside.
    static const char* ChannelPropertyName(int channel);

private:
    struct PolygonCombination {
        Combination combination;
        int layer;
    };
    struct TextureUse {
        ZevTexture* texture;
        int blendMode;
    };
    struct ChannelUse {
        int channelType;
        TextureUse use;
    };
    struct DetachedUVs {
        ZevLayerElementUV* element;
        bool used;
    };

    // ---- validation, both directions
    bool HasValidLayerElements(ZevNode* node, ZevLayerContainer* geometry);
    static bool HasTextureElements(ZevLayerContainer& geometry);
    static bool HasPolygonMapping(ZevLayerContainer& geometry);

    // ---- layered to connected
    // For a node with a geometry.
    bool ConnectTexturesToMaterialsOfNode(ZevNode* node);
    // For a node whose geometry another node converted already: the same
    // materials, in the same order, since the material indices are theirs.
    static void TakeMaterialsOf(ZevNode* converted, ZevNode* node);
    // A textured geometry without materials gets one named after the node;
    // the material made.
    ZevSurfaceMaterial* GiveMaterialToTexturedGeometry(ZevNode* node, ZevLayerContainer& geometry);
    bool ConvertGeometry(ZevNode* node, ZevLayerContainer& geometry);
    // What one layer's elements give each polygon, read once per geometry:
    // the node's materials, the index arrays and the textures of the direct
    // arrays, so that a polygon costs array reads, not connection queries.
    struct LayerReads;
    void GetMaterialOfPolygon(const ZevArray<ZevSurfaceMaterial*>& nodeMaterials, LayerReads& layer, int polygon,
                              Combination& combination);
    static void GetTexturesOfPolygon(LayerReads& layer, int polygon, Combination& combination);
    // A combination of a later layer goes onto the last one, channel by
    // channel, through layered textures.
    void MergeIntoLast(Combination& last, const Combination& later, int& layeredCount,
                       ZevArray<ZevLayeredTexture*>& made);
    void ShareLayeredTextures(ZevArray<PolygonCombination>& combinations, ZevArray<ZevLayeredTexture*>& made);
    // The copy of the combination's material with its textures, shared by
    // the run; null when it cannot be made.
    ZevSurfaceMaterial* MaterialFor(const Combination& combination);
    static void NameUVSets(ZevLayerContainer& geometry);
    static void ExpandAllSameToByPolygon(ZevLayerContainer& geometry, int polygonCount);
    static bool ConnectTextureToMaterial(ZevTexture* texture, ZevSurfaceMaterial* material, int channel);
    static void RemoveTextureElements(ZevNode* node, ZevLayerContainer& geometry);
    static void MoveUVSetsToDiffuse(ZevLayerContainer& geometry);
    ZevSurfaceMaterial* DefaultMaterial();

    // ---- connected to layered
    bool AssignTexturesToLayerElementsOfNode(ZevNode* node);
    static void CollectTextures(ZevLayeredTexture* layered, ZevArray<TextureUse>& uses,
                                ZevArray<ZevLayeredTexture*>& expanded);
    static int FindLayerForTexture(ZevLayerContainer& geometry, int channelType, const char* uvSet, int polygon,
                                   int blendMode);
    static ZevLayerElementTexture* InitTextureElement(ZevLayerContainer& geometry, ZevLayer& layer, int channelType,
                                                      int polygonCount, int blendMode);
    static void AssignTexture(ZevLayerContainer& geometry, int channelType, const TextureUse& use, int polygon,
                              int polygonCount, ZevArray<DetachedUVs>& uvSets);

    ZevManager* mManager;
    ZevSurfaceMaterial* mDefaultMaterial;
    ZevMaterialCombinationTable<ZevSurfaceMaterial*> mMaterials;
    ZevArray<ZevLayeredTexture*> mLayeredTextures;
};
