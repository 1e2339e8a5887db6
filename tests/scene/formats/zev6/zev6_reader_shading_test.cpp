// The ZEV 6 readers of shading, media, collection, container and binding
// records and of the links and shapes inside geometry records: scenes the
// ZEV 6 writer wrote read back equal (binary and ASCII), and crafted
// records for the rules the readers follow on their own.

#include "tests/scene/formats/zev6/zev6_test_support.h"
#include "tests/scene/formats/zev7/zev7_scene_comparison.h"

#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file below the folder, relative, in sorted order.
std::vector<std::string> Zev6FilesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    // The error_code overloads turn a missing folder into an empty list and a failed step into the
    // end of the walk, where the plain overloads would throw.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file())
            files.push_back(fs::relative(it->path(), folder).generic_string());
    // Directory iteration has no defined order, so the sort makes the result the same on every
    // run. The generic form of the paths uses forward slashes, which the prefix checks on
    // "source/" and "boxes.fbm/" rely on.
    std::sort(files.begin(), files.end());
    return files;
}

void Zev6WriteText(const fs::path& path, const std::string& text)
{
    // An ofstream does not create missing folders, so they are made first. Binary mode keeps the
    // bytes as given, and the temporary stream closes at the end of its statement, so the file is
    // complete on return.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Fixture with two ways to drive the reader. ReadInto reads a whole written file with a reader of
// its own, for the round trips. Crafted writes a single record by hand and leaves the members read
// and reader open inside it, so that a test can call one Read method directly and check the rule
// it follows.
class Zev6ReaderShadingTest : public Zev6Test {
protected:
    void TearDown() override
    {
        // The reader holds a raw pointer to the file in read, so it has to go first. Both go
        // before the base class tears down, because the reader was built on the base's manager and
        // status.
        reader.reset();
        read.reset();
        Zev6Test::TearDown();
    }

    // Reads the file into a new scene; the reader's result.
    bool ReadInto(const std::string& name, ZevScene*& target)
    {
        // The status is shared by all reads of a test, so it is cleared here to keep the error
        // text to this read alone.
        readStatus.Clear();
        // The scene is made before the file is opened, so target is set even when the method
        // returns false. It belongs to the caller, who destroys it after the checks.
        target = ZevScene::Create(manager, "read");
        Zev6FileReader fileReader(*manager, nullptr, 0, readStatus);
        fileReader.SetIOSettings(settings);
        if (!fileReader.FileOpen(Path(name).c_str()))
            return false;
        // The result is kept in a variable so that the file is closed after a failed read as well
        // as after a good one.
        const bool ok = fileReader.Read(target);
        fileReader.FileClose();
        return ok;
    }

    // A crafted ASCII file holding one "Record" block whose body the test
    // writes; the block is entered and the reader attached to it.
    void Crafted(const std::function<void(ZevStreamFieldFile&)>& body, const std::string& name = "crafted.zev")
    {
        {
            // The inner scope destroys the writing file before the same name is opened for
            // reading. The ASSERT macros need a function returning void, which is why the helper
            // hands its results over in the members read and reader.
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, name, false));
            file.FieldWriteBegin("Record");
            file.FieldWriteBlockBegin();
            body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            file.Close();
        }
        // On a second call the old reader still points to the old file, and the assignment to read
        // destroys that file. Dropping the reader first keeps it from outliving what it points to.
        reader.reset();
        read = OpenWritten(name);
        ASSERT_NE(read, nullptr);
        // Entering the field puts the read position inside the block, so the Read methods find the
        // fields that body wrote as their direct surroundings.
        ASSERT_TRUE(Zev6EnterField(*read, "Record"));
        readStatus.Clear();
        reader = std::make_unique<Zev6FileReader>(*manager, nullptr, 0, readStatus);
        reader->SetIOSettings(settings);
        reader->AttachFieldFile(read.get());
    }

    // Writes all values into one field. Vectors are passed flattened, so two points (0, 0, 1) and
    // (0, 2, 0) become the six values 0, 0, 1, 0, 2, 0.
    static void Doubles(ZevFieldFile& file, const char* name, const std::vector<double>& values)
    {
        file.FieldWriteBegin(name);
        for (double value : values)
            file.FieldWriteDouble(value);
        file.FieldWriteEnd();
    }

    // The integer counterpart of Doubles, used for index lists, blend modes, cropping and image
    // bytes.
    static void Ints(ZevFieldFile& file, const char* name, const std::vector<int>& values)
    {
        file.FieldWriteBegin(name);
        for (int value : values)
            file.FieldWriteInt(value);
        file.FieldWriteEnd();
    }

    // A "Properties60" block of double properties.
    static void DoubleProperties(ZevFieldFile& file, const std::vector<std::pair<const char*, double>>& properties)
    {
        // Each property is a field of four values in a fixed order: name, type, an empty text and
        // the number. The pair {"Opacity", 0.3} is written as "Opacity", "double", "", 0.3.
        file.FieldWriteBegin("Properties60");
        file.FieldWriteBlockBegin();
        for (const auto& property : properties) {
            file.FieldWriteBegin("Property");
            file.FieldWriteString(property.first);
            file.FieldWriteString("double");
            file.FieldWriteString("");
            file.FieldWriteDouble(property.second);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }

    // A mesh of four points and two triangles on a node of the scene.
    ZevMesh* NewMesh(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(4);
        // The bits of i give the corners of a unit square and z rises by a quarter per point: (0,
        // 0, 0), (1, 0, 0.25), (0, 1, 0.5), (1, 1, 0.75). No two points share a z, so mixed up
        // points show.
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(ZevVector4(i & 1, i >> 1, 0.25 * i, 0.0), i);
        // The triangles share the edge from 0 to 3, so points 0 and 3 each occur at two polygon
        // vertices. The test of normals by polygon vertex depends on this exact order.
        for (const auto& polygon : {std::vector<int>{0, 1, 3}, std::vector<int>{0, 3, 2}}) {
            mesh->BeginPolygon();
            for (int v : polygon)
                mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        // The node is named after the mesh with "Node" appended, and tests look it up under that
        // name after a read: mesh "body" sits on "bodyNode".
        SceneNode((std::string(name) + "Node").c_str())->SetNodeAttribute(mesh);
        return mesh;
    }

    // A target shape of the mesh whose points move by the offsets.
    ZevShape* NewShape(ZevMesh* base, const char* name, const std::vector<std::pair<int, ZevVector4>>& moves)
    {
        ZevShape* shape = ZevShape::Create(scene, name);
        shape->InitControlPoints(base->GetControlPointsCount());
        // The shape starts as a full copy of the base points. It holds absolute positions rather
        // than offsets, and points without a move stay equal to the base.
        for (int i = 0; i < base->GetControlPointsCount(); ++i)
            shape->SetControlPointAt(base->GetControlPointAt(i), i);
        for (const auto& move : moves) {
            ZevVector4 point = shape->GetControlPointAt(move.first);
            // Only x, y and z move; the fourth component keeps the value copied from the base.
            for (int c = 0; c < 3; ++c)
                point[c] += move.second[c];
            shape->SetControlPointAt(point, move.first);
        }
        return shape;
    }

    // Declared before reader on purpose: members are destroyed in reverse order, so the reader
    // goes before the file it points to even without TearDown.
    std::unique_ptr<ZevStreamFieldFile> read;
    std::unique_ptr<Zev6FileReader> reader;
};

// One scene joins a skin, a blend shape, two kinds of material, plain and layered textures and a
// clip, and is written and read in three forms. The whole scenes are compared first; the checks
// after that name the expected values outright, so they do not depend on what the comparison looks
// at.
TEST_F(Zev6ReaderShadingTest, SkinnedShapedShadedMeshesRoundTripInEveryForm)
{
    ZevMesh* mesh = NewMesh("body");
    ZevNode* bodyNode = mesh->GetNode();
    ZevNode* hip = SceneNode("hip");
    ZevNode* knee = SceneNode("knee", hip);
    for (ZevNode* bone : {hip, knee})
        bone->SetNodeAttribute(ZevNull::Create(scene, ""));
    ZevSkin* skin = ZevSkin::Create(scene, "BodySkin");
    for (ZevNode* bone : {hip, knee}) {
        ZevCluster* cluster = ZevCluster::Create(scene, (std::string(bone->GetName()) + "Cluster").c_str());
        cluster->SetLink(bone);
        // Hip holds point 0 and knee point 3 at full weight, and both hold point 1 at 0.5, so its
        // weights add up to 1. Point 2 is in neither cluster.
        cluster->AddControlPointIndex(bone == hip ? 0 : 3, 1.0);
        cluster->AddControlPointIndex(1, 0.5);
        skin->AddCluster(cluster);
    }
    mesh->AddDeformer(skin);
    // Normals by point on the mesh; each shape turns the normal of one
    // point it moves.
    const auto pointNormals = [](ZevGeometryBase& geometry, int turned) {
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(&geometry, "");
        normals->SetMappingMode(ZevLayerElement::ByControlPoint);
        normals->SetReferenceMode(ZevLayerElement::Direct);
        // An index of -1 matches no point and leaves every normal at (0, 0, 1). The turned normal
        // is also of unit length, as 0.36 + 0.64 = 1.
        for (int i = 0; i < 4; ++i)
            normals->GetDirectArray().Add(i == turned ? ZevVector4(0.0, 0.6, 0.8, 0.0)
                                                      : ZevVector4(0.0, 0.0, 1.0, 0.0));
        // GetLayer(0) needs a layer to return, so one is created unless the geometry already has
        // it.
        if (geometry.GetLayerCount() == 0)
            geometry.CreateLayer();
        geometry.GetLayer(0)->SetNormals(normals);
    };
    pointNormals(*mesh, -1);
    ZevBlendShape* face = ZevBlendShape::Create(scene, "Face");
    for (const char* channelName : {"Smile", "Frown"}) {
        const bool smile = std::strcmp(channelName, "Smile") == 0;
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, channelName);
        ASSERT_TRUE(face->AddBlendShapeChannel(channel));
        // The shape's name is the blend shape's name, a dot and the channel's name. The reader
        // gets both names back from it, so changing only one of the three makes the comparison
        // fail.
        ZevShape* shape = NewShape(mesh, smile ? "Face.Smile" : "Face.Frown",
                                   {{smile ? 1 : 2, ZevVector4(0.0, 0.5, 0.0, 0.0)},
                                    {3, ZevVector4(0.0, 0.0, -1.0, 0.0)}});
        // Smile turns point 1 and Frown point 3, and both are in their shape's list of moves. In a
        // shape record the normals stand beside the listed indexes, so a turn at an unlisted point
        // would have no entry.
        pointNormals(*shape, smile ? 1 : 3);
        ASSERT_TRUE(channel->AddTargetShape(shape));
    }
    mesh->AddDeformer(face);

    ZevSurfacePhong* shiny = ZevSurfacePhong::Create(scene, "shiny");
    shiny->Diffuse.Set(ZevDouble3(0.2, 0.4, 0.6));
    shiny->Shininess.Set(42.0);
    ZevFileTexture* bricks = ZevFileTexture::Create(scene, "bricks");
    // None of the media paths in this test has to exist: the write is expected to report no error
    // and the names to come back as they were set.
    bricks->SetFileName("/nowhere/bricks.png");
    // Named apart from the texture: the write makes the clip under this name.
    bricks->SetMediaName("bricksClip");
    bricks->SetUVTranslation(ZevVector2(0.25, -0.5));
    // Four different numbers, so that two swapped cropping fields would show up in the comparison.
    bricks->SetCropping(1, 2, 3, 4);
    bricks->SetAlphaSource(ZevTexture::eBlack);
    shiny->Diffuse.ConnectSrcObject(bricks);
    ZevSurfaceLambert* matte = ZevSurfaceLambert::Create(scene, "matte");
    matte->Emissive.Set(ZevDouble3(0.1, 0.0, 0.3));
    ZevLayeredTexture* stack = ZevLayeredTexture::Create(scene, "stack");
    for (const char* name : {"bottom", "top"}) {
        ZevFileTexture* texture = ZevFileTexture::Create(scene, name);
        texture->SetFileName((std::string("/nowhere/") + name + ".png").c_str());
        texture->SetMediaName((std::string(name) + "Clip").c_str());
        // The order of connection gives the index used for the blend modes below: "bottom" is 0
        // and gets eDarken, "top" is 1 and gets eScreen.
        stack->GetRootProperty().ConnectSrcObject(texture);
    }
    stack->SetTextureBlendMode(0, ZevLayeredTexture::eDarken);
    stack->SetTextureBlendMode(1, ZevLayeredTexture::eScreen);
    matte->Diffuse.ConnectSrcObject(stack);
    bodyNode->AddMaterial(shiny);
    bodyNode->AddMaterial(matte);
    ZevVideo* clip = ZevVideo::Create(scene, "clip");
    clip->SetFileName("/nowhere/clip.avi");

    // Each pass writes over the file of the pass before, and the scene read from it is destroyed
    // at the end of the pass.
    for (int form : {1, 0, 2}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(WriteFile(scene, "shaded.zev", "ZEV201000", form), "");
        ZevScene* back = nullptr;
        ASSERT_TRUE(ReadInto("shaded.zev", back)) << readStatus.GetErrorText();
        // The comparison yields its differences as text, so an empty string means equal scenes and
        // a failure prints what differs.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *back)), "");

        // The first shape named the blend shape; every channel has its name
        // after the dot and its shape whole.
        auto* readMesh = ZevMesh::Cast(ZevCast<ZevNode>(Zev6DocumentMember(back, "bodyNode"))->GetNodeAttribute());
        ASSERT_NE(readMesh, nullptr);
        ASSERT_EQ(readMesh->GetDeformerCount(ZevDeformer::eBlendShape), 1);
        auto* readFace = static_cast<ZevBlendShape*>(readMesh->GetDeformer(0, ZevDeformer::eBlendShape));
        EXPECT_STREQ(readFace->GetName(), "Face");
        ASSERT_EQ(readFace->GetBlendShapeChannelCount(), 2);
        EXPECT_STREQ(readFace->GetBlendShapeChannel(1)->GetName(), "Frown");
        ZevShape* frown = readFace->GetBlendShapeChannel(1)->GetTargetShape(0);
        ASSERT_EQ(frown->GetControlPointsCount(), 4);
        // Worked out for Frown: point 2 has y = 1 on the mesh and 1.5 on the shape, point 3 has z
        // = 0.75 on the mesh and -0.25 on the shape.
        EXPECT_DOUBLE_EQ(frown->GetControlPointAt(2)[1], mesh->GetControlPointAt(2)[1] + 0.5);
        EXPECT_DOUBLE_EQ(frown->GetControlPointAt(3)[2], mesh->GetControlPointAt(3)[2] - 1.0);
        ASSERT_EQ(readMesh->GetDeformerCount(ZevDeformer::eSkin), 1);
        EXPECT_EQ(static_cast<ZevSkin*>(readMesh->GetDeformer(0, ZevDeformer::eSkin))->GetClusterCount(), 2);

        auto* readStack = ZevLayeredTexture::Cast(Zev6DocumentMember(back, "stack"));
        ASSERT_NE(readStack, nullptr);
        // Starts at a value that is no blend mode, so a call that leaves it untouched cannot pass
        // the check below.
        int mode = -1;
        ASSERT_TRUE(readStack->GetTextureBlendMode(1, mode));
        EXPECT_EQ(mode, ZevLayeredTexture::eScreen);
        auto* readClip = ZevVideo::Cast(Zev6DocumentMember(back, "clip"));
        ASSERT_NE(readClip, nullptr);
        EXPECT_STREQ(readClip->GetFileName().Buffer(), "/nowhere/clip.avi");
        back->Destroy();
    }
}

