// A skin's vertex_weights are read by the offsets of their inputs, in any
// order the format allows; lists that hold otherwise than they say, and
// inputs missing or misplaced, are read as far as they are sound and said.

#include "collada_reader_test_support.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_skin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each cluster's influences by its name: (control point, weight) in order.
using ColladaInfluences = std::map<std::string, std::vector<std::pair<int, double>>>;

// The tests below rely on this model's contents: 1000 vertices with two influences each, 2000 in
// all, over 5 joints. Their counts and the input texts they search for are written out, so a
// changed model needs changed tests.
std::string ColladaSkinFile()
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/skin_2_influence.dae";
}

// Binary mode keeps the line ends as they are, so offsets and line counts taken from the string
// fit the text that is then read. A file that cannot be opened gives an empty string.
std::string ColladaFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of the first element named inside the skin's vertex_weights,
// from its start tag's end to its end tag.
std::pair<size_t, size_t> ColladaElementBody(const std::string& text, const std::string& element)
{
    // The search starts at vertex_weights because elements of the same name may stand earlier in
    // the file. The closing bracket is part of the pattern, so "<v>" does not match "<vcount>";
    // for the same reason an element with attributes is not found.
    const size_t open = text.find("<" + element + ">", text.find("<vertex_weights"));
    const size_t close = text.find("</" + element + ">", open);
    if (open == std::string::npos || close == std::string::npos)
        return {std::string::npos, 0};
    // Adds the name and its two brackets: for "v", three characters past the start of "<v>".
    const size_t start = open + element.size() + 2;
    return {start, close - start};
}

// Splits at white space of any kind; runs of blanks and line breaks give no empty words.
std::vector<std::string> ColladaWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The reverse of ColladaWords, with one blank between words and none at either end.
std::string ColladaJoined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Turns a scene into plain values that can be compared with ==. A test calls ReadInNewScene, then
// Influences for what the clusters hold and WeightMessages for what was said; as each read begins
// with a new scene and notification, both speak of that read alone.
class ColladaSkinWeights : public ColladaReaderTest {
protected:
    // The influences of every skin in the scene, by cluster name.
    ColladaInfluences Influences() const
    {
        ColladaInfluences influences;
        for (int s = 0; s < scene->GetSrcObjectCount<ZevSkin>(); ++s) {
            const ZevSkin* skin = scene->GetSrcObject<ZevSkin>(s);
            for (int c = 0; c < skin->GetClusterCount(); ++c) {
                const ZevCluster* cluster = skin->GetCluster(c);
                // The lookup creates the entry, so a cluster without influences still appears,
                // with an empty list. Comparisons depend on this: a skin that lost its weights
                // differs from a scene without a skin. Clusters of the same name would share one
                // list.
                auto& list = influences[cluster->GetName()];
                for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i)
                    list.emplace_back(cluster->GetControlPointIndices()[i], cluster->GetControlPointWeights()[i]);
            }
        }
        return influences;
    }

    static size_t InfluenceCount(const ColladaInfluences& influences)
    {
        size_t count = 0;
        for (const auto& [name, list] : influences)
            count += list.size();
        return count;
    }

    // Reads the text into a new scene; true when Read succeeded.
    bool ReadInNewScene(const std::string& text)
    {
        // Influences walks every skin in the scene, so without a new one the skins of earlier
        // reads would be counted again.
        scene = ZevScene::Create(manager, "");
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        return ReadText(text);
    }

    // The messages of the read about vertex_weights.
    std::vector<std::string> WeightMessages() const
    {
        std::vector<std::string> said;
        // Messages about other parts of the document are dropped; the rest keep their order, which
        // the comparisons check.
        for (const std::string& message : Messages()) {
            if (message.find("vertex_weights") != std::string::npos)
                said.push_back(message);
        }
        return said;
    }
};

