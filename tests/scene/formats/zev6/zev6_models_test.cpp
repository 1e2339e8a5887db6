// Model records of written ZEV 6 files: which nodes get records, which
// attributes travel inside them and which get Geometry or NodeAttribute
// records of their own, and the fields that differ from ZEV 7.

#include "tests/scene/formats/zev6/zev6_record_reading.h"

#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_null.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Zev6ModelsTest = Zev6ObjectsTest;

} // namespace

// Each test builds a small scene, writes it as a ZEV 6 file and reads the records back to see
// where a node's attribute ended up: inside the Model record, in a record of its own, or nowhere.
// WriteAndOpen leaves the opened file in the fixture's read member. From there a test enters a
// record by type and full name, checks fields and leaves it again before it enters the next one,
// so enter and leave calls must stay paired. Loops over form write the same scene twice and drop
// the open file between passes.
TEST_F(Zev6ModelsTest, OnlySavableNodesGetModelRecordsAndTheRootNone)
{
    SceneNode("kept");
    ZevNode* hidden = SceneNode("hidden");
    // The cleared flag is the only difference between the two nodes, so it alone decides which one
    // is missing below.
    hidden->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    WriteAndOpen("savable.zev");
    // Comparing the whole list settles three things at once: the hidden node is absent, the root
    // node has no record, and the kept node is written exactly once.
    EXPECT_EQ(Zev6RecordNames(*read, "Model"), std::vector<std::string>{"Model::kept"});
}

TEST_F(Zev6ModelsTest, ModelRecordsHoldTheOlderFieldsAndAnEmbeddedNull)
{
    ZevNode* node = SceneNode("holder");
    node->SetNodeAttribute(ZevNull::Create(scene, "holderAttr"));
    // The same values are expected in both forms, so the failure text carries the form number.
    for (int form : {0, 1}) {
        WriteAndOpen("null.zev", form);
        ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::holder")) << form;
        EXPECT_EQ(Zev6FieldInt(*read, "Version"), 232);
        EXPECT_EQ(Zev6FieldInt(*read, "MultiLayer"), 0);
        EXPECT_EQ(Zev6FieldInt(*read, "MultiTake"), 0);
        EXPECT_EQ(Zev6FieldStrings(*read, "Culling"), std::vector<std::string>{"CullingOff"});
        EXPECT_EQ(Zev6FieldStrings(*read, "TypeFlags"), std::vector<std::string>{"Null"});
        // The attribute's name travels in the model record with its own class prefix. Together
        // with the missing NodeAttributeRefTo field below, this shows an embedded attribute and
        // not a pointer to another record.
        EXPECT_EQ(Zev6FieldStrings(*read, "NodeAttributeName"),
                  std::vector<std::string>{"NodeAttribute::holderAttr"});
        EXPECT_FALSE(Zev6HasField(*read, "NodeAttributeRefTo"));
        Zev6LeaveField(*read);
        // Lets go of the file before the next pass writes to the same name.
        read.reset();
    }
}

TEST_F(Zev6ModelsTest, MeshesTravelInsideTheModelAndCurvesInGeometryRecords)
{
    SceneNode("meshNode")->SetNodeAttribute(TriangleMesh("tri"));
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
    // An open NURBS curve needs at least as many control points as its order, so order 2 with two
    // points is the smallest one that works, a straight segment.
    curve->SetOrder(2);
    curve->InitControlPoints(2, ZevNurbsCurve::eOpen);
    SceneNode("curveNode")->SetNodeAttribute(curve);
    WriteAndOpen("curve.zev");

    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::meshNode"));
    // Nine values are three control points with x, y and z each.
    EXPECT_EQ(Zev6FieldDoubles(*read, "Vertices").size(), 9u);
    EXPECT_EQ(Zev6FieldStrings(*read, "NodeAttributeName"), std::vector<std::string>{"Geometry::tri"});
    Zev6LeaveField(*read);

    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::curveNode"));
    // The curve's node keeps a model record, but neither the attribute's name nor its points are
    // in it. Both are looked for in the Geometry record below.
    EXPECT_FALSE(Zev6HasField(*read, "NodeAttributeName"));
    EXPECT_FALSE(Zev6HasField(*read, "Points"));
    Zev6LeaveField(*read);

    // The exact list also proves that the embedded mesh got no Geometry record of its own.
    EXPECT_EQ(Zev6RecordNames(*read, "Geometry"), std::vector<std::string>{"Geometry::curve"});
    ASSERT_TRUE(Zev6EnterRecord(*read, "Geometry", "Geometry::curve"));
    EXPECT_TRUE(Zev6HasField(*read, "Points"));
    EXPECT_EQ(Zev6FieldStrings(*read, "NodeAttributeName"), std::vector<std::string>{"Geometry::curve"});
    Zev6LeaveField(*read);
}

