// Triangle lists and polygon lists are read in bulk, straight into the
// mesh and its index arrays; "polygons" elements go polygon by polygon.
// The same polygons written either way must give the same mesh, array for
// array.

#include "collada_reader_test_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_array.h"
#include "scene/geometry/zev_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One input of a primitive: its semantic, source, set (-1: none) and
// place in the tuple.
struct ColladaPathInput {
    std::string semantic;
    std::string source;
    // Below zero the attribute is left out of the document.
    int set;
    int offset;
};

// One primitive: its inputs, tuple width, polygon sizes, every index in
// order, and the material symbol (empty: none).
struct ColladaPathPrimitive {
    std::vector<ColladaPathInput> inputs;
    // Indices per corner. It may be larger than the number of places the inputs name, which leaves
    // places nobody reads.
    int stride;
    std::vector<int> sizes;
    // Holds stride indices for each corner, polygon after polygon, so its length is the sum of the
    // sizes times the stride.
    std::vector<int> values;
    std::string material;
    // Written as "triangles" when every polygon has three corners.
    bool triangles;
    // Written polygon by polygon in either document: mixes the two ways.
    bool mixed = false;
};

// Point, normal, UV, second UV and color counts of the sources.
struct ColladaPathSources {
    int points, normals, uvs, uvs2, colors;
};

// Writes whole hundredths from -5 to 5. The generator is passed by reference, so each source goes
// on where the last one stopped.
std::string ColladaPathReals(int count, int width, std::mt19937& random)
{
    std::string text;
    std::uniform_int_distribution<int> value(-500, 500);
    for (int i = 0; i < count * width; ++i)
        text += std::to_string(value(random) / 100.0) + " ";
    return text;
}

// The array's count is in single numbers and the accessor's in elements: four UVs of width 2 are 8
// numbers with count 4 and stride 2.
std::string ColladaPathSource(const char* id, int count, int width, std::mt19937& random)
{
    return std::string("<source id=\"") + id + "\"><float_array count=\"" + std::to_string(count * width) + "\">" +
           ColladaPathReals(count, width, random) + "</float_array><technique_common><accessor count=\"" +
           std::to_string(count) + "\" stride=\"" + std::to_string(width) + "\"/></technique_common></source>";
}

// The range must lie inside the list, as nothing is checked here.
std::string ColladaPathJoin(const std::vector<int>& values, size_t from, size_t count)
{
    std::string text;
    for (size_t i = from; i < from + count; ++i)
        text += std::to_string(values[i]) + " ";
    return text;
}

