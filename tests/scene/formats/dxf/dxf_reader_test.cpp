/*
 * Small drawings are put together as text, read whole, and the scene and status they give are
 * checked. Typically DxfText writes the sections, ReadText takes the text with a grouping mode and
 * sometimes a weld flag, and ChildNames and Reference then lead to the nodes built. No fixture
 * takes more than one read, so neither nodes nor status text carry over from one drawing to the
 * next. Where grouping should make no difference, as with damaged or cut drawings, the same text
 * is read in all three modes. Only the colour table is tested without a drawing.
 */
#include "dxf_test_support.h"

#include "scene/geometry/zev_surface_material.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The grouping mode given to ReadText decides which nodes the entities end up in. By layer, there
// is a node for each layer in use, named after it; by entity, each face or polyline gets its own,
// named after its type; by block, an INSERT gives a node named after its block and loose entities
// share one called "ENTITIES".
constexpr int kByLayer = 0;
constexpr int kByEntity = 1;
constexpr int kByBlock = 2;

// A 3DFACE record has four corners, so a triangle is written with its third corner given twice.
// The corners differ in x and y only, which makes the turn to Y-up visible in the third one.
const std::vector<std::vector<double>> kTriangle = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}};

// The cast only lets GetControlPoints be called through a const mesh; nothing is written. k is not
// checked, so callers first assert the number of points. The fourth component is dropped.
std::vector<double> PointOf(const ZevMesh& mesh, int k)
{
    const ZevVector4 p = const_cast<ZevMesh&>(mesh).GetControlPoints()[k];
    return {p[0], p[1], p[2]};
}

// Gives a drawing that holds only a layer table, to which the caller adds further sections. A
// negative colour marks the layer as switched off, its absolute value being the colour.
DxfText LayerTable(const std::vector<std::pair<std::string, int>>& layers)
{
    DxfText text;
    text.Section("TABLES").Group(0, "TABLE").Group(2, "LAYER");
    for (const auto& [name, color] : layers)
        text.Group(0, "LAYER").Group(2, name).Group(62, color);
    text.Group(0, "ENDTAB").End();
    return text;
}

TEST(DxfReader, AFaceWithItsLastCornerRepeatedIsATriangleInRecordOrderAndYUp)
{
    DxfReadFixture f;
    ASSERT_TRUE(f.ReadText(DxfText().Section("ENTITIES").Face(kTriangle).End().Text(), kByEntity));
    ASSERT_EQ(f.ChildNames(), std::vector<std::string>{"3DFACE"});
    const ZevMesh& mesh = *f.Reference()->GetChild(0)->GetMesh();
    ASSERT_EQ(mesh.GetControlPointsCount(), 3);
    EXPECT_EQ(PointOf(mesh, 0), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(PointOf(mesh, 1), (std::vector<double>{1, 0, 0}));
    // The drawing's (1, 1, 0) becomes (x, z, -y) = (1, 0, -1).
    EXPECT_EQ(PointOf(mesh, 2), (std::vector<double>{1, 0, -1}));
    // A turn of 90 degrees about X takes (1, 0, -1) back to (1, 1, 0), the corner as it was drawn.
    EXPECT_DOUBLE_EQ(f.Reference()->LclRotation.Get()[0], 90.0);
    EXPECT_STREQ(f.Reference()->GetName(), "Zev_Root");
}

TEST(DxfReader, EntitiesGetNumberedNodesAndDegenerateFacesGiveNothing)
{
    DxfReadFixture f;
    DxfText text;
    text.Section("ENTITIES").Face(kTriangle).Face(kTriangle).Face(kTriangle);
    // Four corners but only two distinct points, so no area. Had it been given a node, a "3DFACE3"
    // would follow in the names below.
    text.Face({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}).End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByEntity));
    // The first node of a name stays without a number; the count starts at 1 with the second.
    EXPECT_EQ(f.ChildNames(), (std::vector<std::string>{"3DFACE", "3DFACE1", "3DFACE2"}));
}