// Puts objects that mostly refer to others or hold lists of texts into one scene: selections, a
// collection, binding tables and operators, a container and a nested document. After the scene
// comparison each is looked up by name and checked for its class or its contents.
TEST_F(Zev6ReaderShadingTest, CollectionsSelectionsAndBindingsRoundTrip)
{
    ZevMesh* mesh = NewMesh("cube");
    ZevSelectionNode* selected = ZevSelectionNode::Create(scene, "picked");
    selected->ConnectSelected(mesh->GetNode());
    selected->mIsTheNodeInSet = true;
    // Vertices 0 and 2 and polygon 1 all exist on the mesh of four points and two triangles. The
    // gap between the vertex indexes shows that the values come back and not just a running count.
    for (int i : {0, 2})
        selected->GetIndices(ZevSelectionNode::eVertexIndices).Add(i);
    selected->GetIndices(ZevSelectionNode::ePolygonIndices).Add(1);
    ZevSelectionSet* set = ZevSelectionSet::Create(scene, "chosen");
    set->ConnectMember(selected);
    ZevCollection* bag = ZevCollection::Create(scene, "bag");
    bag->ConnectMember(mesh->GetNode());
    ZevBindingTable* table = ZevBindingTable::Create(scene, "bindings");
    // Each row holds the source, its entry type, the destination and its entry type. The flag of
    // SetEntryType and GetEntryType picks the side: true for the source, false for the
    // destination.
    const char* const rows[2][4] = {{"DiffuseColor", "ZevPropertyEntry", "diffuse", "ZevSemanticEntry"},
                                    {"glossOp", "ZevOperatorEntry", "gloss", "ZevSemanticEntry"}};
    for (const auto& row : rows) {
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource(row[0]);
        entry.SetEntryType(row[1], true);
        entry.SetDestination(row[2]);
        entry.SetEntryType(row[3], false);
    }
    // The operator carries the name that the second row gives as its source, "glossOp".
    ZevBindingOperator* op = ZevBindingOperator::Create(scene, "glossOp");
    op->AddNewEntry().SetSource("ShininessExponent");
    ZevImplementation::Create(scene, "shader");
    ZevContainer* container = ZevContainer::Create(scene, "box");
    container->TemplateName.Set(ZevString("kit.box"));
    ZevDocument* subDocument = ZevDocument::Create(scene, "library");
    UserProperty(subDocument, ZevBuiltInDataType::Integer, "shelf").Set(7);

    for (int form : {1, 0}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(WriteFile(scene, "kept.zev", "ZEV201000", form), "");
        ZevScene* back = nullptr;
        ASSERT_TRUE(ReadInto("kept.zev", back)) << readStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *back)), "");
        auto* readNode = ZevSelectionNode::Cast(Zev6DocumentMember(back, "picked"));
        ASSERT_NE(readNode, nullptr);
        EXPECT_TRUE(readNode->mIsTheNodeInSet);
        ASSERT_EQ(readNode->GetIndices(ZevSelectionNode::eVertexIndices).GetCount(), 2);
        EXPECT_EQ(readNode->GetIndices(ZevSelectionNode::eVertexIndices)[1], 2);
        EXPECT_NE(ZevSelectionSet::Cast(Zev6DocumentMember(back, "chosen")), nullptr);
        auto* readBag = Zev6DocumentMember(back, "bag");
        ASSERT_NE(readBag, nullptr);
        // Equal class ids ask for a plain collection; an object of a derived class with its own id
        // would fail.
        EXPECT_TRUE(readBag->GetClassId() == ZevCollection::ClassId);
        const auto* readTable = ZevBindingTable::Cast(Zev6DocumentMember(back, "bindings"));
        ASSERT_NE(readTable, nullptr);
        ASSERT_EQ(readTable->GetEntryCount(), 2u);
        // Entries must come back in the order they were added, since each is compared with the row
        // of the same index.
        for (uint64_t i = 0; i < 2; ++i) {
            const ZevBindingTableEntry& entry = readTable->GetEntry(i);
            EXPECT_STREQ(entry.GetSource(), rows[i][0]);
            EXPECT_STREQ(entry.GetEntryType(true), rows[i][1]);
            EXPECT_STREQ(entry.GetDestination(), rows[i][2]);
            EXPECT_STREQ(entry.GetEntryType(false), rows[i][3]);
        }
        const auto* readOp = ZevBindingOperator::Cast(Zev6DocumentMember(back, "glossOp"));
        ASSERT_NE(readOp, nullptr);
        ASSERT_EQ(readOp->GetEntryCount(), 1u);
        EXPECT_STREQ(readOp->GetEntry(0).GetSource(), "ShininessExponent");
        EXPECT_NE(ZevImplementation::Cast(Zev6DocumentMember(back, "shader")), nullptr);
        auto* readContainer = ZevContainer::Cast(Zev6DocumentMember(back, "box"));
        ASSERT_NE(readContainer, nullptr);
        EXPECT_STREQ(readContainer->TemplateName.Get().Buffer(), "kit.box");
        auto* readDocument = ZevDocument::Cast(Zev6DocumentMember(back, "library"));
        ASSERT_NE(readDocument, nullptr);
        const ZevProperty shelf = readDocument->FindProperty("shelf");
        ASSERT_TRUE(shelf.IsValid());
        EXPECT_EQ(shelf.Get<int>(), 7);
        back->Destroy();
    }
}

