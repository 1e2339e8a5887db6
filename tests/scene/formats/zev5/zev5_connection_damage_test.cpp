// An ASCII ZEV 5 file of the object layout (the converter's rock: its
// level-of-detail node over a level over the quad, beside the collision
// node; the quad's material, texture and the texture's video), its
// connections then damaged: a parent no record holds, a loop, a second
// parent, a record whose name is no longer the connection's, a link given
// twice, the material's link lost, the video off its texture; and two
// quads sharing a textured material, one losing its texture link. Each is
// said with its line and no node is lost: a node no connection places
// stands under the root.

#include "tests/scene/formats/zev_connection_damage.h"
#include "tests/scene/startup/manager_test_support.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kZev5Rock[] = R"(; ZEV 5.8.0 project file
; ----------------------------------------------------

ZEVHeaderExtension:  {
	ZEVHeaderVersion: 1003
	ZEVVersion: 5800
	Creator: "ZEV SDK/ZEV Plugins version 2019.0"
}
Definitions:  {
	ObjectType: "Model"
	ObjectType: "Material"
	ObjectType: "Texture"
	ObjectType: "Video"
}
Objects:  {
	Model: "Model::rock", "Null" {
	}
	Model: "Model::level0", "Null" {
	}
	Model: "Model::quad", "Mesh" {
		Vertices: -0.5,-0.5,0,0.5,-0.5,0,0.5,0.5,0,-0.5,0.5,0
		PolygonVertexIndex: 0,1,2,-4
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: 0
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
	}
	Model: "Model::collision", "Null" {
	}
	Material: "Material::granite", "" {
		ShadingModel: "Phong"
	}
	Texture: "Texture::grain", "" {
		TextureName: "Texture::grain"
		FileName: "grain.png"
	}
	Video: "Video::grain", "Clip" {
		FileName: "grain.png"
	}
}
Connections:  {
	Connect: "OO", "Model::rock", "Model::Scene"
	Connect: "OO", "Model::collision", "Model::Scene"
	Connect: "OO", "Model::level0", "Model::rock"
	Connect: "OO", "Model::quad", "Model::level0"
	Connect: "OO", "Material::granite", "Model::quad"
	Connect: "OO", "Texture::grain", "Model::quad"
	Connect: "OO", "Video::grain", "Texture::grain"
}
)";

// Two quads sharing a material and the texture their meshes name.
const char kZev5TexturedQuads[] = R"(; ZEV 5.8.0 project file
; ----------------------------------------------------

ZEVHeaderExtension:  {
	ZEVHeaderVersion: 1003
	ZEVVersion: 5800
	Creator: "ZEV SDK/ZEV Plugins version 2019.0"
}
Definitions:  {
	ObjectType: "Model"
	ObjectType: "Material"
	ObjectType: "Texture"
	ObjectType: "Video"
}
Objects:  {
	Model: "Model::left", "Mesh" {
		Vertices: -0.5,-0.5,0,0.5,-0.5,0,0.5,0.5,0,-0.5,0.5,0
		PolygonVertexIndex: 0,1,2,-4
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: 0
		}
		LayerElementTexture: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			BlendMode: "Translucent"
			TextureAlpha: 1
			TextureId: 0
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementTexture"
				TypedIndex: 0
			}
		}
	}
	Model: "Model::right", "Mesh" {
		Vertices: -0.5,-0.5,0,0.5,-0.5,0,0.5,0.5,0,-0.5,0.5,0
		PolygonVertexIndex: 0,1,2,-4
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: 0
		}
		LayerElementTexture: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			BlendMode: "Translucent"
			TextureAlpha: 1
			TextureId: 0
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
			LayerElement:  {
				Type: "LayerElementTexture"
				TypedIndex: 0
			}
		}
	}
	Material: "Material::granite", "" {
		ShadingModel: "Phong"
	}
	Texture: "Texture::grain", "" {
		TextureName: "Texture::grain"
		FileName: "grain.png"
	}
}
Connections:  {
	Connect: "OO", "Model::left", "Model::Scene"
	Connect: "OO", "Model::right", "Model::Scene"
	Connect: "OO", "Material::granite", "Model::left"
	Connect: "OO", "Material::granite", "Model::right"
	Connect: "OO", "Texture::grain", "Model::left"
	Connect: "OO", "Texture::grain", "Model::right"
}
)";

using Zev5ConnectionDamageTest = ManagerTest;

TEST_F(Zev5ConnectionDamageTest, ConnectionsThatCannotStandAreSaidAndTheirNodesKept)
{
    test_support::ScratchFolder scratch;
    ExpectConnectionDamageRead(*manager, scratch.Path(), kZev5Rock, ZevNamedConnectionDamages());
}

// The quad's texture and the texture's video: a video stands on its
// texture only.
TEST_F(Zev5ConnectionDamageTest, AVideoOffItsTextureIsSaid)
{
    const std::string videoLink = "Connect: \"OO\", \"Video::grain\", \"Texture::grain\"";
    const std::vector<ZevConnectionDamage> cases = {
        {"a video under the root",
         videoLink,
         "Connect: \"OO\", \"Video::grain\", \"Model::Scene\"",
         {{"\"Video::grain\", \"Model::Scene\"",
           "connection \"OO\" \"Video::grain\" to \"Model::Scene\": the root node cannot hold \"Video::grain\"; left "
           "out"}},
         ""},
        {"a video under a model",
         videoLink,
         "Connect: \"OO\", \"Video::grain\", \"Model::quad\"",
         {{"\"Video::grain\", \"Model::quad\"",
           "connection \"OO\" \"Video::grain\" to \"Model::quad\": \"Model::quad\" cannot hold \"Video::grain\"; left "
           "out"}},
         ""},
        {"a texture under its video",
         videoLink,
         "Connect: \"OO\", \"Texture::grain\", \"Video::grain\"",
         {{"\"Texture::grain\", \"Video::grain\"",
           "connection \"OO\" \"Texture::grain\" to \"Video::grain\": \"Video::grain\" cannot hold \"Texture::grain\"; "
           "left out"}},
         ""},
    };
    test_support::ScratchFolder scratch;
    ExpectConnectionDamageRead(*manager, scratch.Path(), kZev5Rock, cases);
}

// A quad whose texture link is lost shows the material it shares with
// the other quad without that texture: it takes a copy of the material
// under its name, said beside the lost texture.
TEST_F(Zev5ConnectionDamageTest, AMaterialCopiedForATextureLinkLostIsSaid)
{
    const std::vector<ZevConnectionDamage> cases = {
        {"a shared texture's connection gone",
         "\tConnect: \"OO\", \"Texture::grain\", \"Model::right\"\n",
         "",
         {{"", "\"Model::right\" holds 0 textures and its mesh names 1: the polygons of a texture the connections do "
               "not give it take none"},
          {"", "\"Model::right\" shows \"Material::granite\" with other textures than \"Model::left\": it takes a "
               "copy under the same name, one of 2 materials of that name"}},
         ""},
    };
    test_support::ScratchFolder scratch;
    ExpectConnectionDamageRead(*manager, scratch.Path(), kZev5TexturedQuads, cases);
}

} // namespace