// The document: in bulk (triangles and polylists) or polygon by polygon.
std::string ColladaPathDocument(const ColladaPathSources& sources, const std::vector<ColladaPathPrimitive>& primitives,
                                bool bulk, unsigned seed)
{
    // The sources are drawn from this seed before any primitive is written, so both forms of a
    // document with the same seed hold the same numbers and differ only in how the polygons are
    // listed.
    std::mt19937 random(seed);
    std::string text = R"(<library_effects><effect id="fx"><profile_COMMON><technique sid="t"><lambert/></technique></profile_COMMON></effect></library_effects>
        <library_materials><material id="ma"><instance_effect url="#fx"/></material>
        <material id="mb"><instance_effect url="#fx"/></material><material id="mc"><instance_effect url="#fx"/></material></library_materials>
        <library_geometries><geometry id="g" name="g"><mesh>)";
    text += ColladaPathSource("pos", sources.points, 3, random);
    text += ColladaPathSource("nrm", sources.normals, 3, random);
    text += ColladaPathSource("uv", sources.uvs, 2, random);
    text += ColladaPathSource("uv2", sources.uvs2, 2, random);
    text += ColladaPathSource("col", sources.colors, 3, random);
    text += R"(<vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>)";
    for (const ColladaPathPrimitive& primitive : primitives) {
        // A mixed primitive is written as "polygons" even in the bulk document, so the reader has
        // to pass from one way to the other within one mesh.
        const bool inBulk = bulk && !primitive.mixed;
        const char* kind = !inBulk ? "polygons" : primitive.triangles ? "triangles" : "polylist";
        text += std::string("<") + kind + " count=\"" + std::to_string(primitive.sizes.size()) + "\"" +
                (primitive.material.empty() ? "" : " material=\"" + primitive.material + "\"") + ">";
        for (const ColladaPathInput& input : primitive.inputs) {
            text += "<input semantic=\"" + input.semantic + "\" source=\"#" + input.source + "\" offset=\"" +
                    std::to_string(input.offset) + "\"" + (input.set < 0 ? "" : " set=\"" + std::to_string(input.set) + "\"") +
                    "/>";
        }
        if (inBulk) {
            // Triangles need no sizes, since each has three corners.
            if (!primitive.triangles)
                text += "<vcount>" + ColladaPathJoin(primitive.sizes, 0, primitive.sizes.size()) + "</vcount>";
            text += "<p>" + ColladaPathJoin(primitive.values, 0, primitive.values.size()) + "</p>";
        } else {
            size_t at = 0;
            for (int size : primitive.sizes) {
                // Each polygon takes its own run of the list: four corners at stride 3 take 12
                // indices, and the next polygon starts after them.
                const size_t count = static_cast<size_t>(size) * primitive.stride;
                text += "<p>" + ColladaPathJoin(primitive.values, at, count) + "</p>";
                at += count;
            }
        }
        text += std::string("</") + kind + ">";
    }
    text += "</mesh></geometry></library_geometries>";
    // Binds SA, SB and SC. The random primitives also use SX, which is left unbound on purpose of
    // coverage here, so both ways must treat an unknown symbol alike.
    return ColladaDocument(R"(<node id="n"><instance_geometry url="#g"><bind_material><technique_common>
        <instance_material symbol="SA" target="#ma"/><instance_material symbol="SB" target="#mb"/>
        <instance_material symbol="SC" target="#mc"/></technique_common></bind_material></instance_geometry></node>)",
                           text);
}

// Every array of a mesh, copied out.
struct ColladaMeshArrays {
    // Stays false, with empty arrays, when the document gave no mesh, so two refusals compare as
    // equal.
    bool read = false;
    std::string error;
    std::vector<double> points;
    // Three numbers for each polygon: where its corners start, its size and its group.
    std::vector<int> polygons;
    std::vector<int> polygonVertices;
    // Per layer and element: kind, mapping, reference, then the bytes of
    // the direct array and the index array.
    std::vector<std::vector<int>> elements;
    // Runs in step with elements and indices: the same position in the three lists is the same
    // layer element.
    std::vector<std::vector<unsigned char>> directs;
    std::vector<std::vector<int>> indices;
};

// Copies the raw bytes, so one function serves normals, UVs, colors and indices without knowing
// their types. A missing array and an empty one both give an empty result.
std::vector<unsigned char> ColladaPathBytes(ZevLayerElementArray* array)
{
    ZevLayerElementArrayStorage* storage = array ? array->GetStorage() : nullptr;
    if (!storage || storage->GetCount() == 0)
        return {};
    const unsigned char* data = storage->GetData();
    return std::vector<unsigned char>(data, data + static_cast<size_t>(storage->GetCount()) * storage->GetElementSize());
}