// Embeds a container's template file and checks where reading puts it. The template name decides
// the path below the media folder, so the second half uses names with parent steps in them and
// expects no template file to come from them.
TEST_F(Zev6ReaderShadingTest, ContainerTemplatesLandInTheirTemplateFoldersAndNamesLeavingThemAreRefused)
{
    const fs::path source = scratch / "source" / "box.template";
    Zev6WriteText(source, "<templates/>");
    ZevContainer* container = ZevContainer::Create(scene, "box");
    container->TemplatePath.Set(ZevString(source.string().c_str()));
    // With this option the template's content travels in the written file; the extraction checked
    // below needs it there.
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);

    container->TemplateName.Set(ZevString("a.b.c"));
    ASSERT_EQ(WriteFile(scene, "boxes.zev", "ZEV201000", 1), "");
    ZevScene* back = nullptr;
    ASSERT_TRUE(ReadInto("boxes.zev", back)) << readStatus.GetErrorText();
    // The dots of the template name separate folders and the last part names the file, so "a.b.c"
    // becomes a/b/c.template. The folder boxes.fbm takes its name from boxes.zev and lies beside
    // it.
    const fs::path extracted = scratch / "boxes.fbm" / "templates" / "a" / "b" / "c.template";
    EXPECT_EQ(test_support::ReadFileBytes(extracted), "<templates/>");
    auto* readContainer = ZevContainer::Cast(Zev6DocumentMember(back, "box"));
    ASSERT_NE(readContainer, nullptr);
    // After reading, the container points to the extracted copy and no longer to the source file
    // it was written from.
    EXPECT_EQ(fs::path(readContainer->TemplatePath.Get().Buffer()), extracted);
    back->Destroy();

    for (const char* name : {"../x", "..", "a.b/../../x.c"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so that files left by the name before cannot count against this
        // one.
        fs::remove_all(scratch / "unsafe.fbm");
        container->TemplateName.Set(ZevString(name));
        ASSERT_EQ(WriteFile(scene, "unsafe.zev", "ZEV201000", 1), "");
        // A refused template name does not fail the read: the scene still loads, only the template
        // file is not written.
        ASSERT_TRUE(ReadInto("unsafe.zev", back)) << readStatus.GetErrorText();
        // The walk covers the whole scratch folder, not just unsafe.fbm, so a template that landed
        // a few steps up is found too. A call of rfind with position 0 tests for a prefix; only
        // the source file and the copy extracted in the first half may carry the ".template"
        // ending.
        for (const std::string& file : Zev6FilesBelow(scratch.Path()))
            EXPECT_TRUE(file.find(".template") == std::string::npos || file.rfind("source/", 0) == 0 ||
                        file.rfind("boxes.fbm/", 0) == 0)
                << file;
        back->Destroy();
    }
}