TEST(DxfReader, FacesSharingAnEdgeWeldTheirCornersWhenAsked)
{
    for (const bool weld : {true, false}) {
        DxfReadFixture f;
        DxfText text;
        // The two triangles share the edge from (0, 0, 0) to (1, 1, 0).
        text.Section("ENTITIES").Face(kTriangle).Face({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}}).End();
        ASSERT_TRUE(f.ReadText(text.Text(), kByLayer, weld));
        ASSERT_EQ(f.ChildNames(), std::vector<std::string>{"0"});
        const ZevMesh& mesh = *f.Reference()->GetChild(0)->GetMesh();
        // Two triangles have six corners. The two on the shared edge are each stored once when
        // welding, 6 - 2 = 4, and without it every corner keeps a point of its own.
        EXPECT_EQ(mesh.GetControlPointsCount(), weld ? 4 : 6);
        EXPECT_EQ(mesh.GetPolygonCount(), 2);
    }
}

TEST(DxfReader, PolyfaceMeshesTakeQuadsAndDropDegenerateTriangles)
{
    DxfReadFixture f;
    DxfText text;
    // Flag 64 makes the POLYLINE a polyface mesh. Its VERTEX records are then told apart by their
    // own flags: 192 for a point, 128 alone for a face whose groups 71 to 74 name points counted
    // from 1.
    text.Section("ENTITIES").Group(0, "POLYLINE").Group(8, "0").Group(70, 64);
    const double points[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& p : points)
        text.Group(0, "VERTEX").Group(10, p[0]).Group(20, p[1]).Group(30, 0.0).Group(70, 192);
    text.Group(0, "VERTEX").Group(70, 128).Group(71, 1).Group(72, 2).Group(73, 3).Group(74, -4);
    // Names points 1, 1 and 2, only two distinct ones, so it gives no polygon.
    text.Group(0, "VERTEX").Group(70, 128).Group(71, 1).Group(72, 1).Group(73, 2);
    // Neither a point nor a face by its flag. Taken as a point it would make the four control
    // points below five.
    text.Group(0, "VERTEX").Group(70, 32).Group(10, 9.0);
    text.Group(0, "SEQEND").End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByEntity));
    ASSERT_EQ(f.ChildNames(), std::vector<std::string>{"POLYLINE"});
    const ZevMesh& mesh = *f.Reference()->GetChild(0)->GetMesh();
    EXPECT_EQ(mesh.GetControlPointsCount(), 4);
    ASSERT_EQ(mesh.GetPolygonCount(), 1);
    // The DXF record's order 71, 72, 73, 74, hidden-edge sign dropped.
    EXPECT_EQ(mesh.GetPolygonVertex(0, 0), 0);
    // Group 74 holds -4: the sign marks a hidden edge, and point 4 counted from 1 is index 3.
    EXPECT_EQ(mesh.GetPolygonVertex(0, 3), 3);
}

TEST(DxfReader, AnInsertPlacesItsBlockWithScaleRotationAndYUpTranslation)
{
    DxfReadFixture f;
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "B").Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    text.Face(kTriangle).Group(0, "ENDBLK").End();
    text.Section("ENTITIES").Group(0, "INSERT").Group(2, "B").Group(10, 1.0).Group(20, 2.0).Group(30, 3.0);
    text.Group(41, 2.0).Group(42, 2.0).Group(43, 2.0).Group(50, 30.0);
    // No block is called "Missing". Such an INSERT is passed over without failing the read.
    text.Group(0, "INSERT").Group(2, "Missing").Face(kTriangle).End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByBlock));
    // The missing block adds nothing; the face after it is read.
    ASSERT_EQ(f.ChildNames(), (std::vector<std::string>{"B", "ENTITIES"}));
    ZevNode* block = f.Reference()->GetChild(0);
    EXPECT_EQ(block->LclScaling.Get()[0], 2.0);
    EXPECT_EQ(block->LclScaling.Get()[2], 2.0);
    // Group 50 turns the insert about the drawing's Z axis, which is Y once the scene is Y-up.
    EXPECT_EQ(block->LclRotation.Get()[1], 30.0);
    // The insertion point (1, 2, 3) goes through the same change of axes as mesh points: (x, z,
    // -y) = (1, 3, -2).
    EXPECT_EQ(block->LclTranslation.Get()[0], 1.0);
    EXPECT_EQ(block->LclTranslation.Get()[1], 3.0);
    EXPECT_EQ(block->LclTranslation.Get()[2], -2.0);
    ASSERT_NE(block->GetMesh(), nullptr);
}