// Joints ja and jb: ja holds vertices 0 and 1 at 1 and 0.25, jb vertices 1
// and 2 at 0.75 and 0.5. The weights are 1, 0.25, 0.75, 0.5 in the source.
std::string ColladaTwoJointSkin(const std::string& inputs, const std::string& v)
{
    // The <vcount> of 1 2 1 fixes four influences, so v must hold four times as many values as one
    // influence takes: 8 with two inputs at offsets 0 and 1, 12 when an offset reaches 2. The
    // caller has to keep inputs and v in step.
    return ColladaDocument(R"(<node id="ja" sid="ja" type="JOINT"/><node id="jb" sid="jb" type="JOINT"/>
        <node id="skinned"><instance_controller url="#skin"/></node>)",
                           R"(<library_geometries><geometry id="g"><mesh><source id="gp">
        <float_array>0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor count="3" stride="3"/></technique_common>
        </source><vertices id="gv"><input semantic="POSITION" source="#gp"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#gv" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>
        </library_geometries><library_controllers><controller id="skin"><skin source="#g">
        <source id="joints"><Name_array>ja jb</Name_array><technique_common><accessor count="2"/></technique_common></source>
        <source id="w"><float_array>1 0.25 0.75 0.5</float_array><technique_common><accessor count="4"/></technique_common></source>
        <joints><input semantic="JOINT" source="#joints"/></joints>
        <vertex_weights count="3">)" + inputs + "<vcount>1 2 1</vcount><v>" + v +
                               "</v></vertex_weights></skin></controller></library_controllers>");
}

TEST_F(ColladaSkinWeights, EitherInputOrderReadsTheSameClustersAndWeights)
{
    const char* joint0 = R"(<input semantic="JOINT" source="#joints" offset="0"/>)";
    const char* weight1 = R"(<input semantic="WEIGHT" source="#w" offset="1"/>)";
    const char* weight0 = R"(<input semantic="WEIGHT" source="#w" offset="0"/>)";
    const char* joint1 = R"(<input semantic="JOINT" source="#joints" offset="1"/>)";
    struct Case {
        std::string what;
        std::string inputs;
        std::string v;
    };
    // Each v says the same thing in another layout. With the weight at 0 and the joint at 1, "0 0
    // 1 0 2 1  3 1" reads as weight 1 for ja, then 0.25 for ja and 0.75 for jb, then 0.5 for jb.
    // In the last case each 9 belongs to the EXTRA input; it lies past the four weights and must
    // be skipped, not looked up.
    const Case cases[] = {
        {"joint at 0, weight at 1", std::string(joint0) + weight1, "0 0  0 1 1 2  1 3"},
        {"weight at 0, joint at 1", std::string(weight0) + joint1, "0 0  1 0 2 1  3 1"},
        {"weight at 1 listed first", std::string(weight1) + joint0, "0 0  0 1 1 2  1 3"},
        {"joint at 1 listed first", std::string(joint1) + weight0, "0 0  1 0 2 1  3 1"},
        // A third input widens each influence to three values.
        {"joint at 2, weight at 0, another input at 1",
         std::string(weight0) + R"(<input semantic="EXTRA" source="#w" offset="1"/>)" +
             R"(<input semantic="JOINT" source="#joints" offset="2"/>)",
         "0 9 0  1 9 0 2 9 1  3 9 1"},
    };
    // Compared exactly, without a tolerance: 1, 0.25, 0.75 and 0.5 all have exact binary values.
    const ColladaInfluences expected = {{"ja", {{0, 1.0}, {1, 0.25}}}, {"jb", {{1, 0.75}, {2, 0.5}}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadInNewScene(ColladaTwoJointSkin(c.inputs, c.v))) << c.what << ": " << status.GetErrorText();
        EXPECT_EQ(Influences(), expected) << c.what;
        // All these layouts are valid, so none may draw a message, not even a warning.
        EXPECT_EQ(WeightMessages(), std::vector<std::string>()) << c.what;
    }
}