// Takes a binding table's description file through embedding and extraction, and checks that both
// of its URL properties are filled in after the read.
TEST_F(Zev6ReaderShadingTest, BindingTablesExtractTheirDescriptionFiles)
{
    const fs::path description = scratch / "source" / "shader.xml";
    Zev6WriteText(description, "<shader/>");
    ZevBindingTable* table = ZevBindingTable::Create(scene, "bindings");
    table->DescAbsoluteURL.Set(ZevString(description.string().c_str()));
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);
    ASSERT_EQ(WriteFile(scene, "described.zev", "ZEV201000", 1), "");
    // With the source gone, the content checked below can only come from the written file.
    fs::remove(description);
    ZevScene* back = nullptr;
    ASSERT_TRUE(ReadInto("described.zev", back)) << readStatus.GetErrorText();
    auto* readTable = ZevBindingTable::Cast(Zev6DocumentMember(back, "bindings"));
    ASSERT_NE(readTable, nullptr);
    const fs::path extracted(readTable->DescAbsoluteURL.Get().Buffer());
    // Only the folder and the content are checked; the name of the extracted file is left open.
    EXPECT_EQ(extracted.parent_path(), scratch / "described.fbm");
    EXPECT_EQ(test_support::ReadFileBytes(extracted), "<shader/>");
    EXPECT_FALSE(readTable->DescRelativeURL.Get().IsEmpty());
    back->Destroy();
}