TEST(DxfReader, OnlyInsertsAtTopLevelGiveNoEntitiesNode)
{
    DxfReadFixture f;
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "B").Face(kTriangle).Group(0, "ENDBLK").End();
    text.Section("ENTITIES").Group(0, "INSERT").Group(2, "B").Group(0, "INSERT").Group(2, "B").End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByBlock));
    // A second INSERT of the same block gets a numbered node, and with no loose entity there is
    // nothing for an "ENTITIES" node to hold.
    EXPECT_EQ(f.ChildNames(), (std::vector<std::string>{"B", "B1"}));
}

TEST(DxfReader, BlocksThatInsertThemselvesOrNestTooDeepStopTheRead)
{
    {
        DxfReadFixture f;
        DxfText text;
        // The cycle runs through two blocks: A inserts C and C inserts A. Comparing a block only
        // with the one that directly inserts it would not find this.
        text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "A").Face(kTriangle).Group(0, "INSERT").Group(2, "C");
        text.Group(0, "ENDBLK").Group(0, "BLOCK").Group(2, "C").Group(0, "INSERT").Group(2, "A").Group(0, "ENDBLK").End();
        text.Section("ENTITIES").Group(0, "INSERT").Group(2, "A").End();
        EXPECT_FALSE(f.ReadText(text.Text(), kByLayer));
        EXPECT_EQ(f.status.GetCode(), 1);
        EXPECT_NE(std::string(f.status.GetErrorText()).find("inserts itself"), std::string::npos);
    }
    DxfReadFixture f;
    DxfText text;
    text.Section("BLOCKS");
    // Forty different blocks, each inserting the next, with no cycle among them, so depth alone
    // must stop the read. The last one inserts L40, which does not exist, but a missing block by
    // itself is no reason to refuse a drawing.
    for (int depth = 0; depth < 40; ++depth) {
        text.Group(0, "BLOCK").Group(2, "L" + std::to_string(depth)).Face(kTriangle);
        text.Group(0, "INSERT").Group(2, "L" + std::to_string(depth + 1)).Group(0, "ENDBLK");
    }
    text.End().Section("ENTITIES").Group(0, "INSERT").Group(2, "L0").End();
    EXPECT_FALSE(f.ReadText(text.Text(), kByBlock));
    EXPECT_EQ(f.status.GetCode(), 1);
}

TEST(DxfReader, LayersCompareWithoutCaseAndHiddenLayersGiveHiddenNodes)
{
    DxfReadFixture f;
    DxfText text = LayerTable({{"Wall", -7}, {"Roof", 3}});
    text.Section("ENTITIES").Face(kTriangle, "Wall").Face(kTriangle, "WALL").Face(kTriangle, "Roof").End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByLayer));
    // "Wall" and "WALL" share one node, which keeps the first spelling. Roof comes first although
    // Wall leads in both the table and the entities, and the child indices below depend on that
    // order.
    ASSERT_EQ(f.ChildNames(), (std::vector<std::string>{"Roof", "Wall"}));
    ZevNode* roof = f.Reference()->GetChild(0);
    ZevNode* wall = f.Reference()->GetChild(1);
    EXPECT_TRUE(roof->GetVisibility());
    EXPECT_FALSE(wall->GetVisibility());
    // The node's own Show property is off, and not just the visibility worked out for it.
    EXPECT_FALSE(wall->Show.Get());
    EXPECT_EQ(wall->GetMesh()->GetPolygonCount(), 2);
    // The layer's colour 3 (green) becomes the roof's material.
    ASSERT_EQ(roof->GetMaterialCount(), 1);
    // The cast is unchecked: it relies on the reader making Lambert materials for colours.
    auto* material = static_cast<ZevSurfaceLambert*>(roof->GetMaterial(0));
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[1], 1.0);
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[0], 0.0);
}