// The real file's vertex_weights laid out anew, as valid by the format:
// the same clusters and weights.
TEST_F(ColladaSkinWeights, ARealSkinLaidOutAnyWayReadsTheSame)
{
    const std::string whole = ColladaFileText(ColladaSkinFile());
    ASSERT_TRUE(ReadInNewScene(whole)) << status.GetErrorText();
    const ColladaInfluences expected = Influences();
    // Guards the comparisons below: if the untouched file gave no influences, every case could
    // match by being just as empty.
    ASSERT_EQ(InfluenceCount(expected), 2000u);
    EXPECT_EQ(WeightMessages(), std::vector<std::string>());

    const std::string joint = R"(<input offset="0" semantic="JOINT" source="#pasted__pPipeShape1-skin-joints"/>)";
    const std::string weight = R"(<input offset="1" semantic="WEIGHT" source="#pasted__pPipeShape1-skin-weights"/>)";
    const size_t inputs = whole.find(joint);
    ASSERT_NE(inputs, std::string::npos);
    // The layouts are made by replacing one stretch that runs from the JOINT input to the end of
    // the WEIGHT input, so JOINT must come first in the file.
    ASSERT_GT(whole.find(weight), inputs);
    const auto [vAt, vLength] = ColladaElementBody(whole, "v");
    ASSERT_NE(vAt, std::string::npos);
    const std::vector<std::string> pairs = ColladaWords(whole.substr(vAt, vLength));
    ASSERT_EQ(pairs.size(), 4000u);

    // Each influence's values in the order the offsets give.
    auto laidOut = [&](const std::string& newInputs, const std::vector<int>& places, int stride) {
        // The first of places is the joint's position within an influence, the second the
        // weight's; a position given to neither is filled with 7. With places 2 and 0 and a stride
        // of 3, the pair "1 2" becomes "2 7 1".
        std::vector<std::string> values;
        for (size_t i = 0; i < pairs.size(); i += 2) {
            std::vector<std::string> influence(static_cast<size_t>(stride), "7");
            influence[static_cast<size_t>(places[0])] = pairs[i];
            influence[static_cast<size_t>(places[1])] = pairs[i + 1];
            values.insert(values.end(), influence.begin(), influence.end());
        }
        // The body of <v> is exchanged first. It lies behind the inputs, so the offset taken for
        // them from the whole file still holds in the new text.
        std::string text = whole.substr(0, vAt) + ColladaJoined(values) + whole.substr(vAt + vLength);
        const size_t end = text.find(weight) + weight.size();
        return text.substr(0, inputs) + newInputs + text.substr(end);
    };
    auto input = [](const char* semantic, const char* source, int offset) {
        return std::string("<input offset=\"") + std::to_string(offset) + "\" semantic=\"" + semantic +
               "\" source=\"#pasted__pPipeShape1-skin-" + source + "\"/>";
    };
    struct Case {
        const char* what;
        std::string inputs;
        std::vector<int> places;
        int stride;
    };
    // The two cases of three values name only two inputs, leaving one offset that no input claims.
    // The width of an influence must therefore come from the highest offset plus one, here 3, and
    // not from the number of inputs; a width of 2 would read the fillers as indices.
    const Case cases[] = {
        {"weight listed first", input("WEIGHT", "weights", 1) + input("JOINT", "joints", 0), {0, 1}, 2},
        {"weight at 0, joint at 1", input("JOINT", "joints", 1) + input("WEIGHT", "weights", 0), {1, 0}, 2},
        {"three values an influence", input("WEIGHT", "weights", 2) + input("JOINT", "joints", 0), {0, 2}, 3},
        {"three values, joint last", input("JOINT", "joints", 2) + input("WEIGHT", "weights", 0), {2, 0}, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadInNewScene(laidOut(c.inputs, c.places, c.stride))) << c.what << ": " << status.GetErrorText();
        EXPECT_EQ(Influences(), expected) << c.what;
        EXPECT_EQ(WeightMessages(), std::vector<std::string>()) << c.what;
    }
}

