// An OBJ cube converted to a COLLADA document by the built converter, the
// document parsed again with the XML library.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/written_collada_check.h"

namespace {

// A null element and an absent attribute both give "", so a lookup that found nothing shows up as
// a failed comparison in the test.
std::string ConvertedAttribute(const xmlNode* element, const char* name)
{
    xmlChar* value = element ? xmlGetProp(element, reinterpret_cast<const xmlChar*>(name)) : nullptr;
    const std::string text = value ? reinterpret_cast<const char*>(value) : "";
    // xmlGetProp returns an allocated copy that the caller must free; text already holds its own
    // copy by then.
    xmlFree(value);
    return text;
}

std::string ConvertedText(const xmlNode* element)
{
    xmlChar* value = element ? xmlNodeGetContent(element) : nullptr;
    const std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Without a name it returns every child element in document order. The element walk skips text
// nodes, so whitespace between tags is not counted; a null parent gives an empty list.
std::vector<xmlNode*> ConvertedChildren(const xmlNode* parent, const char* name = nullptr)
{
    std::vector<xmlNode*> children;
    for (xmlNode* child = parent ? xmlFirstElementChild(const_cast<xmlNode*>(parent)) : nullptr; child;
         child = xmlNextElementSibling(child)) {
        if (!name || xmlStrEqual(child->name, reinterpret_cast<const xmlChar*>(name)))
            children.push_back(child);
    }
    return children;
}

// Takes the first match in document order. A null parent gives null, so calls can be nested and a
// missing step carries through to the end.
xmlNode* ConvertedChild(const xmlNode* parent, const char* name)
{
    const std::vector<xmlNode*> children = ConvertedChildren(parent, name);
    return children.empty() ? nullptr : children.front();
}

// The UTC time text the writer puts into "created" and "modified".
std::string ConvertedTimeText(std::time_t seconds)
{
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-03.
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

class ObjToCollada : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the tree is freed however the test ends; document stays
    // null where nothing was parsed.
    void TearDown() override
    {
        if (document)
            xmlFreeDoc(document);
    }

    // Members are initialised in this order, and folder and outPath are each built from the one
    // before, so the order must stay.
    test_support::ScratchFolder scratch;
    std::string folder = scratch.Path().string();
    std::string outPath = folder + "/out.dae";
    xmlDoc* document = nullptr;
};

TEST_F(ObjToCollada, CubeBecomesAColladaDocument)
{
    // Taken just before and after the run, the two times bound the second the writer may stamp
    // into the document.
    const std::time_t before = std::time(nullptr);
    const std::string command =
        std::string("'") + ZEVCONVERT_BINARY + "' '" + TEST_SOURCE_DIR + "/cube.obj' '" + outPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(test_support::WrittenColladaProblems(outPath), "");

    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    document = xmlReadFile(outPath.c_str(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(document, nullptr);
    const xmlNode* root = xmlDocGetRootElement(document);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "COLLADA");
    EXPECT_EQ(ConvertedAttribute(root, "version"), "1.4.1");

    // "asset" first, the libraries that exist in the format's order, "scene" last.
    std::vector<std::string> names;
    for (const xmlNode* child : ConvertedChildren(root))
        names.push_back(reinterpret_cast<const char*>(child->name));
    const std::vector<std::string> expected = {"asset",           "library_materials",     "library_effects",
                                               "library_geometries", "library_visual_scenes", "scene"};
    // Comparing whole lists makes an extra, absent or reordered child of the root fail.
    EXPECT_EQ(names, expected);

    const xmlNode* asset = ConvertedChild(root, "asset");
    const xmlNode* unit = ConvertedChild(asset, "unit");
    EXPECT_EQ(ConvertedAttribute(unit, "meter"), "0.010000");
    EXPECT_EQ(ConvertedAttribute(unit, "name"), "centimeter");
    EXPECT_EQ(ConvertedText(ConvertedChild(asset, "up_axis")), "Y_UP");
    // The write's UTC time, once for both.
    const std::string created = ConvertedText(ConvertedChild(asset, "created"));
    EXPECT_EQ(ConvertedText(ConvertedChild(asset, "modified")), created);
    bool inRun = false;
    // The stamp holds whole seconds, so each second of the run is tried: before 100 and after 102
    // give three candidate texts.
    for (std::time_t second = before; second <= after && !inRun; ++second)
        inRun = created == ConvertedTimeText(second);
    EXPECT_TRUE(inRun) << created;

    // Eight corners; six quads as twelve triangles (Triangulate is on by default).
    const xmlNode* mesh = ConvertedChild(ConvertedChild(ConvertedChild(root, "library_geometries"), "geometry"), "mesh");
    // This is the first source in the mesh, so the positions have to be written ahead of other
    // sources. Eight corners of three coordinates make the 24.
    const xmlNode* positions = ConvertedChild(ConvertedChild(mesh, "source"), "float_array");
    EXPECT_EQ(ConvertedAttribute(positions, "count"), "24");
    int triangles = 0;
    // The sum over groups holds however the triangles are split among elements.
    for (const xmlNode* group : ConvertedChildren(mesh, "triangles"))
        triangles += std::atoi(ConvertedAttribute(group, "count").c_str());
    EXPECT_EQ(triangles, 12);
    EXPECT_TRUE(ConvertedChildren(mesh, "polylist").empty());
}

TEST_F(ObjToCollada, AMissingInputFailsAndWritesNothing)
{
    // The error output is discarded, so the expected failure does not clutter the test log.
    const std::string command = std::string("'") + ZEVCONVERT_BINARY + "' '" + folder + "/none.obj' '" + outPath +
                                "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    // access returns 0 when the file exists, so a nonzero result means no output was left behind.
    EXPECT_NE(access(outPath.c_str(), F_OK), 0);
}

} // namespace