TEST(DxfReader, OneMaterialPerColourIsSharedByTheNodesOfAnImport)
{
    DxfReadFixture f;
    DxfText text;
    text.Section("ENTITIES").Face(kTriangle, "A", 3).Face(kTriangle, "B", 3).End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByLayer));
    ZevNode* a = f.Reference()->GetChild(0);
    ZevNode* b = f.Reference()->GetChild(1);
    ASSERT_EQ(a->GetMaterialCount(), 1);
    ASSERT_EQ(b->GetMaterialCount(), 1);
    // The pointers are compared, not the colours: both layers must hold the very same material,
    // and two equal copies would fail.
    EXPECT_EQ(a->GetMaterial(0), b->GetMaterial(0));
    EXPECT_STREQ(a->GetMaterial(0)->GetName(), "Material0");
}

TEST(DxfReader, AciColoursFollowTheTableAndTheHueWheel)
{
    struct Case {
        int color;
        double r, g, b;
    };
    // From 10 on, ten numbers make a step of 15 degrees round the hue wheel: 50 is (50 - 10) / 10
    // * 15 = 60 degrees, yellow; 130 is 180, cyan; 210 is 300, magenta. The last digit varies the
    // hue: 11 is halfway to white, 12 is darkened to 0.65. The numbers 253 and 255 are greys off
    // the wheel, and 0 and 300 lie outside the colours and give black.
    const Case cases[] = {{1, 1, 0, 0},      {8, 0.502, 0.502, 0.502}, {10, 1, 0, 0},    {11, 1, 0.5, 0.5},
                          {12, 0.65, 0, 0},   {50, 1, 1, 0},            {130, 0, 1, 1},   {210, 1, 0, 1},
                          {253, 0.732, 0.732, 0.732}, {255, 1.0, 1.0, 1.0}, {0, 0, 0, 0}, {300, 0, 0, 0}};
    for (const Case& c : cases) {
        double r = 0, g = 0, b = 0;
        DxfFileReader::GetAciColor(c.color, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-9) << c.color;
        EXPECT_NEAR(g, c.g, 1e-9) << c.color;
        EXPECT_NEAR(b, c.b, 1e-9) << c.color;
    }
}

TEST(DxfReader, DrawingsWithoutEntitiesAreEmptyAndAMissingLastLineEndIsAccepted)
{
    DxfReadFixture f;
    // The text stops right behind "EOF", without a line end, and still counts as closed.
    ASSERT_TRUE(f.ReadText("0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF", kByLayer));
    EXPECT_TRUE(f.ChildNames().empty());
    DxfReadFixture g;
    // Every line is whole here, but no EOF group follows the ENDSEC, so the drawing is refused.
    EXPECT_FALSE(g.ReadText("0\nSECTION\n2\nHEADER\n0\nENDSEC\n", kByLayer));
}