TEST_F(Zev6ModelsTest, AttributesWithoutANodeGetRecordsOfTheirOwn)
{
    // Created in the scene but never set on a node, which is what earns it a record of its own.
    ZevCamera::Create(scene, "loose");
    SceneNode("lamp")->SetNodeAttribute(ZevLight::Create(scene, "lampAttr"));
    WriteAndOpen("loose.zev");
    // The light is missing from this list because it hangs on a node. Its name and version are
    // checked inside that node's model record instead.
    EXPECT_EQ(Zev6RecordNames(*read, "NodeAttribute"), std::vector<std::string>{"NodeAttribute::loose"});
    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::lamp"));
    EXPECT_EQ(Zev6FieldStrings(*read, "TypeFlags"), std::vector<std::string>{"Light"});
    EXPECT_EQ(Zev6FieldInt(*read, "GeometryVersion"), 124);
    EXPECT_EQ(Zev6FieldStrings(*read, "NodeAttributeName"), std::vector<std::string>{"NodeAttribute::lampAttr"});
    Zev6LeaveField(*read);
}

TEST_F(Zev6ModelsTest, WithoutModelsGeometryTurnsNullAndPlainKindsKeepTheirContent)
{
    SceneNode("meshNode")->SetNodeAttribute(TriangleMesh("tri"));
    SceneNode("lamp")->SetNodeAttribute(ZevLight::Create(scene, "lampAttr"));
    ZevCamera::Create(scene, "loose");
    // Set after the scene is built and before the write, so the objects are all there and only the
    // export option changes the result.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Model", false);
    WriteAndOpen("nomodels.zev");
    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::meshNode"));
    // The mesh node does not vanish from the file. Its record stays, typed as a null, with no
    // vertices and no attribute name.
    EXPECT_EQ(Zev6FieldStrings(*read, "TypeFlags"), std::vector<std::string>{"Null"});
    EXPECT_FALSE(Zev6HasField(*read, "Vertices"));
    EXPECT_FALSE(Zev6HasField(*read, "NodeAttributeName"));
    Zev6LeaveField(*read);
    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::lamp"));
    // A light is not geometry, so its type and its embedded name survive the same setting.
    EXPECT_EQ(Zev6FieldStrings(*read, "TypeFlags"), std::vector<std::string>{"Light"});
    EXPECT_TRUE(Zev6HasField(*read, "NodeAttributeName"));
    Zev6LeaveField(*read);
    // Attribute records of their own are a models matter too.
    EXPECT_TRUE(Zev6RecordNames(*read, "NodeAttribute").empty());
}

TEST_F(Zev6ModelsTest, StereoPrecomputedFilesAreEmbeddedInBinaryFilesOnly)
{
    const std::string precomp = Path("stereo.precomp");
    // The unnamed stream is closed at the end of this statement, so the text is on disk before any
    // write looks for it.
    std::ofstream(precomp) << "precomputed";
    ZevCameraStereo* stereo = ZevCameraStereo::Create(scene, "stereoAttr");
    stereo->PrecompFileName.Set(ZevString(precomp.c_str()));
    SceneNode("stereo")->SetNodeAttribute(stereo);
    // On for both passes, so the form alone explains the difference in PrecompFileContent.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    for (int form : {0, 1}) {
        WriteAndOpen("stereo.zev", form);
        ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::stereo")) << form;
        // The record holds two Version fields in either form, so their number does not depend on
        // the embedding.
        EXPECT_EQ(read->FieldGetInstanceCount("Version"), 2) << form;
        EXPECT_EQ(Zev6HasField(*read, "PrecompFileContent"), form == 1) << form;
        Zev6LeaveField(*read);
        read.reset();
    }
}

TEST_F(Zev6ModelsTest, UnderASubdivisionSurfaceTheMeshGetsAGeometryRecordToo)
{
    ZevNode* node = SceneNode("smooth");
    ZevSubDiv* subdiv = ZevSubDiv::Create(scene, "subdiv");
    subdiv->InitSubdivLevel(1);
    node->SetNodeAttribute(subdiv);
    ZevMesh* mesh = TriangleMesh("cage");
    ASSERT_TRUE(node->AddNodeAttribute(mesh));
    // Guards the setup: the subdivision surface must still be the node's main attribute after the
    // mesh is added. Were the mesh first, the test would run the plain mesh case, where the
    // vertices travel inside the model.
    ASSERT_EQ(node->GetNodeAttribute(), subdiv);
    WriteAndOpen("subdiv.zev");
    ASSERT_TRUE(Zev6EnterRecord(*read, "Model", "Model::smooth"));
    EXPECT_FALSE(Zev6HasField(*read, "NodeAttributeName"));
    EXPECT_FALSE(Zev6HasField(*read, "Vertices"));
    Zev6LeaveField(*read);
    // The names are sorted because the order of the two records is not part of what is tested.
    std::vector<std::string> records = Zev6RecordNames(*read, "Geometry");
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, (std::vector<std::string>{"Geometry::cage", "Geometry::subdiv"}));
    ASSERT_TRUE(Zev6EnterRecord(*read, "Geometry", "Geometry::cage"));
    // The mesh keeps its full content in the separate record: three points of three coordinates,
    // and its own name.
    EXPECT_EQ(Zev6FieldDoubles(*read, "Vertices").size(), 9u);
    EXPECT_EQ(Zev6FieldStrings(*read, "NodeAttributeName"), std::vector<std::string>{"Geometry::cage"});
    Zev6LeaveField(*read);
}
