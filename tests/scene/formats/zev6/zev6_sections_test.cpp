// The document sections of written ZEV 6 files: description, references,
// connections with the root named "Model::Scene", and the sub-document
// members written under qualified names and given back afterwards.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_node.h"

#include <string>
#include <vector>

namespace {

using Zev6Connection = std::vector<std::string>;

// Copies the records in file order, one string per remaining value, so a record may have any
// length. A file without "Connections" gives the same empty list as an empty block. The block is
// left again before returning, so a caller can go on to enter other sections.
std::vector<Zev6Connection> Zev6ReadConnections(ZevStreamFieldFile& file)
{
    std::vector<Zev6Connection> connections;
    if (!Zev6EnterField(file, "Connections"))
        return connections;
    const int count = file.FieldGetInstanceCount("Connect");
    // The count is taken before the loop and bounds it; a record that cannot be begun ends the
    // loop early with what was read so far.
    for (int i = 0; i < count && file.FieldReadBegin("Connect"); ++i) {
        Zev6Connection values;
        while (file.FieldReadGetRemainingCount() > 0)
            values.emplace_back(file.FieldReadString());
        connections.push_back(values);
        file.FieldReadEnd();
    }
    Zev6LeaveField(file);
    return connections;
}

// Compares whole records: the number of values must match as well as their text, so a connection
// with a fourth value does not match a wanted list of three.
bool Zev6HasConnection(const std::vector<Zev6Connection>& connections, const Zev6Connection& wanted)
{
    for (const Zev6Connection& connection : connections) {
        if (connection == wanted)
            return true;
    }
    return false;
}

} // namespace

using Zev6SectionsTest = Zev6Test;

TEST_F(Zev6SectionsTest, TheRootIsNamedSceneInConnectionsOnly)
{
    scene->GetRootNode()->SetName("Top");
    ZevNode* cube = SceneNode("cube");
    SceneNode("inner", cube);
    // Both forms go to the same file name. The field file is local to the loop body, so it is
    // released before the next pass writes that name again.
    for (int form : {0, 1}) {
        ASSERT_EQ(WriteFile(scene, "root.zev", "ZEV201000", form), "");
        // The "Model::Scene" name must not stay on the root: it has its own name again after the
        // write, and the second pass starts from that same state.
        EXPECT_STREQ(scene->GetRootNode()->GetName(), "Top");
        auto file = OpenWritten("root.zev");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(Zev6EnterField(*file, "Document"));
        EXPECT_STREQ(file->FieldReadNamedString("Name", ""), "scene");
        Zev6LeaveField(*file);
        ASSERT_TRUE(Zev6EnterField(*file, "References"));
        // The block has to be there even though nothing in this scene refers to another document;
        // it is just empty.
        EXPECT_EQ(file->FieldGetCount(), 0);
        Zev6LeaveField(*file);
        const std::vector<Zev6Connection> connections = Zev6ReadConnections(*file);
        // The child comes first and the parent second. The cube, made without a parent argument,
        // hangs under the root and shows its special name, while "inner" names its real parent.
        EXPECT_TRUE(Zev6HasConnection(connections, {"OO", "Model::cube", "Model::Scene"})) << form;
        EXPECT_TRUE(Zev6HasConnection(connections, {"OO", "Model::inner", "Model::cube"})) << form;
    }
}

TEST_F(Zev6SectionsTest, SubDocumentMembersAreWrittenQualifiedAndGivenBack)
{
    ZevDocument* library = ZevDocument::Create(scene, "Lib");
    ZevSurfacePhong* red = ZevSurfacePhong::Create(library, "Red");
    // The material must belong to the library and not to the scene, or no qualified name would be
    // needed below.
    ASSERT_EQ(red->GetDocument(), library);
    ASSERT_EQ(WriteFile(scene, "lib.zev"), "");

    // The write has to undo its changes to both the name and the initial name, and to ownership.
    // Membership is checked from both sides, so a material left behind in the scene would show.
    EXPECT_STREQ(red->GetName(), "Red");
    EXPECT_STREQ(red->GetInitialName(), "Red");
    EXPECT_EQ(red->GetDocument(), library);
    EXPECT_TRUE(library->HasMember(red));
    EXPECT_FALSE(scene->HasMember(red));

    auto file = OpenWritten("lib.zev");
    ASSERT_NE(file, nullptr);
    const std::vector<Zev6Connection> connections = Zev6ReadConnections(*file);
    ASSERT_FALSE(connections.empty());
    // The position is part of the check: the sub-document's member is expected in the final
    // record. The non-empty assertion above is what makes back() valid.
    const Zev6Connection& last = connections.back();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], "OD");
    // The path goes between the class prefix and the object's own name: "Red" in "Lib" becomes
    // "Material::Lib::Red", with the material as the source and the library as the destination.
    EXPECT_EQ(last[1], "Material::Lib::Red");
    EXPECT_EQ(last[2], std::string(library->GetNameWithPrefix().Buffer()));
}

