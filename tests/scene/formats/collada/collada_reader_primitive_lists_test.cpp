// Primitive lists that are empty, short, not numbers, or whose count or
// offsets do not fit what they hold: the reader keeps every whole polygon
// the lists give and says what it leaves out, once per kind of loss and
// mesh; it never reads outside a list or an array.

#include "collada_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// VERTEX at offset 0, then TEXCOORD and NORMAL as more inputs are asked.
std::string ListInputs(int inputs)
{
    // The VERTEX input is always present; the offset of the last input is inputs - 1, which makes
    // a corner exactly that many values wide. The ids "v", "uv" and "nrm" have to exist in the
    // quad geometry the lists are put into.
    std::string text = R"(<input semantic="VERTEX" source="#v" offset="0"/>)";
    if (inputs > 1)
        text += R"(<input semantic="TEXCOORD" source="#uv" offset="1" set="0"/>)";
    if (inputs > 2)
        text += R"(<input semantic="NORMAL" source="#nrm" offset="2"/>)";
    return text;
}

// One tuple per corner: the point, its UV and the one normal, as many of
// them as there are inputs.
std::string ListCorners(std::initializer_list<int> corners, int inputs)
{
    // Corners {0, 1} with three inputs give "0 0 0 1 1 0 ". The normal's index is 0 throughout
    // because its source holds a single value. The space after the last value is part of the
    // contract: ListCornersShort strips it, and callers append further words directly behind it.
    std::string text;
    for (int corner : corners) {
        text += std::to_string(corner) + " ";
        if (inputs > 1)
            text += std::to_string(corner) + " ";
        if (inputs > 2)
            text += "0 ";
    }
    return text;
}

// The corners' text without its last value.
std::string ListCornersShort(std::initializer_list<int> corners, int inputs)
{
    // First drops the trailing space, then cuts after the space before it: "0 1 2 " becomes "0 1
    // 2" and then "0 1 ". A lone value leaves an empty text, as rfind gives npos and npos + 1 is
    // 0. The corner list must not be empty, because pop_back needs a character to remove.
    std::string text = ListCorners(corners, inputs);
    text.pop_back();
    return text.substr(0, text.rfind(' ') + 1);
}

// An empty count leaves the attribute out altogether, which is a different case from a count of
// "0". The body comes after the inputs and brings its own <p>, <vcount> or <ph> elements.
std::string ListElement(const std::string& kind, const std::string& count, int inputs, const std::string& body)
{
    return "<" + kind + (count.empty() ? "" : " count=\"" + count + "\"") + ">" + ListInputs(inputs) + body + "</" +
           kind + ">";
}

// Said is for data that was lost, Warned below for a wrong count or a polygon with holes. The
// prefixes are part of the comparison, since the tests match whole messages.
std::string Said(const std::string& what) { return "ERROR: geometry \"g\": " + what; }

// The line the primitive elements stand on in the document of the quad.
std::string ListLine()
{
    // Counts the line breaks before "<vertices" in a document without primitives, plus one, as
    // lines are numbered from 1. This holds for lists that stand on the line of <vertices> and
    // have no line break before the value in question; tests with line breaks use LineOfLastP
    // instead.
    const std::string document = ColladaDocument(kColladaGeometryNode, ColladaQuadGeometry(""));
    const auto at = static_cast<std::ptrdiff_t>(document.find("<vertices"));
    return std::to_string(std::count(document.begin(), document.begin() + at, '\n') + 1);
}
std::string Warned(const std::string& what) { return "Warning: geometry \"g\": " + what; }

// Messages mention the width of a corner only where it is more than one value: nothing for one
// input, " (2 per vertex)" for two.
std::string PerVertex(int inputs) { return inputs > 1 ? " (" + std::to_string(inputs) + " per vertex)" : ""; }

std::string Values(int values) { return std::to_string(values); }

// One list and its outcome. The messages are the complete and ordered output of the read, so an
// empty vector demands silence; the first string serves only to identify a failing case.
struct ColladaListCase {
    std::string what;
    std::string primitives;
    int polygons;
    std::vector<std::string> messages;
};