// The EOF ends the drawing: what the file holds behind it is not read. A
// group damaged into an EOF before any section leaves the whole drawing
// behind it: refused, naming both places; one later (an entity's or an
// ENDSEC's name damaged) is read up to there and what is left behind said.
// Blank lines, NULs and the end-of-file mark old programs write after it
// are no part of the drawing.
TEST(DxfReader, WhatStandsBehindTheEofIsRefusedOrSaid)
{
    DxfText header;
    header.Section("HEADER").End();
    DxfText entities;
    entities.Section("ENTITIES").Face(kTriangle).Face(kTriangle).End();
    // A face's groups alone, without section or closing EOF. The search from offset 2 passes the
    // line end behind the code "0" and finds the one behind "3DFACE", so the case below can put an
    // EOF in place of the name and keep the groups that followed it.
    const std::string face = DxfText().Face(kTriangle).Text(false);
    struct Case {
        const char* what;
        std::string text;
        bool read;
        size_t nodes;
        std::string said;
    };
    const Case cases[] = {
        {"an EOF first", "0\nEOF\n" + entities.Text(), false, 0,
         "Line 1: an EOF before any section, with more of the file from line 3 on: the drawing's start is damaged"},
        {"an EOF between sections", header.Text(false) + "0\nEOF\n" + entities.Text(), true, 0,
         "Line 7: the EOF stands before more of the file, from line 9 on, which is not read."},
        {"an entity's name made EOF", DxfText().Section("ENTITIES").Face(kTriangle).Text(false) + "0\nEOF\n" +
                                          face.substr(face.find('\n', 2) + 1) + "0\nENDSEC\n0\nEOF\n",
         true, 1, "Line 33: the EOF stands before more of the file, from line 35 on, which is not read."},
        {"blank lines behind", entities.Text() + "\n\n  \r\n", true, 1, ""},
        {"an end-of-file mark behind", entities.Text() + std::string("\x1a", 1), true, 1, ""},
        {"NULs behind", entities.Text() + std::string(3, '\0'), true, 1, ""},
        {"a word behind", entities.Text() + "x\n", true, 1,
         "Line 63: the EOF stands before more of the file, from line 65 on, which is not read."},
    };
    for (const Case& c : cases) {
        for (const int mode : {kByLayer, kByEntity, kByBlock}) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            DxfReadFixture f;
            EXPECT_EQ(f.ReadText(c.text, mode), c.read);
            EXPECT_EQ(std::string(f.status.GetErrorText()), c.said);
            // Both faces of the full drawing share a node by layer and by block, but get one each
            // by entity, where the expected count would not fit.
            if (c.read && mode != kByEntity) {
                EXPECT_EQ(f.ChildNames().size(), c.nodes);
            }
        }
    }
}

// A section without its name that the drawing's EOF ends, without an
// ENDSEC, leaves the EOF to end the drawing: a whole drawing, said.
TEST(DxfReader, ASectionWithoutItsNameEndedByTheEofIsSaid)
{
    for (const char* text : {"0\nSECTION\n0\nEOF\n", "0\nSECTION\n0\n3DFACE\n8\n0\n0\nEOF\n"}) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text, kByLayer)) << text << f.status.GetErrorText();
        EXPECT_TRUE(f.ChildNames().empty());
        const bool face = std::string(text).find("3DFACE") != std::string::npos;
        // The face inside the nameless section is counted in the message but builds no node.
        EXPECT_STREQ(f.status.GetErrorText(), face ? "Skipped 1 section without its name, holding: 1 3DFACE."
                                                   : "Skipped 1 section without its name.");
    }
}

// A section of a name no drawing has that lost its ENDSEC ends where the
// next section starts: the entities that follow are read, and it is said.
TEST(DxfReader, ASectionOfAnUnknownNameWithoutItsEndsecEndsAtTheNextSection)
{
    DxfText text;
    // NOTES is left without its ENDSEC, and its last entity is a bare LINE, so the next SECTION
    // directly follows an entity still being passed over.
    text.Section("NOTES").Face(kTriangle).Group(0, "LINE");
    text.Section("ENTITIES").Face(kTriangle).End();
    for (const int mode : {kByLayer, kByEntity, kByBlock}) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text.Text(), mode)) << mode << " " << f.status.GetErrorText();
        // One node in every mode: had the face in NOTES been read as well, grouping by entity
        // would give two.
        EXPECT_EQ(f.ChildNames().size(), 1u) << mode;
        EXPECT_STREQ(f.status.GetErrorText(), "Skipped 1 section named \"NOTES\", holding: 1 3DFACE, 1 LINE.") << mode;
    }
}