TEST_F(Zev6ReaderShadingTest, MaterialsTakeTheirClassFromTheShadingModel)
{
    struct Case {
        const char* subtype;
        const char* fieldModel;
        ZevClassId expected;
        const char* shadingModel;
    };
    // The subtype comes first and its case does not matter. "blinn" counts as Phong, and an
    // unknown model such as "Toon" gives the base class and keeps its name in ShadingModel. An
    // empty subtype falls back to the ShadingModel field of the record, and with neither the
    // material is a Phong.
    const Case cases[] = {
        {"blinn", nullptr, ZevSurfacePhong::ClassId, nullptr},
        {"Lambert", nullptr, ZevSurfaceLambert::ClassId, nullptr},
        {"Toon", nullptr, ZevSurfaceMaterial::ClassId, "Toon"},
        {"", "lambert", ZevSurfaceLambert::ClassId, nullptr},
        {"", nullptr, ZevSurfacePhong::ClassId, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + "/" + (c.fieldModel ? c.fieldModel : ""));
        Crafted([&](ZevStreamFieldFile& file) {
            if (c.fieldModel)
                file.FieldWriteNamedString("ShadingModel", c.fieldModel);
        });
        ZevSurfaceMaterial* material = reader->ReadMaterial("made", c.subtype, nullptr);
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(material->GetClassId() == c.expected) << material->GetTypeName();
        if (c.shadingModel) {
            EXPECT_STREQ(material->ShadingModel.Get().Buffer(), c.shadingModel);
        }
        material->Destroy();
    }
}

// The version in the record decides whether the old property names are converted. 101 and 102
// stand on the two sides of that limit with otherwise equal records.
TEST_F(Zev6ReaderShadingTest, OlderLambertMaterialsCarryOverTheirOldProperties)
{
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Version", 101);
        DoubleProperties(file, {{"Opacity", 0.3}});
    });
    ZevSurfaceMaterial* material = reader->ReadMaterial("old", "Lambert", nullptr);
    auto* lambert = ZevSurfaceLambert::Cast(material);
    ASSERT_NE(lambert, nullptr);
    // The old property is the complement of the new one: an opacity of 0.3 becomes a transparency
    // factor of 1 - 0.3 = 0.7. The tolerance leaves room for rounding.
    EXPECT_NEAR(lambert->TransparencyFactor.Get(), 0.7, 1e-12);
    material->Destroy();

    // From version 102 on the old names mean nothing.
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Version", 102);
        DoubleProperties(file, {{"Opacity", 0.3}});
    });
    material = reader->ReadMaterial("new", "Lambert", nullptr);
    ASSERT_NE(material, nullptr);
    // The default is taken from a fresh material instead of a literal, so the check follows the
    // class. No arithmetic is involved, which allows an exact comparison.
    const double untouched = ZevSurfaceLambert::Create(manager, "default")->TransparencyFactor.Get();
    EXPECT_EQ(ZevSurfaceLambert::Cast(material)->TransparencyFactor.Get(), untouched);
    material->Destroy();
}

TEST_F(Zev6ReaderShadingTest, BlendModesPastTheKnownOnesBecomeNormal)
{
    // The values sit on both sides of the accepted range: 31 and -1 fall outside and become
    // eNormal, while 30, 0 and 7 stay. An unknown mode still keeps its input, so five values make
    // five inputs.
    Crafted([](ZevStreamFieldFile& file) { Ints(file, "BlendModes", {31, -1, 30, 0, 7}); });
    ZevLayeredTexture* texture = ZevLayeredTexture::Create(scene, "stack");
    EXPECT_TRUE(reader->ReadLayeredTexture(texture));
    ASSERT_EQ(texture->GetInputCount(), 5);
    const int expected[] = {ZevLayeredTexture::eNormal, ZevLayeredTexture::eNormal, 30, 0, 7};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texture->mInputs[i].mBlendMode, expected[i]) << i;
        // The record has no alphas, so each input gets the full value 1.0.
        EXPECT_EQ(texture->mInputs[i].mAlpha, 1.0) << i;
    }

    // Without a BlendModes field the texture gets no inputs, and the read still counts as a
    // success.
    Crafted([](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("Version", 100); });
    ZevLayeredTexture* bare = ZevLayeredTexture::Create(scene, "bare");
    EXPECT_TRUE(reader->ReadLayeredTexture(bare));
    EXPECT_EQ(bare->GetInputCount(), 0);
}

