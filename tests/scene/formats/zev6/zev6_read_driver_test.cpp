// Whole ZEV 6 reads: files of the ZEV 6 writer read back (nodes, property
// blocks, connections), hand-made References, Definitions and Connections
// sections, and bad input refused with a clear status.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Checks the ZEV 6 reader from two sides: scenes written and read back whole, and field files
// built by hand so that a section holds exactly the odd input a test needs. ReadInto goes through
// the full read and hands back the new scene, while tests of one section reopen the file with
// OpenWritten, attach it to a reader and call that section's method directly. MakeFile has to run
// before either, since it writes and closes the file. Its fatal assertions leave MakeFile alone,
// so a test body goes on after a failed write.
class Zev6ReadDriverTest : public Zev6Test {
protected:
    // Reads the file into a new scene; the reader's result.
    bool ReadInto(const std::string& name, ZevScene*& target) { return ReadFileInto(Path(name), target); }

    // A hand-made file: main section with the writer's fields.
    template <typename Fill>
    void MakeFile(const std::string& name, Fill fill)
    {
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, name, false));
        // The fill writes at the top level of the main section, so it must end each field and
        // block it begins before CloseSection ends the section around them.
        fill(file);
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }
};

// One node under the root and one under that node are enough to tell a kept hierarchy from a
// flattened one: inner must come back under cube, not under the root.
TEST_F(Zev6ReadDriverTest, WrittenNodesComeBackWithPropertiesAndParents)
{
    ZevNode* cube = SceneNode("cube");
    ZevNode* inner = SceneNode("inner", cube);
    UserProperty(inner, ZevBuiltInDataType::Number, "Weight").Set(2.5);
    // The same scene and file name serve each form, so a pass overwrites the file of the one
    // before. The form is streamed into the messages to tell which pass failed.
    for (int form : {0, 1, 2}) {
        ASSERT_EQ(WriteFile(scene, "nodes.zev", "ZEV201000", form), "") << form;
        ZevScene* read = nullptr;
        ASSERT_TRUE(ReadInto("nodes.zev", read)) << form << " " << readStatus.GetErrorText();
        EXPECT_STREQ(read->GetName(), "scene") << form;
        auto* readCube = ZevCast<ZevNode>(Zev6DocumentMember(read, "cube"));
        auto* readInner = ZevCast<ZevNode>(Zev6DocumentMember(read, "inner"));
        // Both nodes are asserted rather than expected, because the checks below go through the
        // pointers.
        ASSERT_NE(readCube, nullptr) << form;
        ASSERT_NE(readInner, nullptr) << form;
        EXPECT_EQ(readCube->GetParent(), read->GetRootNode()) << form;
        EXPECT_EQ(readInner->GetParent(), readCube) << form;
        const ZevProperty weight = readInner->FindProperty("Weight");
        ASSERT_TRUE(weight.IsValid()) << form;
        EXPECT_DOUBLE_EQ(weight.Get<double>(), 2.5) << form;
        read->Destroy();
    }
}

TEST_F(Zev6ReadDriverTest, ModelsComeBackWithTheirMeshesAndCameras)
{
    ZevNode* quadNode = SceneNode("quad");
    ZevMesh* quad = ZevMesh::Create(scene, "quadMesh");
    quad->InitControlPoints(4);
    // The points are the corners of a unit square, with bit 0 of i as x and bit 1 as y: i = 2
    // gives (0, 1) and i = 3 gives (1, 1). The z values 0, 0.5, 1 and 1.5 differ for each point,
    // so points read back in another order would show.
    for (int i = 0; i < 4; ++i)
        quad->SetControlPointAt(ZevVector4(i & 1, i >> 1, 0.5 * i, 0.0), i);
    quad->BeginPolygon();
    // The points lie row by row, so 0, 1, 3, 2 walks round the square where 0, 1, 2, 3 would cross
    // itself. The uneven order also shows whether the reader keeps the stored indices instead of
    // counting up.
    for (int corner : {0, 1, 3, 2})
        quad->AddPolygon(corner);
    quad->EndPolygon();
    quadNode->SetNodeAttribute(quad);
    ZevNode* eye = SceneNode("eye");
    ZevCamera* camera = ZevCamera::Create(scene, "eyeCamera");
    camera->FocalLength.Set(50.0);
    eye->SetNodeAttribute(camera);
    for (int form : {0, 1}) {
        ASSERT_EQ(WriteFile(scene, "models.zev", "ZEV201000", form), "") << form;
        ZevScene* read = nullptr;
        ASSERT_TRUE(ReadInto("models.zev", read)) << form << " " << readStatus.GetErrorText();
        auto* readQuad = ZevCast<ZevNode>(Zev6DocumentMember(read, "quad"));
        ASSERT_NE(readQuad, nullptr) << form;
        ZevMesh* mesh = ZevCast<ZevMesh>(readQuad->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr) << form;
        ASSERT_EQ(mesh->GetControlPointsCount(), 4) << form;
        EXPECT_EQ(mesh->GetPolygonCount(), 1) << form;
        EXPECT_EQ(mesh->GetPolygonSize(0), 4) << form;
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(mesh->GetControlPointAt(i)[2], 0.5 * i) << form << " " << i;
            EXPECT_EQ(mesh->GetPolygonVertex(0, i), std::vector<int>({0, 1, 3, 2})[i]) << form;
        }
        auto* readEye = ZevCast<ZevNode>(Zev6DocumentMember(read, "eye"));
        ASSERT_NE(readEye, nullptr) << form;
        ZevCamera* readCamera = ZevCast<ZevCamera>(readEye->GetNodeAttribute());
        ASSERT_NE(readCamera, nullptr) << form;
        EXPECT_DOUBLE_EQ(readCamera->FocalLength.Get(), 50.0) << form;
        read->Destroy();
    }
}