// The real file changed in one place: what is sound is read, and what the
// lists hold otherwise than they say is said; a layout that cannot be read
// reads no weights, with the reason.
TEST_F(ColladaSkinWeights, ARealSkinChangedInOnePlaceIsReadAsFarAsSoundAndSaid)
{
    const std::string whole = ColladaFileText(ColladaSkinFile());
    ASSERT_TRUE(ReadInNewScene(whole)) << status.GetErrorText();
    const ColladaInfluences expected = Influences();
    // What remains when the last vertex, number 999, loses its weights. Taking from the back is
    // enough as long as each list runs in vertex order; the count of 1998, two fewer than 2000,
    // confirms it.
    ColladaInfluences withoutLast = expected;
    for (auto& [name, list] : withoutLast) {
        while (!list.empty() && list.back().first == 999)
            list.pop_back();
    }
    ASSERT_EQ(InfluenceCount(withoutLast), 1998u);
    // Every cluster by name with an empty list: when no weights can be read, the clusters are
    // still expected to be made.
    ColladaInfluences none;
    for (const auto& [name, list] : expected)
        none[name];

    // The two prefixes mark a difference the cases keep to: ERROR when values or weights are left
    // out, Warning when everything is still read.
    const std::string label = "ERROR: controller \"pasted__pPipeShape1-skin\": vertex_weights: ";
    const std::string warning = "Warning: controller \"pasted__pPipeShape1-skin\": vertex_weights: ";
    const auto [vAt, vLength] = ColladaElementBody(whole, "v");
    const auto [countsAt, countsLength] = ColladaElementBody(whole, "vcount");
    const std::string v = whole.substr(vAt, vLength);
    const std::string counts = whole.substr(countsAt, countsLength);
    // Trailing blanks go first; otherwise the cut at the last blank would remove only a blank and
    // no value. "4 5 " becomes "4 5", then "4".
    const std::string vLast = v.substr(0, v.find_last_not_of(' ') + 1);
    const std::string vWithoutLast = vLast.substr(0, vLast.rfind(' '));
    const std::string countsLast = counts.substr(0, counts.find_last_not_of(' ') + 1);
    const std::string countsWithoutLast = countsLast.substr(0, countsLast.rfind(' '));

    // The line of the vertex weights' list.
    const auto lineOf = [&whole](const char* list) {
        // Counts the line breaks before the list's start tag, plus one. The count is made on the
        // unchanged text, which suits the cases using it, since they alter only words after that
        // tag.
        const auto at = static_cast<std::ptrdiff_t>(whole.find(list, whole.find("<vertex_weights")));
        return std::to_string(std::count(whole.begin(), whole.begin() + at, '\n') + 1);
    };

    // The first occurrence of from is replaced by to; said lists every expected message about
    // vertex_weights, in order. The influences of two cases, a word in <vcount> and a joint past
    // the joints, are not compared: the loop knows those by their what text, so renaming them
    // there alone would break the test.
    struct Case {
        const char* what;
        std::string from;
        std::string to;
        ColladaInfluences influences;
        std::vector<std::string> said;
    };
    const std::string jointInput = R"(<input offset="0" semantic="JOINT" source="#pasted__pPipeShape1-skin-joints"/>)";
    const std::string weightInput =
        R"(<input offset="1" semantic="WEIGHT" source="#pasted__pPipeShape1-skin-weights"/>)";
    // The numbers follow from 1000 vertices times 2 influences times 2 values, 4000 in all. One
    // value short, vertex 999 loses both influences, although its first is complete. With 999
    // entries, <vcount> asks for 3996 values and leaves 4 over; with 1001 it asks for 4004, and
    // only the added vertex goes without. A bad word in <v> costs the weights of all vertices,
    // whereas one in <vcount> costs those from that entry on.
    const Case cases[] = {
        {"<v> one value short", "<v>" + v + "</v>", "<v>" + vWithoutLast + "</v>", withoutLast,
         {label + "the weights of 1 vertex left out: <v> holds 3999 of the 4000 values <vcount> asks (2 per "
                  "influence)"}},
        {"<v> two values long", "<v>" + v + "</v>", "<v>" + v + " 1 2</v>", expected,
         {label + "2 values of <v> left out: <vcount> gives no influence for them"}},
        {"<vcount> one entry short", "<vcount>" + counts + "</vcount>", "<vcount>" + countsWithoutLast + "</vcount>",
         withoutLast, {label + "4 values of <v> left out: <vcount> gives no influence for them"}},
        {"<vcount> one entry long", "<vcount>" + counts + "</vcount>", "<vcount>" + counts + " 2</vcount>", expected,
         {label + "the weights of 1 vertex left out: <v> holds 4000 of the 4004 values <vcount> asks (2 per "
                  "influence)"}},
        {"count one short", "<vertex_weights count=\"1000\">", "<vertex_weights count=\"999\">", expected,
         {warning + "count=\"999\" does not match the 1000 vertices its <vcount> holds; the lists are read"}},
        {"count one long", "<vertex_weights count=\"1000\">", "<vertex_weights count=\"1001\">", expected,
         {warning + "count=\"1001\" does not match the 1000 vertices its <vcount> holds; the lists are read"}},
        {"count no number", "<vertex_weights count=\"1000\">", "<vertex_weights count=\"many\">", expected,
         {warning + "count=\"many\" does not match the 1000 vertices its <vcount> holds; the lists are read"}},
        {"no JOINT input", jointInput, "", none, {label + "no JOINT input: no weights are read"}},
        {"no WEIGHT input", weightInput, "", none, {label + "no WEIGHT input: no weights are read"}},
        {"JOINT offset no number", "offset=\"0\" semantic=\"JOINT\" source=\"#pasted__pPipeShape1-skin-joints\"/>",
         "offset=\"one\" semantic=\"JOINT\" source=\"#pasted__pPipeShape1-skin-joints\"/>", none,
         {label + "input JOINT has offset=\"one\", which is no offset: no weights are read"}},
        {"WEIGHT offset negative", "offset=\"1\" semantic=\"WEIGHT\"", "offset=\"-1\" semantic=\"WEIGHT\"", none,
         {label + "input WEIGHT has offset=\"-1\", which is no offset: no weights are read"}},
        {"JOINT offset missing", "offset=\"0\" semantic=\"JOINT\" source=\"#pasted__pPipeShape1-skin-joints\"/>",
         "semantic=\"JOINT\" source=\"#pasted__pPipeShape1-skin-joints\"/>", expected,
         {warning + "input JOINT has no offset: read at offset 0, its place"}},
        {"a word in <v>", "<v>0 1 1 2 0 3", "<v>0 1 one 2 0 3", ColladaInfluences(none),
         {label + "value 3 of <v> at line " + lineOf("<v>") + " (\"one\") is no index: the weights of 1000 vertices are left out"}},
        {"a word in <vcount>", "<vcount>2 2 2", "<vcount>2 two 2", ColladaInfluences(none),
         {label + "entry 2 of <vcount> at line " + lineOf("<vcount>") + " (\"two\") is no influence count: the rest of <vcount> is left out",
          label + "3996 values of <v> left out: <vcount> gives no influence for them"}},
        {"a joint past the joints", "<v>0 1 1 2 0 3", "<v>7 1 1 2 0 3", ColladaInfluences(),
         {label + "1 influence of joints past the 5 joints left out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t at = whole.find(c.from);
        // Makes sure the change really takes place: if the model no longer held this text, the
        // case would have nothing to alter.
        ASSERT_NE(at, std::string::npos);
        const std::string changed = whole.substr(0, at) + c.to + whole.substr(at + c.from.size());
        // Faults in the weights never fail the read as a whole; they show only in the messages and
        // in what the clusters hold.
        ASSERT_TRUE(ReadInNewScene(changed)) << status.GetErrorText();
        EXPECT_EQ(WeightMessages(), c.said);
        const ColladaInfluences read = Influences();
        if (std::string(c.what) == "a word in <vcount>") {
            // Vertex 0 keeps its two influences.
            ColladaInfluences first = none;
            // Entry 2 is the bad one, so only the first count of 2 stands. It uses 4 values, which
            // leaves the 3996 named in the message. Starting from none keeps the clusters that do
            // not touch vertex 0 in the comparison, with empty lists.
            for (const auto& [name, list] : expected) {
                for (const auto& influence : list) {
                    if (influence.first == 0)
                        first[name].push_back(influence);
                }
            }
            EXPECT_EQ(read, first);
        } else if (std::string(c.what) == "a joint past the joints") {
            // Only vertex 0's first influence goes.
            EXPECT_EQ(InfluenceCount(read), 1999u);
        } else {
            EXPECT_EQ(read, c.influences);
        }
    }
}

} // namespace