TEST_F(Zev6ReaderShadingTest, TexturesFindTheirFileBesideTheZevFileButNoFolder)
{
    Zev6WriteText(scratch / "maps" / "wood.png", "png");
    // A folder named like an image: the path exists but is not a file, so a lookup that only tests
    // for existence would accept it.
    fs::create_directories(scratch / "maps" / "folder.png");
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedString("TextureName", "Texture::wood");
        file.FieldWriteNamedString("FileName", "/gone/wood.png");
        file.FieldWriteNamedString("RelativeFilename", "maps/wood.png");
        file.FieldWriteNamedString("Media", "Video::woodClip");
        Doubles(file, "ModelUVScaling", {2.0, 3.0});
        file.FieldWriteNamedString("Texture_Alpha_Source", "RGB_Intensity");
        Ints(file, "Cropping", {1, 2, 3, 4});
    });
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "");
    EXPECT_TRUE(reader->ReadTexture(texture));
    // The texture was created without a name, so this one comes from TextureName with the part up
    // to "::" removed. The media name "Video::woodClip" is shortened the same way.
    EXPECT_STREQ(texture->GetName(), "wood");
    // The absolute name leads nowhere, so the relative one is tried from the folder of the ZEV
    // file, and the texture ends up with the full path of the file found there.
    EXPECT_EQ(fs::path(texture->GetFileName()), scratch / "maps" / "wood.png");
    EXPECT_STREQ(texture->GetMediaName(), "woodClip");
    EXPECT_EQ(texture->GetUVScaling()[1], 3.0);
    EXPECT_EQ(texture->GetAlphaSource(), ZevTexture::eRGBIntensity);
    EXPECT_EQ(texture->GetCroppingFourth(), 4);

    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedString("FileName", "/gone/folder.png");
        file.FieldWriteNamedString("RelativeFilename", "maps/folder.png");
    });
    ZevFileTexture* folderTexture = ZevFileTexture::Create(scene, "folder");
    EXPECT_TRUE(reader->ReadTexture(folderTexture));
    // The relative name leads to a folder and is passed over, so the absolute name stays as
    // written although no file is there.
    EXPECT_STREQ(folderTexture->GetFileName(), "/gone/folder.png");
}

TEST_F(Zev6ReaderShadingTest, ThumbnailsReadOneValuePerByteOnlyWithASize)
{
    // A size of 0 means no image: the read returns false and the values in ImageData are ignored.
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Size", 0);
        Ints(file, "ImageData", {1, 2, 3});
    });
    ZevThumbnail* empty = ZevThumbnail::Create(manager, "empty");
    EXPECT_FALSE(reader->ReadThumbnailObject(empty));
    EXPECT_EQ(empty->GetImageSize(), 0);
    empty->Destroy();

    // Fewer values than the image holds: those present, the rest as made.
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Format", ZevThumbnail::eRGB_24);
        file.FieldWriteNamedInt("Size", ZevThumbnail::e64x64);
        // Each value fills one byte and only its low eight bits count, so 0x101, which is 257, is
        // stored as 1.
        Ints(file, "ImageData", {0x101, 7, 255});
    });
    ZevThumbnail* thumbnail = ZevThumbnail::Create(manager, "small");
    EXPECT_TRUE(reader->ReadThumbnailObject(thumbnail));
    // The size and format alone set the byte count, here 64 * 64 * 3 = 12288, however few values
    // the record has.
    ASSERT_EQ(thumbnail->GetImageByteCount(), 64 * 64 * 3);
    EXPECT_EQ(thumbnail->GetImageData()[0], 1);
    EXPECT_EQ(thumbnail->GetImageData()[2], 255);
    EXPECT_EQ(thumbnail->GetImageData()[3], 0);
    thumbnail->Destroy();
}

TEST_F(Zev6ReaderShadingTest, LinkFieldsBecomeClustersOfOneSkin)
{
    Crafted([](ZevStreamFieldFile& file) {
        // Link k lists points k and k + 1, so the last one reaches points 2 and 3, the end of the
        // four-point mesh.
        for (int link = 0; link < 3; ++link) {
            file.FieldWriteBegin("Link");
            file.FieldWriteString(("Model::bone" + std::to_string(link)).c_str());
            file.FieldWriteBlockBegin();
            Ints(file, "Indexes", {link, link + 1});
            Doubles(file, "Weights", {1.0, 0.5});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    });
    ZevMesh* mesh = NewMesh("linked");
    EXPECT_TRUE(reader->ReadLinks(mesh));
    ASSERT_EQ(mesh->GetDeformerCount(ZevDeformer::eSkin), 1);
    auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin));
    ASSERT_EQ(skin->GetClusterCount(), 3);
    // The part "Model::" is removed and the cluster keeps the bare name of its bone. The clusters
    // follow the order of the Link fields.
    EXPECT_STREQ(skin->GetCluster(2)->GetLinkName().Buffer(), "bone2");
    EXPECT_EQ(skin->GetCluster(2)->GetControlPointIndices()[1], 3);

    // With the option off nothing is read.
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Link", false);
    // The first call has read past the Link fields. Rewinding offers them again, so that finding
    // no skin is due to the option and not to a used-up record. The reader works on the same
    // settings object, so the change reaches it without a new one being made.
    read->FieldReadRewind();
    ZevMesh* other = NewMesh("unlinked");
    EXPECT_TRUE(reader->ReadLinks(other));
    EXPECT_EQ(other->GetDeformerCount(ZevDeformer::eSkin), 0);
}