TEST_F(Zev6SectionsTest, DeeperSubDocumentsAreQualifiedByTheirWholePath)
{
    ZevDocument* library = ZevDocument::Create(scene, "Lib");
    ZevDocument* deep = ZevDocument::Create(library, "Deep");
    // Blue sits two levels down, so its name needs both parents, outermost first: Lib, then Deep.
    // The scene itself adds no part to the path.
    ZevSurfacePhong* blue = ZevSurfacePhong::Create(deep, "Blue");
    ASSERT_EQ(WriteFile(scene, "deep.zev"), "");
    EXPECT_STREQ(blue->GetName(), "Blue");
    EXPECT_TRUE(deep->HasMember(blue));
    EXPECT_TRUE(library->HasMember(deep));
    // Deep is both a member of Lib and an owner of Blue, so it takes a qualified name during the
    // write and must lose it again too.
    EXPECT_STREQ(deep->GetName(), "Deep");

    auto file = OpenWritten("deep.zev");
    ASSERT_NE(file, nullptr);
    const std::vector<Zev6Connection> connections = Zev6ReadConnections(*file);
    // Deep appears under the same qualified name as the destination here and as the source in the
    // next record; the two must agree for the chain to hold together.
    EXPECT_TRUE(Zev6HasConnection(connections, {"OD", "Material::Lib::Deep::Blue", "Document::Lib::Deep"}));
    EXPECT_TRUE(Zev6HasConnection(connections, {"OD", "Document::Lib::Deep", "Document::Lib"}));
}

TEST_F(Zev6SectionsTest, AnInstanceOfAnotherDocumentsObjectNamesItsReference)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "Shelf");
    ZevGenericNode* original = ZevGenericNode::Create(library, "original");
    auto* instance = static_cast<ZevGenericNode*>(original->Clone(1, nullptr));
    ASSERT_NE(instance, nullptr);
    // The clone's link to its original is what makes it an instance; without it there would be
    // nothing to name under References.
    ASSERT_EQ(instance->GetPropertyTemplateObject(), original);
    instance->SetName("instance");
    // Only the clone joins the scene. The original stays in the library, so the link crosses from
    // one document to another.
    scene->ConnectMember(instance);
    scene->AddGenericNode(instance);
    ASSERT_EQ(WriteFile(scene, "refs.zev", "ZEV201000", 0), "");

    auto file = OpenWritten("refs.zev");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(Zev6EnterField(*file, "References"));
    ASSERT_TRUE(file->FieldReadBegin("Reference"));
    // Values are read by position: the reference's name, then its kind, and only then the block
    // with the object and its document.
    EXPECT_STREQ(file->FieldReadString(), "Reference_1");
    EXPECT_STREQ(file->FieldReadString(), "External");
    ASSERT_TRUE(file->FieldReadBlockBegin());
    EXPECT_STREQ(file->FieldReadNamedString("Object", ""), original->GetNameWithPrefix().Buffer());
    EXPECT_STREQ(file->FieldReadNamedString("Document", ""), "Shelf");
    file->FieldReadBlockEnd();
    file->FieldReadEnd();
    Zev6LeaveField(*file);
    ASSERT_TRUE(Zev6EnterField(*file, "Objects"));
    ASSERT_TRUE(file->FieldReadBegin("GenericNode"));
    // The first two values are read only to move past them; the third and fourth tie this record
    // to "Reference_1" in the References section.
    file->FieldReadString();
    file->FieldReadString();
    EXPECT_STREQ(file->FieldReadString(), "ReferenceTo");
    EXPECT_STREQ(file->FieldReadString(), "Reference_1");
    // The library was made on the manager, so it is destroyed here, after the last use of the
    // original it holds.
    library->Destroy();
}