ColladaMeshArrays ColladaPathArrays(ZevMesh* mesh)
{
    ColladaMeshArrays arrays;
    if (!mesh)
        return arrays;
    const double* points = reinterpret_cast<const double*>(mesh->GetControlPoints());
    // A control point is four doubles, hence the factor.
    arrays.points.assign(points, points + 4 * mesh->GetControlPointsCount());
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        arrays.polygons.push_back(mesh->GetPolygonVertexIndex(p));
        arrays.polygons.push_back(mesh->GetPolygonSize(p));
        arrays.polygons.push_back(mesh->GetPolygonGroup(p));
    }
    arrays.polygonVertices.assign(mesh->GetPolygonVertices(),
                                  mesh->GetPolygonVertices() + mesh->GetPolygonVertexCount());
    for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        ZevLayer* layer = mesh->GetLayer(l);
        for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel; ++type) {
            // A channel type is asked for twice, first as a plain layer element and then as a UV
            // set. Other types have no UVs and skip the second round.
            for (int uv = 0; uv < 2; ++uv) {
                if (uv && !ZevLayerElement::IsChannel(type))
                    continue;
                ZevLayerElement* element = uv ? layer->GetUVs(type) : layer->GetLayerElementOfType(type);
                if (!element)
                    continue;
                // The order matters to readers of the list: the test of the repeated input looks
                // up the type at 1 and the UV flag at 2.
                arrays.elements.push_back({l, type, uv, element->GetMappingMode(), element->GetReferenceMode()});
                arrays.directs.push_back(ColladaPathBytes(element->DirectArrayOrNull()));
                const std::vector<unsigned char> bytes = ColladaPathBytes(element->IndexArrayOrNull());
                std::vector<int> values(bytes.size() / sizeof(int));
                // Copied rather than cast, since a byte buffer is not an array of ints. The check
                // keeps memcpy away from the null pointers empty vectors may hold.
                if (!bytes.empty())
                    std::memcpy(values.data(), bytes.data(), bytes.size());
                arrays.indices.push_back(values);
            }
        }
    }
    return arrays;
}

// What the refusal says of the damage, not where it stands: each document
// holds the value in a list of its own kind, at its own place.
std::string ColladaDamageSaid(const std::string& error)
{
    // Cuts from ": geometry " up to the opening of the quoted value: a text like 'bad index:
    // geometry g, list 2 ("77")' becomes 'bad index ("77")'. If either mark is missing the text is
    // compared whole.
    const size_t from = error.find(": geometry ");
    const size_t to = error.find(" (\"");
    return from == std::string::npos || to == std::string::npos ? error : error.substr(0, from) + error.substr(to);
}

// Uses EXPECT throughout, so one run shows which of the arrays differ, and each message names the
// case.
void ExpectSameColladaArrays(const ColladaMeshArrays& bulk, const ColladaMeshArrays& general, const std::string& what)
{
    EXPECT_EQ(bulk.read, general.read) << what;
    EXPECT_EQ(ColladaDamageSaid(bulk.error), ColladaDamageSaid(general.error)) << what;
    EXPECT_EQ(bulk.points, general.points) << what;
    EXPECT_EQ(bulk.polygons, general.polygons) << what;
    EXPECT_EQ(bulk.polygonVertices, general.polygonVertices) << what;
    EXPECT_EQ(bulk.elements, general.elements) << what;
    EXPECT_EQ(bulk.directs, general.directs) << what;
    EXPECT_EQ(bulk.indices, general.indices) << what;
}