// Triangle lists, polygon lists and "polygons" elements with one to three
// inputs.
std::vector<ColladaListCase> PolygonListCases()
{
    // Runs the same damage through one, two and three inputs, because the limits in the messages
    // scale with the corner width n. The single cases after the loop cover what does not depend on
    // it: offsets with a gap, a material name in the message, and the merging of equal losses in
    // one mesh.
    std::vector<ColladaListCase> cases;
    for (int n = 1; n <= 3; ++n) {
        const std::string inputs = std::to_string(n) + " inputs: ";
        // Two triangles of the quad, 6 corners, so 6 * n values.
        const std::string whole = "<p>" + ListCorners({0, 1, 2, 0, 2, 3}, n) + "</p>";
        const std::string shortList = "<p>" + ListCornersShort({0, 1, 2, 0, 2, 3}, n) + "</p>";
        // Four whole corners come before the "x", which makes it value 4 * n + 1, counted from 1.
        // The first triangle is complete by then; the second has one corner and is lost, although
        // valid numbers follow the word.
        const std::string notIndex = "<p>" + ListCorners({0, 1, 2, 0}, n) + "x " + ListCorners({2, 3}, n) + "</p>";
        // An empty list holds no polygon and no part of one, so nothing is lost; the count of 1
        // that it contradicts is merely warned about.
        cases.push_back({inputs + "triangles, empty <p/>", ListElement("triangles", "1", n, "<p/>"), 0,
                         {Warned("triangles: count=\"1\" does not match the 0 polygons its lists hold; "
                                     "the lists are read")}});
        // Here count and list agree on nothing at all, which is valid and silent.
        cases.push_back({inputs + "triangles, empty <p></p>, count 0", ListElement("triangles", "0", n, "<p></p>"), 0, {}});
        // The lists decide, not the count: both triangles are read although the count says 0.
        cases.push_back({inputs + "triangles, count 0", ListElement("triangles", "0", n, whole), 2,
                         {Warned("triangles: count=\"0\" does not match the 2 polygons its lists hold; "
                                     "the lists are read")}});
        cases.push_back({inputs + "triangles, count not a number", ListElement("triangles", "two", n, whole), 2,
                         {Warned("triangles: count=\"two\" does not match the 2 polygons its lists hold; "
                                     "the lists are read")}});
        // Larger than a 32-bit integer can hold. The message quotes the attribute as written
        // rather than a converted number, and the count must not decide how much is read.
        cases.push_back({inputs + "triangles, count huge", ListElement("triangles", "99999999999", n, whole), 2,
                         {Warned("triangles: count=\"99999999999\" does not match the 2 polygons its lists "
                                     "hold; the lists are read")}});
        // An absent count promises nothing, so there is no mismatch to report.
        cases.push_back({inputs + "triangles, no count", ListElement("triangles", "", n, whole), 2, {}});
        // With two inputs the list holds 11 of 12 values: the first triangle takes 6, the
        // remaining 5 do not make another. The count of 2 matches what the list was meant to hold,
        // so the loss is the single message.
        cases.push_back({inputs + "triangles, <p> one value short", ListElement("triangles", "2", n, shortList), 1,
                         {Said("triangles: 1 polygon left out: <p> holds " + Values(6 * n - 1) + " of " +
                               Values(6 * n) + " values" + PerVertex(n))}});
        cases.push_back({inputs + "triangles, a word in <p>", ListElement("triangles", "2", n, notIndex), 1,
                         {Said("triangles: value " + Values(4 * n + 1) +
                               " of <p> at line " + ListLine() + " (\"x\") is no index: the rest of <p> is left out")}});

        // Unlike the empty triangle list, this is a loss: <vcount> promises a triangle, and its 3
        // * n values are missing.
        cases.push_back({inputs + "polylist, <vcount> 3 and empty <p/>",
                         ListElement("polylist", "1", n, "<vcount>3</vcount><p/>"), 0,
                         {Said("polylist: 1 polygon left out: <p> holds 0 of " + Values(3 * n) + " values" +
                               PerVertex(n))}});
        // Without sizes the values cannot be divided into polygons, so all 6 * n are left out. The
        // count of 2 is wrong as well, but the one message about the loss covers it.
        cases.push_back({inputs + "polylist, empty <vcount>", ListElement("polylist", "2", n, "<vcount/>" + whole), 0,
                         {Said("polylist: all " + Values(6 * n) +
                               " values of <p> left out: <vcount> gives no polygon for them")}});
        // The only entry uses 3 * n values, and the other half of <p> belongs to no polygon.
        cases.push_back({inputs + "polylist, <vcount> short",
                         ListElement("polylist", "2", n, "<vcount>3</vcount>" + whole), 1,
                         {Said("polylist: " + Values(3 * n) + " of the " + Values(6 * n) +
                               " values of <p> left out: <vcount> gives no polygon for them")}});
        cases.push_back({inputs + "polylist, <p> one value short",
                         ListElement("polylist", "2", n, "<vcount>3 3</vcount>" + shortList), 1,
                         {Said("polylist: 1 polygon left out: <p> holds " + Values(6 * n - 1) + " of " +
                               Values(6 * n) + " values" + PerVertex(n))}});
        // An unreadable size ends <vcount>, since the start of later polygons depends on it. The
        // values of <p> this leaves without a polygon are named in the same message instead of in
        // a second one.
        cases.push_back({inputs + "polylist, a word in <vcount>",
                         ListElement("polylist", "2", n, "<vcount>3 x</vcount>" + whole), 1,
                         {Said("polylist: entry 2 of <vcount> at line " + ListLine() +
                               " (\"x\") is no polygon size: the rest of <vcount> is left out, and with it " +
                               Values(3 * n) + " of the " + Values(6 * n) + " values of <p>")}});
        cases.push_back({inputs + "polylist, a word in <p>",
                         ListElement("polylist", "2", n, "<vcount>3 3</vcount>" + notIndex), 1,
                         {Said("polylist: value " + Values(4 * n + 1) +
                               " of <p> at line " + ListLine() + " (\"x\") is no index: the rest of <p> is left out")}});
        // Mixed sizes: a quad and a triangle take 4 + 3 corners, and the list is complete, so just
        // the count is complained about.
        cases.push_back({inputs + "polylist, count 0",
                         ListElement("polylist", "0", n, "<vcount>4 3</vcount><p>" +
                                                             ListCorners({0, 1, 2, 3, 0, 2, 3}, n) + "</p>"),
                         2,
                         {Warned("polylist: count=\"0\" does not match the 2 polygons its lists hold; "
                                     "the lists are read")}});

        // An empty <p/> does not count as a polygon, so the element holds 0 where its count says
        // 1.
        cases.push_back({inputs + "polygons, empty <p/>", ListElement("polygons", "1", n, "<p/>"), 0,
                         {Warned("polygons: count=\"1\" does not match the 0 polygons its lists hold; "
                                     "the lists are read")}});
        // The polygon in <ph> is left out as a whole; its outer contour is not read without the
        // hole. It is a warning, and the count of 2 includes it, so no mismatch is reported.
        cases.push_back({inputs + "polygons with holes",
                         ListElement("polygons", "2", n,
                                     "<p>" + ListCorners({0, 1, 2}, n) + "</p><ph><p>" +
                                         ListCorners({0, 1, 2, 3}, n) + "</p><h>" + ListCorners({0, 1, 2}, n) +
                                         "</h></ph>"),
                         1, {Warned("polygons: 1 polygon with holes left out: <ph> is not read")}});
        // In "polygons" each <p> is one polygon, and values are numbered from the start of their
        // own <p>: two corners come before the "x", so it is value 2 * n + 1 and not 5 * n + 1.
        cases.push_back({inputs + "polygons, a word in <p>",
                         ListElement("polygons", "2", n,
                                     "<p>" + ListCorners({0, 1, 2}, n) + "</p><p>" + ListCorners({0, 1}, n) + "x " +
                                         ListCorners({3}, n) + "</p>"),
                         1,
                         {Said("polygons: value " + Values(2 * n + 1) +
                               " of <p> at line " + ListLine() + " (\"x\") is no index: the rest of <p> is left out")}});
        // With two inputs the second <p> holds 7 of 8 values. Three whole corners are left, but
        // the polygon is dropped and not read as a triangle, as that would change its shape.
        if (n > 1) {
            // With one input every value is a whole corner.
            cases.push_back({inputs + "polygons, <p> one value short",
                             ListElement("polygons", "2", n,
                                         "<p>" + ListCorners({0, 1, 2}, n) + "</p><p>" +
                                             ListCornersShort({0, 1, 2, 3}, n) + "</p>"),
                             1,
                             {Said("polygons: 1 polygon left out: <p> holds " + Values(4 * n - 1) + " of " +
                                   Values(4 * n) + " values" + PerVertex(n))}});
        }
    }
    // The offsets ask for three indices per corner, the list holds two.
    cases.push_back({"an input offset past the list's corners",
                     R"(<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/>
                        <input semantic="TEXCOORD" source="#uv" offset="2"/><p>0 0 1 1 2 2</p></triangles>)",
                     0, {Said("triangles: 1 polygon left out: <p> holds 6 of 9 values (3 per vertex)")}});
    // The material is quoted after the element's name to tell lists of one mesh apart. With one
    // input, 5 of 6 values leave one whole triangle, and the message has no "per vertex" part.
    cases.push_back({"the primitive's material names it",
                     R"(<triangles count="2" material="red"><input semantic="VERTEX" source="#v" offset="0"/>
                        <p>0 1 2 0 2</p></triangles>)",
                     1, {Said("triangles \"red\": 1 polygon left out: <p> holds 5 of 6 values")}});
    // Two elements short: one message for the mesh.
    cases.push_back({"two short lists",
                     R"(<triangles count="1" material="red"><input semantic="VERTEX" source="#v" offset="0"/>
                        <p>0 1</p></triangles><triangles count="2" material="blue">
                        <input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2 0 2</p></triangles>)",
                     1,
                     {Said("triangles \"red\": 1 polygon left out: <p> holds 2 of 3 values (the same in 1 more "
                           "primitive element)")}});
    return cases;
}