// One reader takes the bad calls in turn. No file is open at the first call either, yet the null
// document is what gets reported, so the document is checked before the file.
TEST_F(Zev6ReadDriverTest, BadCallsAndFilesGiveClearErrors)
{
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(readStatus.GetErrorText(), "Invalid document handle");
    // The status is shared by the calls, so it is cleared to make sure that the next text comes
    // from the next call.
    readStatus.Clear();
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(readStatus.GetErrorText(), "File not opened");
    readStatus.Clear();
    // With nothing open, closing and reading the options report failure instead of passing as
    // calls with nothing to do.
    EXPECT_FALSE(reader.FileClose());
    EXPECT_FALSE(reader.GetReadOptions(true));

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(Path("junk.zev"), std::ios::binary) << "not a scene file at all";
    readStatus.Clear();
    EXPECT_FALSE(reader.FileOpen(Path("junk.zev").c_str()));
    EXPECT_FALSE(reader.IsFileOpen());
}

TEST_F(Zev6ReadDriverTest, TruncatedFilesNeverCrash)
{
    SceneNode("cube");
    ASSERT_EQ(WriteFile(scene, "whole.zev"), "");
    std::ifstream in(Path("whole.zev"), std::ios::binary);
    // The extra parentheses round the first iterator keep this line from being parsed as a
    // function declaration. The streams are binary so that the byte count matches the file on each
    // platform.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cuts fall at a quarter, at half and seven bytes before the end: a file of 1000 bytes is
    // tried at 250, 500 and 993. The last keeps nearly all of the content and loses just the tail.
    for (size_t length : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 7}) {
        std::ofstream(Path("cut.zev"), std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                                 static_cast<std::streamsize>(length));
        ZevScene* read = nullptr;
        // The result is not checked: a cut file may be refused or read in part, and either will do
        // as long as the call returns.
        ReadInto("cut.zev", read);
        read->Destroy();
    }
}

TEST_F(Zev6ReadDriverTest, AWrongPasswordLeavesTheSceneAsItWas)
{
    // Writing and reading take their passwords from separate settings. These two lock the file
    // when it is written; the reader looks at the import one set further down.
    settings->SetStringProp("Export|AdvOptGrp|Zev|Password", "secret");
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Password_Enable", true);
    SceneNode("cube");
    ASSERT_EQ(WriteFile(scene, "locked.zev"), "");

    ZevScene* target = ZevScene::Create(manager, "target");
    // This node marks the old content. It must survive the refused read and be gone after the good
    // one, which shows that the scene is cleared only once the password has been accepted.
    ZevNode* kept = ZevNode::Create(target, "kept");
    target->GetRootNode()->AddChild(kept);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", "wrong");
    // Opening succeeds even with the wrong password; it is Read that checks it and sets
    // kInvalidPassword.
    ASSERT_TRUE(reader.FileOpen(Path("locked.zev").c_str()));
    EXPECT_FALSE(reader.Read(target));
    EXPECT_EQ(readStatus.GetCode(), ZevStatus::kInvalidPassword);
    EXPECT_EQ(Zev6DocumentMember(target, "kept"), kept);

    // The reader is neither reopened nor given its settings again, so the second Read works on the
    // file still open and picks up the changed password from the settings it already holds.
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", "secret");
    readStatus.Clear();
    EXPECT_TRUE(reader.Read(target)) << readStatus.GetErrorText();
    EXPECT_EQ(Zev6DocumentMember(target, "kept"), nullptr);
    EXPECT_NE(Zev6DocumentMember(target, "cube"), nullptr);
}