// A random mesh over random sources: one to four primitives, each with
// some of the normals, UV sets and colors (at places of their own or
// shared) and now and then a place no array reads, polygons of one to seven corners (or triangles), a material or
// none, and now and then one index past its array.
std::vector<ColladaPathPrimitive> RandomColladaPrimitives(std::mt19937& random, const ColladaPathSources& sources)
{
    // Gives 0 to n - 1, so n must be at least 1.
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // The zero offsets are placeholders, replaced once the places are dealt out below.
    const ColladaPathInput optional[] = {
        {"NORMAL", "nrm", -1, 0}, {"TEXCOORD", "uv", 0, 0}, {"TEXCOORD", "uv2", 1, 0}, {"COLOR", "col", -1, 0}};
    const int counts[] = {sources.normals, sources.uvs, sources.uvs2, sources.colors};
    // An input chosen here is in each primitive of the mesh. One not chosen still turns up in
    // about a quarter of them, which gives meshes where only some primitives have it.
    bool common[4];
    for (bool& chosen : common)
        chosen = below(3) != 0;
    const char* const materials[] = {"", "SA", "SB", "SC", "SX"};
    std::vector<ColladaPathPrimitive> primitives(1 + below(4));
    const bool bad = below(6) == 0;
    for (ColladaPathPrimitive& primitive : primitives) {
        // Runs in step with the inputs: the size of the array each one reads.
        std::vector<int> bounds;
        primitive.inputs.push_back({"VERTEX", "v", -1, 0});
        bounds.push_back(sources.points);
        for (int i = 0; i < 4; ++i) {
            if (common[i] || below(4) == 0) {
                primitive.inputs.push_back(optional[i]);
                bounds.push_back(counts[i]);
            }
        }
        // Places in the order of the inputs; some inputs share the place
        // of an earlier one, and now and then a place no input reads.
        primitive.stride = 0;
        std::vector<int> lows, highs;
        for (size_t i = 0; i < primitive.inputs.size(); ++i) {
            // The first input has no earlier place to share, and by the second the stride is at
            // least 1, so the draw has a valid range.
            if (i > 0 && below(4) == 0) {
                primitive.inputs[i].offset = below(primitive.stride);
            } else {
                primitive.inputs[i].offset = primitive.stride++;
                highs.push_back(1 << 30);
            }
            // A shared place must suit each of its inputs, so it keeps the smallest array size: 30
            // points and 4 UVs at one place allow indices 0 to 3.
            int& high = highs[primitive.inputs[i].offset];
            high = bounds[i] < high ? bounds[i] : high;
        }
        // A semantic the reader knows nothing of: read, never kept.
        if (below(5) == 0) {
            // Its place keeps the 1 << 30 mark, which tells the loop below that no array limits
            // its values.
            primitive.inputs.push_back({"UNREAD", "v", -1, primitive.stride++});
            highs.push_back(1 << 30);
        }
        primitive.triangles = below(2) == 0;
        const int polygons = 1 + below(40);
        for (int p = 0; p < polygons; ++p)
            primitive.sizes.push_back(primitive.triangles ? 3 : 1 + below(7));
        for (int size : primitive.sizes) {
            for (int corner = 0; corner < size; ++corner) {
                // Places without a limit get numbers from -20 to 79, negative ones included, as no
                // input with an array looks at them. The order of the loops, polygon, corner,
                // place, is the one the document writer counts on.
                for (int place = 0; place < primitive.stride; ++place)
                    primitive.values.push_back(highs[place] == 1 << 30 ? below(100) - 20 : below(highs[place]));
            }
        }
        primitive.material = materials[below(5)];
        primitive.mixed = below(4) == 0;
    }
    if (bad) {
        ColladaPathPrimitive& primitive = primitives[below(static_cast<int>(primitives.size()))];
        // Far past any source, as the largest has 30 elements. The draw may also hit a place that
        // is not read, so a damaged list is not bound to be refused.
        primitive.values[below(static_cast<int>(primitive.values.size()))] = 1 << 20;
    }
    return primitives;
}

class ColladaReaderGeometryPaths : public ColladaReaderTest {
protected:
    // Each text into a scene of its own.
    ColladaMeshArrays Read(const std::string& text)
    {
        ColladaMeshArrays arrays;
        // A new scene for each text keeps the node "n" of an earlier document from being found
        // again.
        scene = ZevScene::Create(manager, "scene");
        const bool read = ReadText(text);
        ZevNode* node = FindNode("n");
        ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        // The cast needs the class check first, and a failed read leaves the arrays empty.
        if (read && attribute && attribute->GetClassId().Is(ZevMesh::ClassId))
            arrays = ColladaPathArrays(static_cast<ZevMesh*>(attribute));
        arrays.read = read && attribute;
        // Kept for refusals too, so that both ways must complain of the same damage. The null
        // check is needed because a std::string can't be built from a null pointer.
        arrays.error = status.GetErrorText() ? status.GetErrorText() : "";
        return arrays;
    }

    // Passes one seed to both documents, without which their sources would differ and so would the
    // meshes.
    void ExpectSameBothWays(const ColladaPathSources& sources, const std::vector<ColladaPathPrimitive>& primitives,
                            unsigned seed, const std::string& what)
    {
        const ColladaMeshArrays bulk = Read(ColladaPathDocument(sources, primitives, true, seed));
        const ColladaMeshArrays general = Read(ColladaPathDocument(sources, primitives, false, seed));
        ExpectSameColladaArrays(bulk, general, what);
    }
};

} // namespace