// Triangle strips and fans: each "p" one strip or fan.
std::vector<ColladaListCase> StripCases()
{
    // Strips and fans share the cases because both make a triangle from the third corner on: a run
    // of k corners gives k - 2 triangles.
    std::vector<ColladaListCase> cases;
    for (const std::string kind : {"tristrips", "trifans"}) {
        for (int n = 1; n <= 3; ++n) {
            const std::string inputs = std::to_string(n) + " inputs: " + kind;
            // The count attribute of these elements counts strips or fans, not triangles, so the
            // mismatch message names that unit.
            const std::string unit = kind == "tristrips" ? "strip" : "fan";
            cases.push_back({inputs + ", empty <p/>", ListElement(kind, "1", n, "<p/>"), 0,
                             {Warned(kind + ": count=\"1\" does not match the 0 " + unit +
                                         "s its lists hold; the lists are read")}});
            // Two corners are one short of the smallest run, so the message measures against 3 * n
            // values and calls the loss one polygon.
            cases.push_back({inputs + ", two corners", ListElement(kind, "1", n, "<p>" + ListCorners({0, 1}, n) + "</p>"),
                             0,
                             {Said(kind + ": 1 polygon left out: <p> holds " + Values(2 * n) + " of " +
                                   Values(3 * n) + " values" + PerVertex(n))}});
            // Four corners give 4 - 2 = 2 triangles but are a single strip or fan, which is why
            // the mesh has 2 polygons and the message says 1.
            cases.push_back({inputs + ", count 0",
                             ListElement(kind, "0", n, "<p>" + ListCorners({0, 1, 2, 3}, n) + "</p>"), 2,
                             {Warned(kind + ": count=\"0\" does not match the 1 " + unit +
                                         " its lists hold; the lists are read")}});
            // The word is value 3 * n + 1, after a complete first triangle. That triangle stays;
            // the 3 behind the word is not read.
            cases.push_back({inputs + ", a word in <p>",
                             ListElement(kind, "1", n, "<p>" + ListCorners({0, 1, 2}, n) + "x 3</p>"), 1,
                             {Said(kind + ": value " + Values(3 * n + 1) +
                                   " of <p> at line " + ListLine() + " (\"x\") is no index: the rest of <p> is left out")}});
            // With two inputs 7 of 8 values are there, so three whole corners still make one
            // triangle and one is lost. A "polygons" element in the same state loses its polygon
            // entirely. With one input the shortened list is a complete run of three corners, with
            // nothing to report.
            if (n > 1) {
                cases.push_back({inputs + ", <p> one value short",
                                 ListElement(kind, "1", n, "<p>" + ListCornersShort({0, 1, 2, 3}, n) + "</p>"), 1,
                                 {Said(kind + ": 1 polygon left out: <p> holds " + Values(4 * n - 1) + " of " +
                                       Values(4 * n) + " values" + PerVertex(n))}});
            }
        }
    }
    return cases;
}