// The index list holds one entry past the end of the mesh, and the shape's name has no dot. The
// read still succeeds, the entry is dropped, and the whole name goes to the channel while the
// blend shape stays unnamed.
TEST_F(Zev6ReaderShadingTest, ShapesMoveOnlyTheListedNormalsAndAPlainNameNamesNoBlendShape)
{
    // Eight points with a normal each.
    ZevMesh* mesh = ZevMesh::Create(scene, "smiling");
    mesh->InitControlPoints(8);
    // All points lie on the x axis, so any y or z on the shape comes straight from the record.
    for (int i = 0; i < 8; ++i)
        mesh->SetControlPointAt(ZevVector4(i, 0.0, 0.0, 0.0), i);
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(ZevLayerElement::ByControlPoint);
    normals->SetReferenceMode(ZevLayerElement::Direct);
    for (int i = 0; i < 8; ++i)
        normals->GetDirectArray().Add(ZevVector4(0.0, 0.0, 1.0, 0.0));
    mesh->CreateLayer();
    mesh->GetLayer(0)->SetNormals(normals);
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("Smile");
        file.FieldWriteBlockBegin();
        // The three lists run in parallel: entry k of Indexes owns the k-th triple of Vertices and
        // of Normals. Point 3 gets (0, 0, 1), point 5 gets (0, 2, 0), and the nines belong to
        // index 9, so they would stand out if they reached any point.
        Ints(file, "Indexes", {3, 5, 9});
        Doubles(file, "Vertices", {0.0, 0.0, 1.0, 0.0, 2.0, 0.0, 9.0, 9.0, 9.0});
        Doubles(file, "Normals", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 9.0, 9.0, 9.0});
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ASSERT_TRUE(reader->ReadShapes(mesh));
    auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    EXPECT_STREQ(blendShape->GetName(), "");
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 1);
    EXPECT_STREQ(blendShape->GetBlendShapeChannel(0)->GetName(), "Smile");
    ZevShape* shape = blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(shape, nullptr);
    // Points 3 and 5 moved; index 9 is past the eight points.
    ASSERT_EQ(shape->GetControlPointsCount(), 8);
    // Checks unlisted points as well, since the shape has to hold all eight and not only the moved
    // ones.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(shape->GetControlPointAt(i)[1], i == 5 ? 2.0 : 0.0) << i;
        EXPECT_EQ(shape->GetControlPointAt(i)[2], i == 3 ? 1.0 : 0.0) << i;
    }
    ZevLayerElementNormal* shapeNormals = shape->GetLayer(0)->GetNormals();
    ASSERT_NE(shapeNormals, nullptr);
    EXPECT_EQ(shapeNormals->GetMappingMode(), ZevLayerElement::ByControlPoint);
    auto& direct = shapeNormals->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const ZevVector4 normal = direct.GetAt(i);
        // The normals in the record are offsets added to the mesh's own and the sum is not
        // normalized. Point 3 has (0, 0, 1) + (1, 0, 0) = (1, 0, 1) and point 5 has (0, 1, 1), so
        // z is 1 everywhere.
        EXPECT_EQ(normal[0], i == 3 ? 1.0 : 0.0) << i;
        EXPECT_EQ(normal[1], i == 5 ? 1.0 : 0.0) << i;
        EXPECT_EQ(normal[2], 1.0) << i;
    }
}

TEST_F(Zev6ReaderShadingTest, ShapeNormalsByPolygonVertexMoveAtEachPointsFirstVertex)
{
    // Polygon vertices 0 1 3 | 0 3 2: point 3 first at position 2, point 2
    // at position 5.
    ZevMesh* mesh = NewMesh("turned");
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    normals->SetReferenceMode(ZevLayerElement::Direct);
    // Two triangles have six polygon vertices, and this mapping needs one normal for each of them
    // rather than one per point.
    for (int i = 0; i < 6; ++i)
        normals->GetDirectArray().Add(ZevVector4(0.0, 0.0, 1.0, 0.0));
    mesh->CreateLayer();
    mesh->GetLayer(0)->SetNormals(normals);
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("Turn");
        file.FieldWriteBlockBegin();
        Ints(file, "Indexes", {3, 2});
        // The point offsets are all zero, so in this shape only the normals change.
        Doubles(file, "Vertices", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
        Doubles(file, "Normals", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0});
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ASSERT_TRUE(reader->ReadShapes(mesh));
    auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    ZevShape* shape = blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    ZevLayerElementNormal* shapeNormals = shape->GetLayer(0)->GetNormals();
    ASSERT_NE(shapeNormals, nullptr);
    EXPECT_EQ(shapeNormals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    auto& direct = shapeNormals->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // Point 3 also occurs at position 4, in the second triangle, but the offset is added at
        // position 2 alone. Position 4 keeps the mesh's normal.
        EXPECT_EQ(direct.GetAt(i)[0], i == 2 ? 1.0 : 0.0) << i;
        EXPECT_EQ(direct.GetAt(i)[1], i == 5 ? 1.0 : 0.0) << i;
    }
}

TEST_F(Zev6ReaderShadingTest, ShapesAreLeftUnreadWithTheShapeOptionOff)
{
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Shape", false);
    // The record does hold a shape, so finding no blend shape below is due to the option.
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("Face.Smile");
        file.FieldWriteEnd();
    });
    ZevMesh* mesh = NewMesh("plain");
    // Skipping by option counts as success, so the caller goes on with the rest of the record.
    EXPECT_TRUE(reader->ReadShapes(mesh));
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eBlendShape), 0);
}