// Nothing after the entities is read, but the drawing must still reach its
// closing EOF: cut anywhere after them (in the objects that follow, inside
// the EOF group itself) it is no whole drawing, in every grouping mode.
TEST(DxfReader, ADrawingCutAfterItsEntitiesIsRefused)
{
    DxfText entities;
    entities.Section("ENTITIES").Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}).End();
    entities.Section("OBJECTS").Group(0, "DICTIONARY").Group(5, "C").End();
    const std::string whole = entities.Text();
    const size_t objects = whole.find("OBJECTS");
    for (const int mode : {kByLayer, kByEntity, kByBlock}) {
        // The cuts fall before the code 2 that leads to the section's name, inside that name,
        // between the closing code 0 and its "EOF", and behind "EO". The first two lose whole
        // records, the last two only part of the final group.
        for (const size_t cut : {objects - 2, objects + 3, whole.rfind("EOF"), whole.rfind("EOF") + 2}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(cut));
            DxfReadFixture f;
            EXPECT_FALSE(f.ReadText(whole.substr(0, cut), mode));
            EXPECT_STREQ(f.status.GetErrorText(), "Unexpected end of file: the drawing stops before its closing EOF");
        }
        // The second length leaves out just the line end behind EOF, which a whole drawing may
        // lack.
        for (const size_t end : {whole.size(), whole.size() - 1}) {
            DxfReadFixture f;
            EXPECT_TRUE(f.ReadText(whole.substr(0, end), mode)) << mode << " " << f.status.GetErrorText();
            EXPECT_EQ(f.ChildNames().size(), 1u) << mode;
        }
    }
}

TEST(DxfReader, ABlankValueLineIsAnEmptyValue)
{
    DxfReadFixture f;
    // The second face's layer line is blank: it lands on layer "", not on
    // the previous value.
    DxfText text;
    text.Section("ENTITIES").Face(kTriangle, "Named").Face(kTriangle, "").End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByLayer));
    EXPECT_EQ(f.ChildNames().size(), 2u);
}

// A polyface of quads in a row, each of its own colour.
DxfText& ColouredPolyface(DxfText& text, int quads, const std::string& layer = "0")
{
    text.Group(0, "POLYLINE").Group(8, layer).Group(70, 64);
    // One more pair of points than there are quads, as neighbours share a side. Pair i holds
    // points 2i + 1 (y = 0) and 2i + 2 (y = 1), counted from 1 as the face records do.
    for (int i = 0; i <= quads; ++i) {
        text.Group(0, "VERTEX").Group(10, double(i)).Group(20, 0.0).Group(30, 0.0).Group(70, 192);
        text.Group(0, "VERTEX").Group(10, double(i)).Group(20, 1.0).Group(30, 0.0).Group(70, 192);
    }
    for (int i = 0; i < quads; ++i) {
        // Quad i goes round its rim, along the bottom and back along the top: for i = 0 that is
        // points 1, 3, 4, 2. Its colour is 1 + i, so no two quads share one.
        text.Group(0, "VERTEX").Group(62, 1 + i).Group(70, 128).Group(71, 2 * i + 1).Group(72, 2 * i + 3);
        text.Group(73, 2 * i + 4).Group(74, 2 * i + 2);
    }
    // Ends the polyline only. The caller still has to close the block or section it stands in.
    return text.Group(0, "SEQEND");
}