// Runs one case after another in a single test. StartCase has to come before each read, because
// scene and notification are fixture members and the checks compare everything said since then.
class ColladaPrimitiveLists : public ColladaReaderMeshTest {
protected:
    // Each case reads into a scene of its own and says into a new notification.
    void StartCase()
    {
        scene = ZevScene::Create(manager, "");
        // The old notification is destroyed before the new one is made for the same manager, and
        // the member is set again so that it does not keep pointing at the old one. Without this,
        // messages of earlier cases would add up and break the exact comparison.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }

    // Reads one list into a mesh and checks polygons, messages and index arrays. A fatal assertion
    // in here returns from this helper only, so the remaining cases of the calling loop still run.
    void ExpectCase(const ColladaListCase& c)
    {
        // Attaches the case and its XML to every failure below, which would otherwise not tell
        // which row of the table it comes from.
        SCOPED_TRACE(c.what + "\n" + c.primitives);
        StartCase();
        ZevMesh* mesh = ReadMesh(c.primitives);
        // Leaving out incomplete polygons is not a read error: even cases that report an ERROR
        // message must end with status 0.
        EXPECT_EQ(status.GetCode(), 0) << status.GetErrorText();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        // Compares the whole list, so an additional, repeated or reordered message fails the case
        // just as a missing one does.
        EXPECT_EQ(Messages(), c.messages);
        // Every index array the polygons read holds one entry per corner.
        ZevLayer* layer = mesh->GetLayer(0);
        // The sum of all polygon sizes. The arrays below must match it: if a dropped polygon left
        // its UV or normal indices behind, every later corner would read a wrong entry.
        const int corners = mesh->GetPolygonVertexCount();
        // Cases with fewer inputs may have no layer, UVs or normals, so the check applies only
        // where they exist.
        if (ZevLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr) {
            EXPECT_EQ(uvs->GetIndexArray().GetCount(), corners);
        }
        if (ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr) {
            EXPECT_EQ(normals->GetIndexArray().GetCount(), corners);
        }
        // Remains of a cut list must not survive as polygons of one or two corners.
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            EXPECT_GE(mesh->GetPolygonSize(p), 3) << "polygon " << p;
    }
};

// Covers the three element kinds whose polygons are given directly: "triangles", "polylist" and
// "polygons".
TEST_F(ColladaPrimitiveLists, PolygonListsKeepWholePolygonsAndSayWhatIsLeftOut)
{
    for (const ColladaListCase& c : PolygonListCases())
        ExpectCase(c);
}

// The rule differs from polygons here: a damaged strip or fan keeps the triangles before the
// damage, since each of them is whole by itself.
TEST_F(ColladaPrimitiveLists, StripsAndFansKeepWholeTrianglesAndSayWhatIsLeftOut)
{
    for (const ColladaListCase& c : StripCases())
        ExpectCase(c);
}

// Lines and line strips: the polylines of the line read, and what is said.
struct ColladaLineCase {
    std::string what;
    std::string primitives;
    // Total of point indices over all polylines.
    int pointIndices;
    // One end point closes each polyline. Two separate lines give 4 indices and 2 end points, a
    // strip through three points gives 3 indices and 1 end point.
    int endPoints;
    std::vector<std::string> messages;
};

TEST_F(ColladaPrimitiveLists, LinesKeepWholeSegmentsAndSayWhatIsLeftOut)
{
    // The same kinds of damage as for polygons, with two corners as the smallest unit: "lines"
    // takes its corners in pairs, "linestrips" makes one polyline of each <p>.
    std::vector<ColladaLineCase> cases;
    for (int n = 1; n <= 3; ++n) {
        const std::string inputs = std::to_string(n) + " inputs: ";
        // Even with nothing in it the geometry must still become a line attribute, with 0 indices
        // and 0 end points.
        cases.push_back({inputs + "lines, empty <p/>", ListElement("lines", "1", n, "<p/>"), 0, 0,
                         {Warned("lines: count=\"1\" does not match the 0 lines its lists hold; the lists are "
                                     "read")}});
        // Four corners are two lines of two points each, and both are read in spite of the count.
        cases.push_back({inputs + "lines, count 0",
                         ListElement("lines", "0", n, "<p>" + ListCorners({0, 1, 2, 3}, n) + "</p>"), 4, 2,
                         {Warned("lines: count=\"0\" does not match the 2 lines its lists hold; the lists are "
                                     "read")}});
        // Three corners hold one line and a half. The message measures against the 4 * n values of
        // two lines, and the half leaves no index behind.
        cases.push_back({inputs + "lines, half a line",
                         ListElement("lines", "2", n, "<p>" + ListCorners({0, 1, 1}, n) + "</p>"), 2, 1,
                         {Said("lines: 1 line left out: <p> holds " + Values(3 * n) + " of " + Values(4 * n) +
                               " values" + PerVertex(n))}});
        // The first line takes 2 * n values, which makes the word value 2 * n + 1.
        cases.push_back({inputs + "lines, a word in <p>",
                         ListElement("lines", "2", n, "<p>" + ListCorners({0, 1}, n) + "x 2 3</p>"), 2, 1,
                         {Said("lines: value " + Values(2 * n + 1) +
                               " of <p> at line " + ListLine() + " (\"x\") is no index: the rest of <p> is left out")}});
        cases.push_back({inputs + "linestrips, empty <p/>", ListElement("linestrips", "1", n, "<p/>"), 0, 0,
                         {Warned("linestrips: count=\"1\" does not match the 0 line strips its lists hold; the "
                                     "lists are read")}});
        // The loss is counted in points here, not in lines: the second strip has one point of the
        // two it needs. The first strip is untouched, so 3 indices and 1 end point remain.
        cases.push_back({inputs + "linestrips, one point",
                         ListElement("linestrips", "2", n,
                                     "<p>" + ListCorners({0, 1, 2}, n) + "</p><p>" + ListCorners({3}, n) + "</p>"),
                         3, 1,
                         {Said("linestrips: 1 point left out: <p> holds " + Values(n) + " of " + Values(2 * n) +
                               " values" + PerVertex(n))}});
        // Dropping a value cuts the third corner, and the strip goes on with its first two points.
        // With one input there would be no cut corner, just a valid strip of two points.
        if (n > 1) {
            cases.push_back({inputs + "linestrips, <p> one value short",
                             ListElement("linestrips", "1", n, "<p>" + ListCornersShort({0, 1, 2}, n) + "</p>"), 2,
                             1,
                             {Said("linestrips: 1 point left out: <p> holds " + Values(3 * n - 1) + " of " +
                                   Values(3 * n) + " values" + PerVertex(n))}});
        }
    }
    // Does the work of ExpectCase for geometries that turn into a line instead of a mesh. The
    // assertions stand in the test body itself, so a fatal one ends the test and skips the cases
    // after it.
    for (const ColladaLineCase& c : cases) {
        SCOPED_TRACE(c.what + "\n" + c.primitives);
        StartCase();
        ASSERT_TRUE(ReadText(ColladaDocument(kColladaGeometryNode, ColladaQuadGeometry(c.primitives))))
            << status.GetErrorText();
        ZevNode* node = FindNode("n");
        ASSERT_NE(node, nullptr);
        ZevNodeAttribute* attribute = node->GetNodeAttribute();
        // Tests for null and for the class in one go, before the cast below takes the attribute
        // for a line.
        ASSERT_TRUE(attribute && attribute->GetClassId().Is(ZevLine::ClassId));
        auto* line = static_cast<ZevLine*>(attribute);
        EXPECT_EQ(line->GetIndexArraySize(), c.pointIndices);
        EXPECT_EQ(line->GetEndPointCount(), c.endPoints);
        EXPECT_EQ(Messages(), c.messages);
    }
}

// A word that starts as an integer and goes on ("3.5") is no index: none
// of it is read, and it is quoted whole.
TEST_F(ColladaPrimitiveLists, AWordHoldingMoreThanAnIntegerIsNoIndexQuotedWhole)
{
    const std::string rest = " is no index: the rest of <p> is left out";
    // Each bad word begins with a digit that a lenient integer parse would accept as 3: "3.5",
    // "3e0", "3.0" and "3,". Reading that 3 would complete the last triangle, so one polygon
    // instead of two shows that the word was refused as a whole. The <vcount> row does the same
    // for a polygon size and loses the 3 values that the second size would have claimed.
    const ColladaListCase cases[] = {
        {"triangles", ListElement("triangles", "2", 1, "<p>0 1 2 0 2 3.5</p>"), 1,
         {Said("triangles: value 6 of <p> at line " + ListLine() + " (\"3.5\")" + rest)}},
        {"triangles, two inputs", ListElement("triangles", "2", 2, "<p>0 0 1 1 2 2 0 0 2 2 3 3e0</p>"), 1,
         {Said("triangles: value 12 of <p> at line " + ListLine() + " (\"3e0\")" + rest)}},
        {"polylist", ListElement("polylist", "2", 1, "<vcount>3 3</vcount><p>0 1 2 0 2 3.5</p>"), 1,
         {Said("polylist: value 6 of <p> at line " + ListLine() + " (\"3.5\")" + rest)}},
        {"polygons", ListElement("polygons", "2", 1, "<p>0 1 2</p><p>0 2 3.0</p>"), 1,
         {Said("polygons: value 3 of <p> at line " + ListLine() + " (\"3.0\")" + rest)}},
        {"trifans", ListElement("trifans", "1", 1, "<p>0 1 2 3,</p>"), 1, {Said("trifans: value 4 of <p> at line " + ListLine() + " (\"3,\")" + rest)}},
        {"vcount", ListElement("polylist", "2", 1, "<vcount>3 3.0</vcount><p>0 1 2 0 2 3</p>"), 1,
         {Said("polylist: entry 2 of <vcount> at line " + ListLine() +
               " (\"3.0\") is no polygon size: the rest of <vcount> is left out, and with it 3 of the 6 values of "
               "<p>")}},
    };
    for (const ColladaListCase& c : cases)
        ExpectCase(c);
}

// The line of the last "<p>" of the document.
std::string LineOfLastP(const std::string& document)
{
    // Searches from the end because one case has two <p> elements and its bad index is in the
    // second. The line number counts from 1 and is right only if the text passed in is the same
    // document the reader gets.
    const auto at = static_cast<std::ptrdiff_t>(document.rfind("<p>"));
    return std::to_string(std::count(document.begin(), document.begin() + at, '\n') + 1);
}

// An index outside the array it reads, in any kind of list, is corrupt
// data: the geometry is not used and the read fails, naming the list, its
// line, the value and what it falls outside of.
TEST_F(ColladaPrimitiveLists, IndicesOutsideTheirArraysAreCorruptData)
{
    // The quad has 4 points and 4 UVs, valid from 0 to 3, and one normal, valid at 0. With two
    // inputs, value 4 is the UV index of the second corner; with three, value 6 is its normal
    // index. "+04" is a readable 4 and thus out of range, but is quoted as written. Negative
    // numbers are out of range too and not a way of leaving something out. Line breaks before some
    // lists move the expected line.
    const struct {
        std::string primitives;
        // "%L" stands for the line of the last "<p>".
        std::string damage;
    } cases[] = {
        {ListElement("triangles", "1", 1, "<p>0 1 9</p>"), "triangles: value 3 of <p> at line %L (\"9\") is outside the 4 points"},
        {ListElement("triangles", "1", 2, "\n\n<p>0 0 1 -1 2 2</p>"),
         "triangles: value 4 of <p> at line %L (\"-1\") is outside the 4 values of source \"uv\""},
        {ListElement("polylist", "1", 1, "<vcount>3</vcount><p>0 -1 2</p>"),
         "polylist: value 2 of <p> at line %L (\"-1\") is outside the 4 points"},
        {ListElement("polylist", "1", 3, "<vcount>3</vcount>\n<p>0 0 0 1 1 1 2 2 0</p>"),
         "polylist: value 6 of <p> at line %L (\"1\") is outside the 1 value of source \"nrm\""},
        {ListElement("polygons", "1", 1, "<p>0 1 4</p>"), "polygons: value 3 of <p> at line %L (\"4\") is outside the 4 points"},
        {ListElement("polygons", "1", 2, "<p>0 0 1 4 2 2</p>"),
         "polygons: value 4 of <p> at line %L (\"4\") is outside the 4 values of source \"uv\""},
        {ListElement("tristrips", "1", 1, "<p>0 1 2 -3</p>"),
         "tristrips: value 4 of <p> at line %L (\"-3\") is outside the 4 points"},
        {ListElement("tristrips", "1", 2, "<p>0 0 1 1 2 9</p>"),
         "tristrips: value 6 of <p> at line %L (\"9\") is outside the 4 values of source \"uv\""},
        {ListElement("trifans", "1", 1, "<p>0 1 2 +04</p>"), "trifans: value 4 of <p> at line %L (\"+04\") is outside the 4 points"},
        {ListElement("trifans", "1", 3, "<p>0 0 0 1 1 0 2 2 -1</p>"),
         "trifans: value 9 of <p> at line %L (\"-1\") is outside the 1 value of source \"nrm\""},
        {ListElement("lines", "1", 1, "\n<p>0 4</p>"), "lines: value 2 of <p> at line %L (\"4\") is outside the 4 points"},
        {ListElement("linestrips", "1", 2, "<p>0 0 -1 1</p>"),
         "linestrips: value 3 of <p> at line %L (\"-1\") is outside the 4 points"},
        {ListElement("triangles", "2", 1, "<p>0 1 2</p>\n<p>0 2 4</p>"),
         "triangles: value 3 of <p> at line %L (\"4\") is outside the 4 points"},
    };
    // In contrast to incomplete lists, nothing of the geometry is kept here, even where other
    // polygons in it are whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primitives);
        StartCase();
        EXPECT_EQ(ReadMesh(c.primitives), nullptr);
        std::string damage = "geometry \"g\": " + c.damage;
        // Rebuilds the document from the same primitives to find the line. Every row of this table
        // contains the placeholder; without it find would return npos and replace would throw.
        damage.replace(damage.find("%L"), 2,
                       LineOfLastP(ColladaDocument(kColladaGeometryNode, ColladaQuadGeometry(c.primitives))));
        // The same text has to arrive in two places: in the status behind the general wording for
        // corrupt data, and in the notification behind "ERROR: ".
        EXPECT_EQ(std::string(status.GetErrorText()), "Corrupted data structure: " + damage);
        EXPECT_TRUE(HasMessage("ERROR: " + damage)) << ::testing::PrintToString(Messages());
    }
}