TEST_F(Zev6ReadDriverTest, ReferencesKeepPathsAndTheExactExternalSpelling)
{
    MakeFile("refs.zev", [](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("References");
        file.FieldWriteBlockBegin();
        // The two kind words differ only in the case of the first letter. The comparison is exact,
        // so the second entry is kept in the list but not marked external.
        for (const char* kind : {"External", "external"}) {
            file.FieldWriteBegin("Reference");
            file.FieldWriteString(kind[0] == 'E' ? "upper" : "lower");
            file.FieldWriteString(kind);
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Object", "Model::Cube");
            // A Document field with a block holds the next one inside it, and the innermost is a
            // plain named string. The reader joins the names from the outside in, so Outer around
            // Inner gives "Outer::Inner", and the outermost name is also kept by itself as the
            // root document name.
            file.FieldWriteBegin("Document");
            file.FieldWriteString("Outer");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Document", "Inner");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    auto file = OpenWritten("refs.zev");
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    // Attaching the field file takes the place of FileOpen, so one section can be read by itself.
    // The reader gets a bare pointer, so the file must outlive it; being declared first, it is
    // destroyed last.
    reader.AttachFieldFile(file.get());
    Zev6ReferenceList references;
    ASSERT_TRUE(reader.ReadReferences(scene, references));
    ASSERT_EQ(references.GetCount(), 2);
    EXPECT_TRUE(references.GetEntry(0).external);
    EXPECT_FALSE(references.GetEntry(1).external);
    EXPECT_STREQ(references.GetEntry(0).documentPath.Buffer(), "Outer::Inner");
    EXPECT_STREQ(references.GetEntry(0).rootDocumentName.Buffer(), "Outer");
    EXPECT_STREQ(references.GetEntry(0).objectName.Buffer(), "Model::Cube");
}

TEST_F(Zev6ReadDriverTest, CharacterThenConstraintGivesOneKind)
{
    MakeFile("defs.zev", [](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 100);
        // Character is listed as Constraint, and a name already listed is not added again. So
        // Character puts Constraint in slot 0, Model takes slot 1 and the last field adds nothing:
        // two names from three fields, in the order they were first met.
        for (const char* type : {"Character", "Model", "Constraint"}) {
            file.FieldWriteBegin("ObjectType");
            file.FieldWriteString(type);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    auto file = OpenWritten("defs.zev");
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.AttachFieldFile(file.get());
    Zev7TypeNameList types;
    ASSERT_TRUE(reader.ReadDefinitions(scene, types));
    ASSERT_EQ(types.names.size(), 2u);
    EXPECT_EQ(types.names[0], "Constraint");
    EXPECT_EQ(types.names[1], "Model");
}

TEST_F(Zev6ReadDriverTest, ConnectionsOfEveryKindAreMadeOnceAndUnknownsSkipped)
{
    MakeFile("links.zev", [](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        // The kind has to be declared for the records below to be read; a record of an undeclared
        // kind makes no object.
        file.FieldWriteBegin("ObjectType");
        file.FieldWriteString("Model");
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBegin("Objects");
        file.FieldWriteBlockBegin();
        // Two records share one full name. Both become objects, but a connection that gives this
        // name can reach just one of them.
        for (const char* name : {"Model::a", "Model::b", "Model::a"}) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString(name);
            file.FieldWriteString("Null");
            file.FieldWriteBlockBegin();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBegin("Connections");
        file.FieldWriteBlockBegin();
        // Each row becomes one Connect field: the link type, then source and destination, with a
        // property name after each object for PP. The source of an OO row becomes the child, so
        // the first row puts b under a, and "Model::Scene" stands for the root node. The other
        // rows hold a repeat, two unknown types, a missing object and a missing property, none of
        // which may fail the read.
        const std::vector<std::vector<const char*>> links = {
            {"OO", "Model::b", "Model::a"},
            {"OO", "Model::b", "Model::a"},
            {"OOX", "Model::a", "Model::b"},
            {"ZZ", "Model::a", "Model::b"},
            {"OO", "Model::a", "Model::Scene"},
            {"OO", "Model::missing", "Model::Scene"},
            {"PP", "Model::a", "Lcl Translation", "Model::b", "Lcl Rotation"},
            {"PP", "Model::a", "No Such", "Model::b", "Lcl Scaling"},
        };
        for (const auto& link : links) {
            file.FieldWriteBegin("Connect");
            for (const char* value : link)
                file.FieldWriteString(value);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("links.zev", read)) << readStatus.GetErrorText();
    auto* a = ZevCast<ZevNode>(Zev6DocumentMember(read, "a"));
    auto* b = ZevCast<ZevNode>(Zev6DocumentMember(read, "b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetParent(), read->GetRootNode());
    EXPECT_EQ(b->GetParent(), a);
    // The repeated OO row must not add b a second time.
    EXPECT_EQ(a->GetChildCount(), 1);
    // Had OOX or ZZ been taken for an object link, a would be a child of b here.
    EXPECT_EQ(b->GetChildCount(), 0);
    const ZevProperty rotation = b->FindProperty("Lcl Rotation");
    EXPECT_EQ(rotation.GetSrcPropertyCount(), 1);
    // The destination property of this row exists but its source does not, so no link may be left
    // on it.
    EXPECT_EQ(b->FindProperty("Lcl Scaling").GetSrcPropertyCount(), 0);
    // The second "Model::a" is made and owned; the first keeps the name.
    int named = 0;
    const ZevProperty& members = read->GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(); ++i)
        named += std::strcmp(members.GetSrcObject(i)->GetName(), "a") == 0 ? 1 : 0;
    EXPECT_EQ(named, 2);
}

TEST_F(Zev6ReadDriverTest, SceneInformationOfUserDataOnlyWithAPlainThumbnail)
{
    MakeFile("info.zev", [](ZevStreamFieldFile& file) {
        // The two sections are alike except for Type, so Type alone decides which is accepted. It
        // is matched here in lower case.
        for (const char* type : {"userdata", "Other"}) {
            file.FieldWriteBegin("SceneInfo");
            file.FieldWriteString("SceneInfo::GlobalInfo");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", type);
            file.FieldWriteBegin("Thumbnail");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Format", 0);
            file.FieldWriteNamedInt("Size", 64);
            file.FieldWriteNamedInt("ImageEncoding", 0);
            file.FieldWriteBegin("ImageData");
            // Three values stand where a 64 by 64 image of three bytes a pixel needs 12288, and
            // 300 does not fit in a byte: its low byte is 44.
            for (int value : {7, 300, 9})
                file.FieldWriteInt(value);
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("MetaData");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Title", "Bridge");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    });
    auto file = OpenWritten("info.zev");
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.AttachFieldFile(file.get());
    ZevDocumentInfo* info = reader.ReadSceneInfoSection();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mTitle.Buffer(), "Bridge");
    ZevThumbnail* thumbnail = info->GetSceneThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetImageByteCount(), 64 * 64 * 3);
    // A short list fills what it holds, each value as its low byte.
    EXPECT_EQ(thumbnail->GetImageData()[0], 7);
    EXPECT_EQ(thumbnail->GetImageData()[1], 300 & 0xff);
    EXPECT_EQ(thumbnail->GetImageData()[2], 9);
    info->Destroy();
    // The second call goes on to the next SceneInfo field, whose Type is Other, and so gives null.
    EXPECT_EQ(reader.ReadSceneInfoSection(), nullptr);
}

TEST_F(Zev6ReadDriverTest, UnknownKindsBecomeGenericObjectsAndSkinsReachTheirDeformers)
{
    MakeFile("kinds.zev", [](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Definitions");
        file.FieldWriteBlockBegin();
        // The loop stops before it writes the third name, so Definitions declares Widget and
        // Deformer while Objects below also holds a record of the kind left out.
        for (const char* type : {"Widget", "Deformer", "Undeclared"}) {
            if (std::strcmp(type, "Undeclared") == 0)
                break;
            file.FieldWriteBegin("ObjectType");
            file.FieldWriteString(type);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.FieldWriteBegin("Objects");
        file.FieldWriteBlockBegin();
        const std::vector<std::vector<const char*>> records = {
            {"Widget", "Widget::gadget", "Gizmo"},
            {"Deformer", "Deformer::skin", "Skin"},
            {"Undeclared", "Undeclared::ghost", ""},
        };
        for (const auto& record : records) {
            file.FieldWriteBegin(record[0]);
            file.FieldWriteString(record[1]);
            file.FieldWriteString(record[2]);
            file.FieldWriteBlockBegin();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadInto("kinds.zev", read)) << readStatus.GetErrorText();
    ZevObject* gadget = Zev6DocumentMember(read, "gadget");
    ASSERT_NE(gadget, nullptr);
    // A kind with no class of its own gets one named after type and subtype, joined by an
    // underscore: Widget and Gizmo give Widget_Gizmo.
    EXPECT_STREQ(gadget->GetRuntimeClassId().GetName(), "Widget_Gizmo");
    EXPECT_NE(ZevCast<ZevSkin>(Zev6DocumentMember(read, "skin")), nullptr);
    // The undeclared record is passed over without failing the read, which returned true above.
    EXPECT_EQ(Zev6DocumentMember(read, "ghost"), nullptr);
}
