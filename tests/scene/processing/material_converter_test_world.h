/*
 * Builds small scenes by hand and reads back what the material converter made of them. A test
 * starts with a mesh node, hangs material, texture and UV elements on its layers, runs the
 * conversion, and then inspects the node's materials, the channel connections and the elements
 * that remain. The helpers share one scene, created in SetUp, and missing layers are added on
 * demand, so elements can be attached in whatever layer order a test likes.
 */
#pragma once

// A scene of mesh nodes with material and texture elements laid out by
// hand, for the material converter's tests.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

class MaterialConverterTest : public ManagerTest {
protected:
    using LE = ZevLayerElement;

    void SetUp() override
    {
        // The manager has to be ready before the scene is created on it.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // A node under the root holding a mesh of triangles, one layer.
    ZevMesh* MeshNode(const char* name, int polygons, ZevNode** made = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        // The suffix keeps the two names apart: for "box" the mesh is "boxMesh", so a search for
        // the exact name "box" does not return the mesh.
        ZevMesh* mesh = ZevMesh::Create(scene, (std::string(name) + "Mesh").c_str());
        node->SetNodeAttribute(mesh);
        // All the triangles use the same three control points, whose positions are not set here;
        // these tests are about polygons and their elements, not shape.
        mesh->InitControlPoints(3);
        for (int p = 0; p < polygons; ++p) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner = 0; corner < 3; ++corner)
                mesh->AddPolygon(corner);
            mesh->EndPolygon();
        }
        // Guarantees layer 0 without adding a second layer when the mesh already has one.
        if (mesh->GetLayerCount() == 0)
            mesh->CreateLayer();
        if (made)
            *made = node;
        return mesh;
    }
    // A mesh node holding one Phong material "paint", its element in layer 0.
    ZevMesh* PaintedMesh(int polygons, LE::EMappingMode mapping, std::initializer_list<int> indices, ZevNode** node,
                         ZevSurfaceMaterial** paint = nullptr)
    {
        // Here node must not be null, unlike the optional argument of MeshNode, because it is
        // dereferenced to add the material.
        ZevMesh* mesh = MeshNode("box", polygons, node);
        ZevSurfaceMaterial* material = Phong("paint");
        (*node)->AddMaterial(material);
        // The node is new, so "paint" is its material number 0, and that is the number to use in
        // indices.
        Materials(mesh, mapping, indices);
        if (paint)
            *paint = material;
        return mesh;
    }
    // Converts to the connected form; the node's only material then.
    ZevSurfaceMaterial* OnlyMaterialAfterConnecting(ZevNode* node)
    {
        // The whole scene is converted, not just this node. The checks are EXPECT because an
        // ASSERT cannot be used in a function that returns a value, so GetMaterial(0) is still
        // reached after a failed check.
        ZevMaterialConverter converter(manager);
        EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));
        EXPECT_EQ(node->GetMaterialCount(), 1);
        return node->GetMaterial(0);
    }
    ZevLayer* Layer(ZevMesh* mesh, int index)
    {
        // Layers are added until the index exists: asking for layer 2 of a mesh with one layer
        // creates layers 1 and 2.
        while (mesh->GetLayerCount() <= index)
            mesh->CreateLayer();
        return mesh->GetLayer(index);
    }
    // Fills only the index array and adds no materials to the element itself; the element goes
    // into layer 0. An empty list leaves the index array empty.
    ZevLayerElementMaterial* Materials(ZevMesh* mesh, LE::EMappingMode mapping, std::initializer_list<int> indices)
    {
        ZevLayerElementMaterial* element = ZevLayerElementMaterial::Create(mesh, "");
        element->SetReferenceMode(LE::IndexToDirect);
        element->SetMappingMode(mapping);
        for (int index : indices)
            element->GetIndexArray().Add(index);
        Layer(mesh, 0)->SetMaterials(element);
        return element;
    }
    // Fills both arrays as given, repeats included, and leaves the reference mode as Create set
    // it. The layer and channel together pick the slot the element goes into.
    ZevLayerElementTexture* Textures(ZevMesh* mesh, int layer, int channel, LE::EMappingMode mapping,
                                     std::initializer_list<ZevTexture*> textures, std::initializer_list<int> indices,
                                     int blendMode = 0)
    {
        ZevLayerElementTexture* element = ZevLayerElementTexture::Create(mesh, "");
        element->SetMappingMode(mapping);
        element->SetBlendMode(blendMode);
        for (ZevTexture* texture : textures)
            element->GetDirectArray().Add(static_cast<void*>(texture));
        for (int index : indices)
            element->GetIndexArray().Add(index);
        Layer(mesh, layer)->SetTextures(channel, element);
        return element;
    }
    // Gives the element a name and a slot but no coordinates.
    ZevLayerElementUV* UVs(ZevMesh* mesh, int layer, int channel, const char* name)
    {
        ZevLayerElementUV* element = ZevLayerElementUV::Create(mesh, name);
        Layer(mesh, layer)->SetUVs(element, channel);
        return element;
    }
    ZevSurfaceMaterial* Phong(const char* name) { return ZevSurfacePhong::Create(scene, name); }
    ZevTexture* Texture(const char* name) { return ZevFileTexture::Create(scene, name); }

    // The index chooses among several objects connected to the same channel property.
    static ZevTexture* ChannelTexture(ZevSurfaceMaterial* material, const char* channel, int index = 0)
    {
        return ZevTexture::Cast(material->FindProperty(channel).GetSrcObject(index));
    }
    static std::vector<int> Indices(ZevLayerElementTemplate<void*>* element)
    {
        std::vector<int> out;
        // A null element gives an empty list, so a test can compare the result without checking
        // the element first.
        for (int i = 0; element && i < element->GetIndexArray().GetCount(); ++i)
            out.push_back(element->GetIndexArray().GetAt(i));
        return out;
    }
    // The stored references, without a material element's fill from its node.
    static std::vector<void*> Stored(ZevLayerElementTemplate<void*>* element)
    {
        std::vector<void*> out;
        ZevLayerElementArrayStorage* storage = element->GetDirectArray().GetStorage();
        for (int i = 0; i < storage->GetCount(); ++i) {
            void* reference = nullptr;
            // At gives the address of the slot, so the pointer held there is copied out byte by
            // byte.
            std::memcpy(&reference, storage->At(i), sizeof(reference));
            out.push_back(reference);
        }
        return out;
    }
    // Both channel bounds are inclusive. A mesh with no layers gives false.
    static bool HasTextureElement(ZevMesh* mesh)
    {
        for (int k = 0; k < mesh->GetLayerCount(); ++k) {
            for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
                if (mesh->GetLayer(k)->GetTextures(channel))
                    return true;
            }
        }
        return false;
    }
    // The manager's objects of that name.
    std::vector<ZevObject*> Named(const char* name) const
    {
        std::vector<ZevObject*> out;
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            ZevObject* object = manager->GetObject(i);
            // Empty slots are skipped and the match is exact. The search covers the manager's
            // objects, not just those of the scene, and keeps their order.
            if (object && std::strcmp(object->GetName(), name) == 0)
                out.push_back(object);
        }
        return out;
    }

    // Null until SetUp has run, so the helpers that create objects cannot be used before then.
    ZevScene* scene = nullptr;
};