// A point past the sources of "vertices" other than its positions has no
// UV or colour to read: corrupt data as any index past its array. Normals
// there whose count is not the points' are given per polygon vertex, and
// each polygon vertex needs one.
TEST_F(ColladaPrimitiveLists, VerticesPastTheirVertexSourcesAreCorruptData)
{
    // Makes a source of count tuples in which the last component is 1 and the others are 0; a
    // count of 2 and a stride of 3 give "0 0 1 0 0 1 ". As a normal that is a unit vector along Z,
    // so the values themselves are valid and only their number is under test.
    auto source = [](int count, int stride) {
        std::string values;
        for (int i = 0; i < count * stride; ++i)
            values += i % stride == stride - 1 ? "1 " : "0 ";
        return R"(<source id="extra"><float_array>)" + values + R"(</float_array><technique_common><accessor count=")" +
               std::to_string(count) + R"(" stride=")" + std::to_string(stride) + R"("/></technique_common></source>)";
    };
    // The geometry has 4 points but fewer extra values. Two UVs or colours are enough while the
    // triangle stays on points 0 and 1, and too few once it uses point 2. Three normals fail to
    // match the 4 points but match the 3 polygon vertices and are accepted that way; two match
    // neither.
    const struct {
        const char* semantic;
        std::string source;
        // The three corners of the one triangle, as the text of its <p>.
        const char* p;
        // Empty when the geometry reads.
        std::string damage;
    } cases[] = {
        {"TEXCOORD", source(2, 2), "0 1 0", ""},
        {"TEXCOORD", source(2, 2), "0 1 2",
         "triangles: value 3 of <p> at line %L (\"2\") is outside the 2 points with a TEXCOORD of <vertices>"},
        {"COLOR", source(2, 3), "0 1 0", ""},
        {"COLOR", source(2, 3), "0 1 2",
         "triangles: value 3 of <p> at line %L (\"2\") is outside the 2 points with a COLOR of <vertices>"},
        {"NORMAL", source(3, 3), "0 1 2", ""},
        {"NORMAL", source(2, 3), "0 1 2",
         "<vertices> gives 2 normals, neither one per point (4) nor one per polygon vertex (3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.semantic) + ": " + c.p);
        StartCase();
        // Written out here instead of using the quad geometry, because the additional source has
        // to be an input of <vertices> itself and not of the triangles.
        const std::string geometry = R"(<library_geometries><geometry id="g"><mesh>
            <source id="pos"><float_array count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array>
              <technique_common><accessor count="4" stride="3"/></technique_common></source>)" +
                                     c.source + R"(<vertices id="v"><input semantic="POSITION" source="#pos"/>
            <input semantic=")" + c.semantic + R"(" source="#extra"/></vertices>
            <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>)" +
                                     c.p + "</p></triangles></mesh></geometry></library_geometries>";
        const std::string document = ColladaDocument(kColladaGeometryNode, geometry);
        // An empty damage text means that the read has to succeed, so the expected result of
        // ReadText is derived from it.
        EXPECT_EQ(ReadText(document), c.damage.empty()) << status.GetErrorText();
        if (!c.damage.empty()) {
            std::string damage = "geometry \"g\": " + c.damage;
            // The message about the number of normals concerns <vertices> and names no line, so
            // the placeholder is replaced only where it occurs.
            if (const size_t at = damage.find("%L"); at != std::string::npos)
                damage.replace(at, 2, LineOfLastP(document));
            EXPECT_EQ(std::string(status.GetErrorText()), "Corrupted data structure: " + damage);
            EXPECT_TRUE(HasMessage("ERROR: " + damage)) << ::testing::PrintToString(Messages());
        }
    }
}

} // namespace