TEST_F(Zev6ReaderShadingTest, VideosAndGenericNodesComeBack)
{
    const fs::path movie = scratch / "source" / "clip.avi";
    Zev6WriteText(movie, "frames");
    ZevVideo* clip = ZevVideo::Create(scene, "clip");
    clip->SetFileName(movie.string().c_str());
    ZevGenericNode* generic = ZevGenericNode::Create(scene, "helper");
    scene->AddGenericNode(generic);
    UserProperty(generic, ZevBuiltInDataType::Number, "reach").Set(1.5);
    Zev7SetOptionBool(settings, "Export|AdvOptGrp|Zev|EMBEDDED", true);
    ASSERT_EQ(WriteFile(scene, "media.zev", "ZEV201000", 1), "");
    // Removing the movie leaves the copy embedded in media.zev as the only source of its bytes.
    fs::remove(movie);

    ZevScene* back = nullptr;
    ASSERT_TRUE(ReadInto("media.zev", back)) << readStatus.GetErrorText();
    // The embedded clip is written into the media folder and the video
    // points there.
    auto* readClip = ZevVideo::Cast(Zev6DocumentMember(back, "clip"));
    ASSERT_NE(readClip, nullptr);
    const fs::path extracted(readClip->GetFileName().Buffer());
    EXPECT_EQ(extracted.parent_path(), scratch / "media.fbm");
    EXPECT_EQ(test_support::ReadFileBytes(extracted), "frames");
    ASSERT_EQ(back->GetGenericNodeCount(), 1);
    EXPECT_STREQ(back->GetGenericNode(0)->GetName(), "helper");
    const ZevProperty reach = back->GetGenericNode(0)->FindProperty("reach");
    ASSERT_TRUE(reach.IsValid());
    EXPECT_EQ(reach.Get<double>(), 1.5);
    back->Destroy();

    // Without extraction the clip keeps the name it was written with.
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", false);
    // The first read filled this folder. It is removed so that the exists check below speaks only
    // of the second read.
    fs::remove_all(scratch / "media.fbm");
    ASSERT_TRUE(ReadInto("media.zev", back)) << readStatus.GetErrorText();
    readClip = ZevVideo::Cast(Zev6DocumentMember(back, "clip"));
    ASSERT_NE(readClip, nullptr);
    // The name comes back unchanged even though the movie was deleted above.
    EXPECT_EQ(fs::path(readClip->GetFileName().Buffer()), movie);
    EXPECT_FALSE(fs::exists(scratch / "media.fbm" / "clip.avi"));
    back->Destroy();
}

TEST_F(Zev6ReaderShadingTest, BindingEntriesWithoutTheirFourTextsAreSkipped)
{
    Crafted([](ZevStreamFieldFile& file) {
        // The texts carry the count and their position, so the complete fields hold "text40" to
        // "text43". The fields with three and no texts leave no gap: the last field becomes entry
        // 1.
        for (int texts : {4, 3, 0, 4}) {
            file.FieldWriteBegin("Entry");
            for (int i = 0; i < texts; ++i)
                file.FieldWriteString(("text" + std::to_string(texts) + std::to_string(i)).c_str());
            file.FieldWriteEnd();
        }
    });
    ZevBindingTable* table = ZevBindingTable::Create(scene, "table");
    EXPECT_TRUE(reader->ReadBindingTable(table));
    ASSERT_EQ(table->GetEntryCount(), 2u);
    EXPECT_STREQ(table->GetEntry(1).GetSource(), "text40");
    EXPECT_STREQ(table->GetEntry(1).GetEntryType(false), "text43");
}

// Documents that are no scene keep their thumbnails as records of their own.
TEST_F(Zev6ReaderShadingTest, ThumbnailRecordsOfADocumentComeBack)
{
    // The library is made on the manager and stands outside the fixture's scene, so the test
    // destroys it itself at the end.
    ZevDocument* library = ZevDocument::Create(manager, "library");
    ZevThumbnail* thumbnail = ZevThumbnail::Create(library, "preview");
    thumbnail->SetImageSize(ZevThumbnail::e64x64);
    // The byte pattern wraps at 256, as in 29 * 9 = 261, which is stored as 5. Neighbouring bytes
    // always differ, so data shifted by one would not match.
    for (int64_t i = 0; i < thumbnail->GetImageByteCount(); ++i)
        thumbnail->GetImageData()[i] = static_cast<uint8_t>(i * 9);
    for (int form : {1, 0}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(WriteFile(library, "library.zev", "ZEV201000", form), "");
        // ReadInto always makes a scene, so the steps are repeated here with a plain document as
        // the target.
        ZevDocument* back = ZevDocument::Create(manager, "back");
        Zev6FileReader fileReader(*manager, nullptr, 0, readStatus);
        fileReader.SetIOSettings(settings);
        ASSERT_TRUE(fileReader.FileOpen(Path("library.zev").c_str()));
        EXPECT_TRUE(fileReader.Read(back)) << readStatus.GetErrorText();
        fileReader.FileClose();
        auto* readThumbnail = ZevThumbnail::Cast(Zev6DocumentMember(back, "preview"));
        ASSERT_NE(readThumbnail, nullptr);
        ASSERT_EQ(readThumbnail->GetImageSize(), ZevThumbnail::e64x64);
        // This must hold before the memcmp below, which would otherwise read past the end of a
        // shorter image.
        ASSERT_EQ(readThumbnail->GetImageByteCount(), thumbnail->GetImageByteCount());
        EXPECT_EQ(std::memcmp(readThumbnail->GetImageData(), thumbnail->GetImageData(),
                              static_cast<size_t>(thumbnail->GetImageByteCount())),
                  0);
        // 15 * 9 is 135, still below the wrap at 256, so the product can be compared without a
        // cast.
        EXPECT_EQ(readThumbnail->GetImageData()[15], 15 * 9);
        back->Destroy();
    }
    library->Destroy();
}