TEST_F(ColladaReaderGeometryPaths, TableOfPrimitivesGivesTheSameMeshBothWays)
{
    // Five points, two normals, four UVs, three second UVs and two colors. The last two cases step
    // just past these, with UV index 4 and point index 5.
    const ColladaPathSources sources{5, 2, 4, 3, 2};
    const ColladaPathInput vertex{"VERTEX", "v", -1, 0};
    const ColladaPathInput normal{"NORMAL", "nrm", -1, 1};
    // At place 2, so cases that use it without the normal leave place 1 unread. They put 9 there,
    // which is past each of the arrays and would show if it were taken for an index.
    const ColladaPathInput uv{"TEXCOORD", "uv", 0, 2};
    struct Case {
        const char* what;
        std::vector<ColladaPathPrimitive> primitives;
    } cases[] = {
        {"triangles with normals and UVs",
         {{{vertex, normal, uv}, 3, {3, 3}, {0, 0, 0, 1, 1, 1, 2, 0, 2, 0, 1, 3, 2, 0, 2, 4, 1, 1}, "", true}}},
        {"polylist of mixed sizes, the UVs at the point's place",
         {{{vertex, {"TEXCOORD", "uv", 0, 0}}, 1, {4, 1, 2}, {0, 1, 2, 3, 3, 1, 0}, "", false}}},
        {"normals and UVs sharing a place, one place unread",
         {{{vertex, {"NORMAL", "nrm", -1, 1}, {"TEXCOORD", "uv", 0, 1}, {"UNREAD", "v", -1, 2}}, 3, {3}, {4, 1, -9, 3, 0, 77, 2, 1, 5}, "", true}}},
        {"two primitives with materials, UVs in both",
         {{{vertex, uv}, 3, {3}, {0, 9, 1, 1, 9, 2, 2, 9, 3}, "SB", true},
          {{vertex, uv}, 3, {4}, {0, 9, 3, 1, 9, 2, 2, 9, 1, 3, 9, 0}, "SA", false}}},
        {"UVs in one primitive of two are dropped",
         {{{vertex, uv}, 3, {3}, {0, 9, 1, 1, 9, 2, 2, 9, 3}, "", true},
          {{vertex}, 1, {3}, {2, 3, 4}, "", true}}},
        {"two UV sets over three primitives",
         {{{vertex, uv, {"TEXCOORD", "uv2", 1, 1}}, 3, {3}, {0, 2, 1, 1, 1, 2, 2, 0, 3}, "SC", true},
          {{vertex, uv, {"TEXCOORD", "uv2", 1, 1}}, 3, {2, 5}, {0, 1, 0, 1, 0, 1, 2, 2, 2, 3, 1, 3, 4, 0, 0, 0, 2, 1, 1, 1, 2}, "", false},
          {{vertex, uv, {"TEXCOORD", "uv2", 1, 1}}, 3, {3}, {4, 2, 3, 3, 1, 2, 2, 0, 1}, "SA", true}}},
        {"polygon by polygon between bulk primitives",
         {{{vertex, uv}, 3, {3, 2}, {0, 9, 1, 1, 9, 2, 2, 9, 3, 3, 9, 0, 4, 9, 1}, "", false, true},
          {{vertex, uv}, 3, {3}, {2, 9, 2, 3, 9, 3, 4, 9, 0}, "", true},
          {{vertex, uv}, 3, {4}, {4, 9, 3, 3, 9, 2, 2, 9, 1, 1, 9, 0}, "", false, true},
          {{vertex, uv}, 3, {1, 3}, {0, 9, 0, 1, 9, 1, 2, 9, 2, 3, 9, 3}, "", false}}},
        {"a UV index past its array", {{{vertex, uv}, 3, {3}, {0, 0, 0, 1, 0, 1, 2, 0, 4}, "", true}}},
        {"a point index past its array", {{{vertex, uv}, 3, {3}, {0, 0, 0, 5, 0, 1, 2, 0, 3}, "", true}}},
    };
    for (const Case& test : cases)
        ExpectSameBothWays(sources, test.primitives, 1, test.what);
}

