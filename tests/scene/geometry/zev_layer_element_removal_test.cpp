// Ending one layer element a file placed in several slots and layers: no
// slot is left holding it, the other elements stay, and the mesh still ends
// cleanly (the sanitizer build sees a double end or a read after it).

#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_removal.h"

using LE = ZevLayerElement;

class LayerElementRemovalTest : public GeometryTest {};

TEST_F(LayerElementRemovalTest, EverySlotHoldingTheElementIsEmptiedAndTheRestStay)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(mesh->CreateLayer(), k);
    // Three elements of different types share one name, so removal has to go by the element itself
    // and not by its name.
    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "shared");
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "shared");
    ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "shared");
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "kept");
    ASSERT_TRUE(materials && uvs && textures && normals);
    for (int k = 0; k < 3; ++k) {
        ZevLayer* layer = mesh->GetLayer(k);
        layer->SetMaterials(materials);
        layer->SetUVs(uvs, LE::TextureDiffuse);
        layer->SetUVs(uvs, LE::TextureBump);
        layer->SetTextures(LE::TextureDiffuse, textures);
        layer->SetTextures(LE::TextureBump, textures);
    }
    mesh->GetLayer(1)->SetNormals(normals);
    // Three layers with two channels each make six references to one element.
    ASSERT_EQ(textures->GetReferenceCount(), 6);
    const int registered = mesh->GetRegisteredElementCount();

    struct Case {
        const char* what;
        ZevLayerElement* element;
    };
    const Case cases[] = {{"materials", materials}, {"uvs", uvs}, {"textures", textures}};
    int removed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One call has to empty all the slots of the element, six for the textures, yet lower the
        // registered count by just one.
        ZevRemoveLayerElement(*mesh, c.element);
        ++removed;
        EXPECT_EQ(mesh->GetRegisteredElementCount(), registered - removed);
        for (int k = 0; k < 3; ++k) {
            const ZevLayer* layer = mesh->GetLayer(k);
            // From here on the removed element's address is compared but never followed, as the
            // element has ended.
            for (int type = LE::Normal; type <= LE::kLastFixedType; ++type)
                EXPECT_NE(layer->GetLayerElementOfType(type), c.element) << k << " " << type;
            // A channel is asked twice because UVs and textures have separate slots there, chosen
            // by the flag.
            for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
                EXPECT_NE(layer->GetLayerElementOfType(channel, true), c.element) << k << " " << channel;
                EXPECT_NE(layer->GetLayerElementOfType(channel, false), c.element) << k << " " << channel;
            }
        }
    }
    EXPECT_EQ(mesh->GetLayer(1)->GetNormals(), normals);
    // Null is accepted and changes nothing, so a caller need not test for it first.
    ZevRemoveLayerElement(*mesh, nullptr);
    EXPECT_EQ(mesh->GetRegisteredElementCount(), registered - removed);
    // This comes last so that the mesh ends with the normals still in place and three elements
    // already gone; a leftover registration would end one of them twice.
    mesh->Destroy();
}