TEST(DxfReader, MeshesKeepNoRoomTheirPolygonsGrewInto)
{
    // Nine polygons added one by one leave their material indices in
    // storage for sixteen unless the mesh is trimmed once built.
    for (const int mode : {kByLayer, kByEntity, kByBlock}) {
        DxfReadFixture f;
        DxfText text;
        if (mode == kByBlock) {
            // Grouped by block, the polyface is put inside a block, so that its mesh is built for
            // an INSERT's node rather than for loose entities.
            text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "b");
            ColouredPolyface(text, 9).Group(0, "ENDBLK").End();
            text.Section("ENTITIES").Group(0, "INSERT").Group(2, "b").End();
        } else {
            ColouredPolyface(text.Section("ENTITIES"), 9).End();
        }
        ASSERT_TRUE(f.ReadText(text.Text(), mode)) << mode;
        ZevNode* node = f.Reference()->GetChild(0);
        ASSERT_NE(node, nullptr) << mode;
        ZevMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr) << mode;
        ASSERT_EQ(mesh->GetPolygonCount(), 9) << mode;
        EXPECT_EQ(mesh->GetPolygonVertexCount(), 36) << mode;
        // Nine quads have ten pairs of points, 2 * 10 = 20, and 9 * 4 = 36 polygon corners.
        EXPECT_EQ(mesh->GetControlPointsCount(), 20) << mode;
        ZevLayerElementArrayTemplate<int>* indices = nullptr;
        ASSERT_TRUE(mesh->GetMaterialIndices(&indices)) << mode;
        EXPECT_EQ(indices->GetCount(), 9) << mode;
        EXPECT_EQ(indices->GetStorage()->GetCapacity(), 3) << mode;
        // Nine colours give nine materials, numbered in the order the faces bring them, so the
        // ninth face has index 8.
        EXPECT_EQ(indices->GetAt(8), 8) << mode;
    }
}

TEST(DxfReader, FacesWeldToPolyfacePointsGatheredBeforeThem)
{
    // The polyface's points are never welded themselves, but a later face
    // finds the first equal point among all of them.
    DxfReadFixture f;
    DxfText text;
    text.Section("ENTITIES").Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}});
    text.Group(0, "POLYLINE").Group(8, "0").Group(70, 64);
    const double points[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    // The first face has taken points 0 to 2, so these become 3 to 6. The polyface's (0, 0) is
    // stored again as point 3 although it equals point 0.
    for (const auto& p : points)
        text.Group(0, "VERTEX").Group(10, p[0]).Group(20, p[1]).Group(30, 0.0).Group(70, 192);
    text.Group(0, "VERTEX").Group(70, 128).Group(71, 1).Group(72, 2).Group(73, 3).Group(74, 4);
    text.Group(0, "SEQEND");
    text.Face({{0, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 1, 0}}).End();
    ASSERT_TRUE(f.ReadText(text.Text(), kByLayer));
    const ZevMesh& mesh = *f.Reference()->GetChild(0)->GetMesh();
    // Three points from the first face and four from the polyface: the last face finds all its
    // corners among them and adds none.
    ASSERT_EQ(mesh.GetControlPointsCount(), 7);
    ASSERT_EQ(mesh.GetPolygonCount(), 3);
    std::vector<int> last;
    for (int k = 0; k < mesh.GetPolygonSize(2); ++k)
        last.push_back(mesh.GetPolygonVertex(2, k));
    // Sorted, so only which points were found matters here, not the order of the corners.
    std::sort(last.begin(), last.end());
    // The corner (0, 0, 0) matches both point 0 and point 3 and takes the earlier one; (2, 1, 0)
    // is point 5 and (0, 1, 0) is point 6.
    EXPECT_EQ(last, (std::vector<int>{0, 5, 6}));
}

TEST(DxfReader, AFaceRecordNamingAMissingPointBuildsNoMeshAndSaysSo)
{
    DxfReadFixture f;
    DxfText text;
    text.Section("ENTITIES").Group(0, "POLYLINE").Group(8, "0").Group(70, 64);
    // The first VERTEX has no coordinates but still counts as the one point. The face names 1, 2
    // and 9, and the message gives 2, the first that is out of range.
    text.Group(0, "VERTEX").Group(70, 192).Group(0, "VERTEX").Group(70, 128).Group(71, 1).Group(72, 2).Group(73, 9);
    text.Group(0, "SEQEND").End();
    // The read itself returns true: the bad index shows only in the status, so a caller has to
    // look at both.
    ASSERT_TRUE(f.ReadText(text.Text(), kByLayer));
    EXPECT_TRUE(f.ChildNames().empty());
    EXPECT_EQ(f.status.GetCode(), 4);
    // Which face of which polyline: the second VERTEX starts on line 15.
    EXPECT_STREQ(f.status.GetErrorText(),
                 "Index out of range: the VERTEX of line 15 names point 2; its POLYLINE of line 5 has 1 point");
}

} // namespace