TEST_F(ColladaReaderGeometryPaths, RandomMeshesGiveTheSameMeshBothWays)
{
    // A fixed seed, so the same meshes come up in each run and the counts checked at the end don't
    // drift.
    std::mt19937 random(20261214);
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        // At least 1, because the generator draws indices below these counts.
        auto count = [&](int most) { return std::uniform_int_distribution<int>(1, most)(random); };
        const ColladaPathSources sources{count(30), count(20), count(20), count(20), count(10)};
        const std::vector<ColladaPathPrimitive> primitives = RandomColladaPrimitives(random, sources);
        // Read here rather than through ExpectSameBothWays, because the outcome of the bulk read
        // is counted afterwards.
        const ColladaMeshArrays bulk = Read(ColladaPathDocument(sources, primitives, true, round));
        const ColladaMeshArrays general = Read(ColladaPathDocument(sources, primitives, false, round));
        ExpectSameColladaArrays(bulk, general, "round " + std::to_string(round));
        // The comparison above has already checked that both ways agree on this, so counting one
        // is enough.
        refused += bulk.read ? 0 : 1;
    }
    // Both outcomes were met.
    EXPECT_GT(refused, 5);
    // With nearly all of the 150 rounds refused, the arrays would hardly be compared; with hardly
    // any, the errors wouldn't be.
    EXPECT_LT(refused, 145);
}

TEST_F(ColladaReaderGeometryPaths, AnElementTwiceInOnePrimitiveKeepsTheLastInput)
{
    // The later input replaces what the earlier gave, in bulk as polygon by
    // polygon, over two primitives as over one.
    const ColladaPathSources sources{4, 1, 4, 1, 1};
    // Both UV inputs name the same source and set and differ only in place. The corners are (0, 0,
    // 3), (1, 1, 2) and (2, 2, 1), so the first input gives 0, 1, 2 and the second 3, 2, 1.
    const ColladaPathInput vertex{"VERTEX", "v", -1, 0};
    const ColladaPathInput first{"TEXCOORD", "uv", 0, 1};
    const ColladaPathInput second{"TEXCOORD", "uv", 0, 2};
    const std::vector<ColladaPathPrimitive> one = {
        {{vertex, first, second}, 3, {3}, {0, 0, 3, 1, 1, 2, 2, 2, 1}, "", true}};
    const ColladaMeshArrays bulk = Read(ColladaPathDocument(sources, one, true, 3));
    // Agreement alone is not enough here, so the bulk mesh is checked against known indices before
    // the two ways are compared.
    ASSERT_TRUE(bulk.read);
    ASSERT_FALSE(bulk.indices.empty());
    bool found = false;
    for (size_t e = 0; e < bulk.elements.size(); ++e) {
        // Picks the diffuse UV set from the recorded elements: the type stands at 1, and a 1 at
        // place 2 marks an entry that came from GetUVs.
        if (bulk.elements[e][1] == ZevLayerElement::TextureDiffuse && bulk.elements[e][2] == 1) {
            EXPECT_EQ(bulk.indices[e], (std::vector<int>{3, 2, 1}));
            found = true;
        }
    }
    // Without the flag, a mesh that lost its UVs would pass the loop unchecked.
    EXPECT_TRUE(found);
    ExpectSameColladaArrays(bulk, Read(ColladaPathDocument(sources, one, false, 3)), "one primitive");
    // The first primitive has the input once at stride 2 and the second has it twice at stride 3,
    // so the replacement must leave the indices of the earlier primitive as they were.
    const std::vector<ColladaPathPrimitive> two = {
        {{vertex, first}, 2, {3}, {0, 0, 1, 1, 2, 2}, "", true},
        {{vertex, first, second}, 3, {4}, {0, 0, 3, 1, 1, 2, 2, 2, 1, 3, 3, 0}, "", false}};
    ExpectSameBothWays(sources, two, 4, "two primitives");
}
