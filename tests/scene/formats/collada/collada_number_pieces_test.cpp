// The block-wise word finder and the readers that take large number texts
// in pieces on several threads, against reading one number after another.

#include "collada_reader_test_support.h"

#include "scene/formats/collada/collada_number_chunks.h"
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reader cuts only very large texts in pieces; this program's texts of
// a few megabytes are cut as well, so that every large-text test here also
// reads in pieces on several threads.
class ColladaPiecesEverywhere : public ::testing::Environment {
public:
    void SetUp() override { ColladaNumberScan::SetSplitBytes(2 * ColladaNumberScan::kChunkBytes); }
    void TearDown() override { ColladaNumberScan::SetSplitBytes(ColladaNumberScan::kSplitBytes); }
};

[[maybe_unused]] ::testing::Environment* const kPiecesEverywhere =
    ::testing::AddGlobalTestEnvironment(new ColladaPiecesEverywhere);

} // namespace

namespace {

// Word starts in [from, to) found byte by byte.
std::vector<const char*> ReferenceWordStarts(const char* from, const char* to)
{
    std::vector<const char*> starts;
    bool previousBlank = true;
    for (const char* p = from; p < to; ++p) {
        const bool blank = ColladaNumberScan::IsSpace(*p);
        if (!blank && previousBlank)
            starts.push_back(p);
        previousBlank = blank;
    }
    return starts;
}

} // namespace

TEST(ColladaNumberPieces, WordStartsMatchByteByByteOverEveryByteValue)
{
    std::mt19937_64 random(4);
    // Every byte value but the terminating zero, blanks more often.
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<size_t>(random() % 700), ' ');
        for (char& c : text) {
            const unsigned pick = static_cast<unsigned>(random() % 400);
            c = pick < 255 ? static_cast<char>(1 + pick) : " \t\n\v\f\r"[pick % 6];
        }
        const char* begin = text.c_str();
        const char* limit = begin + text.size();
        const size_t fromOffset = text.empty() ? 0 : static_cast<size_t>(random() % (text.size() + 1));
        const char* from = begin + fromOffset;
        const char* to = from + static_cast<size_t>(random() % (static_cast<size_t>(limit - from) + 1));
        const std::vector<const char*> expected = ReferenceWordStarts(from, to);
        std::vector<const char*> found;
        const bool through = ColladaNumberScan::ForEachWordStart(from, to, limit, [&](const char* start, int length) {
            found.push_back(start);
            // A length given is the word's own.
            const char* end = start;
            while (end < limit && !ColladaNumberScan::IsSpace(*end))
                ++end;
            EXPECT_TRUE(length == 0 || length == end - start) << length << " " << (end - start);
            return true;
        });
        EXPECT_TRUE(through);
        ASSERT_EQ(found, expected) << "round " << round;
        ASSERT_EQ(ColladaNumberScan::CountWords(from, to, limit), static_cast<long long>(expected.size()));
        // Stopping at a word stops there.
        if (!expected.empty()) {
            const size_t stopAt = static_cast<size_t>(random() % expected.size());
            size_t visited = 0;
            const bool through = ColladaNumberScan::ForEachWordStart(from, to, limit, [&](const char*, int) {
                return visited++ != stopAt;
            });
            EXPECT_FALSE(through);
            EXPECT_EQ(visited, stopAt + 1);
        }
    }
}

namespace {

// The words of the table, then random words over the alphabet, each alone
// at the text's end or followed by a blank and more: the one-step reader
// of whole words against the bounded scanner read up to a blank or the end.
template <typename Value, typename Bounded, typename Whole>
void ExpectWholeWordsAgree(uint64_t seed, const std::string& alphabet, const std::vector<std::string>& table,
                           Bounded bounded, Whole whole)
{
    std::mt19937_64 random(seed);
    for (size_t round = 0; round < 30000; ++round) {
        std::string word = round < table.size() ? table[round] : "";
        for (int i = word.empty() ? 1 + static_cast<int>(random() % 12) : 0; i > 0; --i)
            word += alphabet[random() % alphabet.size()];
        const bool atEnd = random() % 4 == 0;
        const std::string text = word + (atEnd ? "" : "\t5" + std::string(40, ' '));
        const char* start = text.c_str();
        const char* limit = start + text.size();
        Value expected{};
        const char* end = nullptr;
        const bool complete = bounded(start, limit, expected, end) && ColladaNumberScan::EndsWord(end, limit);
        // The length is known only when the blank after the word is.
        for (int known : {0, atEnd ? 0 : static_cast<int>(word.size())}) {
            Value value{};
            ASSERT_EQ(whole(start, known, limit, value), complete) << word;
            if (complete) {
                ASSERT_EQ(std::memcmp(&value, &expected, sizeof(Value)), 0) << word;
            }
        }
    }
}

} // namespace

TEST(ColladaNumberPieces, WholeWordIntegersEqualTheBoundedScanner)
{
    ExpectWholeWordsAgree<int>(
        9, "0123456789000-+.x9e", {"0", "00000005", "12345678", "123456789", "99999999999", "-5", "+5", "5-3", "7x"},
        [](const char* p, const char* limit, int& value, const char*& end) {
            return ColladaNumberScan::ScanIntBefore(p, limit, value, end);
        },
        [](const char* start, int length, const char* limit, int& value) {
            return ColladaNumberScan::ScanWordInt(start, length, limit, value);
        });
}

TEST(ColladaNumberPieces, WholeWordRealsEqualTheBoundedScanner)
{
    ExpectWholeWordsAgree<double>(
        10, "0123456789.0123456789.-+e9x",
        {".", "-.", "5.", ".5", "-.5", "+5", "-0", "-0.000", "1.2.3", "12345678", "1234567.", ".1234567", "-1234567",
         "7.20174", "99999999", "0.1e1", "--1", "1-", "+.", "8.x"},
        [](const char* p, const char* limit, double& value, const char*& end) {
            return ColladaNumberScan::ScanDoubleBefore(p, limit, value, end);
        },
        [](const char* start, int length, const char* limit, double& value) {
            return ColladaNumberScan::ScanWordDouble(start, length, limit, value);
        });
}

TEST(ColladaNumberPieces, PiecesEndAtBlanksAndCoverTheText)
{
    std::string text;
    for (int i = 0; i < 400000; ++i)
        text += i % 7 ? "12.5 " : "-3\n\t";
    const char* begin = text.c_str();
    const char* limit = begin + text.size();
    const ColladaNumberScan::TextChunks chunks = ColladaNumberScan::SplitAtBlanks(begin, limit, 8);
    ASSERT_GT(chunks.count, 1);
    ASSERT_LE(chunks.count, 8);
    EXPECT_EQ(chunks.bounds[0], begin);
    EXPECT_EQ(chunks.bounds[chunks.count], limit);
    long long words = 0;
    for (int i = 0; i < chunks.count; ++i) {
        EXPECT_LT(chunks.bounds[i], chunks.bounds[i + 1]);
        if (i > 0) {
            EXPECT_TRUE(ColladaNumberScan::IsSpace(*chunks.bounds[i]));
        }
        words += ColladaNumberScan::CountWords(chunks.bounds[i], chunks.bounds[i + 1], limit);
    }
    EXPECT_EQ(words, 400000);
    // A text without a blank stays whole; a small one too.
    const std::string solid(3 * ColladaNumberScan::kChunkBytes, '7');
    EXPECT_EQ(ColladaNumberScan::SplitAtBlanks(solid.c_str(), solid.c_str() + solid.size(), 8).count, 1);
    EXPECT_EQ(ColladaNumberScan::SplitAtBlanks(begin, begin + 1000, 8).count, 1);
}

namespace {

// CopyReals as it reads one number after another through the full parser;
// position is where the next value would have gone.
int ReferenceCopyReals(const char* text, double* out, long long capacity, int first, int taken, int stride,
                       int lead, int per, int width, double fill, long long& position)
{
    position = 0;
    int written = 0, inGroup = 0, inElement = 0;
    const char* cursor = text;
    for (;;) {
        cursor = ColladaNumberScan::SkipSpace(cursor);
        if (!*cursor)
            break;
        double value = 0.0;
        const char* next = cursor;
        if (!ColladaSupport::ParseDouble(cursor, value, &next) && next == cursor)
            break;
        cursor = next;
        if (inGroup >= first && inGroup < first + taken) {
            if (inElement == 0) {
                for (int f = 0; f < lead; ++f) {
                    if (position >= capacity)
                        return 0;
                    out[position++] = fill;
                }
            }
            if (position >= capacity)
                return 0;
            out[position++] = value;
            ++written;
            if (++inElement == per) {
                for (int f = lead + per; f < width; ++f) {
                    if (position >= capacity)
                        return 0;
                    out[position++] = fill;
                }
                inElement = 0;
            }
        }
        if (++inGroup == stride)
            inGroup = 0;
    }
    return written;
}

// About count reals as writers print them, with assorted blanks.
std::string RandomRealsText(std::mt19937_64& random, int count)
{
    std::string text;
    char number[48];
    const char* blanks[] = {" ", " ", " ", "\n", "\t", " \r\n", "  "};
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(static_cast<long long>(random() % 20000001) - 10000000) / 1000.0;
        switch (random() % 10) {
        case 0: std::snprintf(number, sizeof(number), "%.9g", x); break;
        case 1: std::snprintf(number, sizeof(number), "%.3e", x); break;
        case 2: std::snprintf(number, sizeof(number), "%d", static_cast<int>(random() % 1000)); break;
        case 3: std::snprintf(number, sizeof(number), "%.12f", x); break;
        default: std::snprintf(number, sizeof(number), "%.*f", static_cast<int>(random() % 8), x); break;
        }
        text += number;
        text += blanks[random() % 7];
    }
    return text;
}

struct ColladaRealsLayout {
    int first, taken, stride, lead, per, width;
};

// The word fault, between blanks, at the first blank from at on.
void InsertFaultWord(std::string& text, size_t at, const char* fault)
{
    while (at < text.size() && !ColladaNumberScan::IsSpace(text[at]))
        ++at;
    text.insert(at, std::string(" ") + fault + " ");
}

// CopyReals of text into room values, capacity of them usable, gives what
// one number after another gives.
void ExpectCopyRealsLikeReference(const std::string& text, const ColladaRealsLayout& layout, long long room,
                                  long long capacity, int trial)
{
    std::vector<double> out(static_cast<size_t>(room), -1.0), expected(static_cast<size_t>(room), -1.0);
    long long position = 0;
    const int wanted = ReferenceCopyReals(text.c_str(), expected.data(), capacity, layout.first, layout.taken,
                                          layout.stride, layout.lead, layout.per, layout.width, 9.0, position);
    const int written = ColladaSupport::CopyReals(text.c_str(), out.data(), capacity, layout.first, layout.taken,
                                                  layout.stride, layout.lead, layout.per, layout.width, 9.0);
    ASSERT_EQ(written, wanted) << "trial " << trial;
    if (wanted > 0) {
        ASSERT_EQ(std::memcmp(out.data(), expected.data(), sizeof(double) * static_cast<size_t>(position)), 0)
            << "trial " << trial;
    }
}

} // namespace

TEST(ColladaNumberPieces, LargeRealTextsGiveWhatOneNumberAfterAnotherGives)
{
    std::mt19937_64 random(5);
    // Plain layouts (read in pieces) and one with lead values (read in one go).
    const ColladaRealsLayout layouts[] = {
        {0, 1, 1, 0, 1, 1}, {0, 3, 3, 0, 3, 4}, {0, 2, 2, 0, 2, 2}, {0, 3, 4, 0, 3, 4}, {1, 2, 3, 1, 2, 4}};
    // Words that stop the reading, end it with a value, or hold two numbers.
    const char* faults[] = {"x", "1e2000", "7-3", ".", "-", "1.5.5", "0x10", "\x01", "+.5e-3", "123456789012345678"};
    const int count = 240000;
    const std::string clean = RandomRealsText(random, count);
    ASSERT_GT(clean.size(), static_cast<size_t>(2 * ColladaNumberScan::kChunkBytes));
    for (int trial = 0; trial < 24; ++trial) {
        std::string text = clean;
        // A fault somewhere, often late (in a later piece).
        if (trial > 0)
            InsertFaultWord(text, static_cast<size_t>(random() % text.size()), faults[trial % 10]);
        // Enough room, or room for only part of the values.
        const long long room = 2LL * count + 64;
        ExpectCopyRealsLikeReference(text, layouts[trial % 5], room, trial % 3 == 2 ? room / 3 : room, trial);
        if (HasFatalFailure())
            return;
    }
}

TEST(ColladaNumberPieces, SmallRealTextsGiveWhatOneNumberAfterAnotherGives)
{
    // Texts read in one go: every layout, a fault here and there, room for
    // all values or part of them.
    std::mt19937_64 random(7);
    const ColladaRealsLayout layouts[] = {{0, 1, 1, 0, 1, 1}, {0, 3, 3, 0, 3, 4}, {0, 2, 2, 0, 2, 2},
                                          {0, 3, 4, 0, 3, 4}, {0, 3, 3, 0, 3, 3}, {1, 2, 3, 1, 2, 4}};
    const char* faults[] = {"", "x", "1e2000", "7-3", ".", "-", "1.5.5", "0x10", "+.5e-3", "0.5abc"};
    for (int trial = 0; trial < 600; ++trial) {
        const int count = 1 + static_cast<int>(random() % 400);
        std::string text = RandomRealsText(random, count);
        InsertFaultWord(text, static_cast<size_t>(random() % (text.size() + 1)), faults[trial % 10]);
        ASSERT_LT(text.size(), static_cast<size_t>(ColladaNumberScan::SplitBytes()));
        const long long room = 2LL * count + 64;
        const long long capacity = trial % 3 == 2 ? static_cast<long long>(random() % static_cast<unsigned>(room)) : room;
        ExpectCopyRealsLikeReference(text, layouts[trial % 6], room, capacity, trial);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// A geometry "g" of points point positions (and as many normals and UVs)
// and one triangle list whose "p" text is given: VERTEX and NORMAL share
// the tuple's first place, TEXCOORD has the second.
std::string ColladaSharedPlaceTriangles(int points, const std::string& p, const std::string& vcount = "")
{
    const std::string kind = vcount.empty() ? "triangles" : "polylist";
    std::string positions, uvs;
    for (int i = 0; i < points; ++i) {
        positions += std::to_string(i) + " 0 " + std::to_string(i % 7) + " ";
        uvs += std::to_string(i % 11) + " 0.5 ";
    }
    return R"(<library_geometries><geometry id="g"><mesh>
      <source id="pos"><float_array count=")" + std::to_string(3 * points) + R"(">)" + positions + R"(</float_array>
        <technique_common><accessor count=")" + std::to_string(points) + R"(" stride="3"/></technique_common></source>
      <source id="nrm"><float_array count=")" + std::to_string(3 * points) + R"(">)" + positions + R"(</float_array>
        <technique_common><accessor count=")" + std::to_string(points) + R"(" stride="3"/></technique_common></source>
      <source id="uv"><float_array count=")" + std::to_string(2 * points) + R"(">)" + uvs + R"(</float_array>
        <technique_common><accessor count=")" + std::to_string(points) + R"(" stride="2"/></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>
      <)" + kind + R"( count="1"><input semantic="VERTEX" source="#v" offset="0"/>
        <input semantic="NORMAL" source="#nrm" offset="0"/><input semantic="TEXCOORD" source="#uv" offset="1" set="0"/>
        )" + (vcount.empty() ? "" : "<vcount>" + vcount + "</vcount>") + "<p>" + p + "</p></" + kind +
           "></mesh></geometry></library_geometries>";
}

// "Corrupted data structure: geometry "g": triangles: " and the line of
// the "p" (and "vcount") of the list of that kind.
std::string ColladaCorruptList(const std::string& kind)
{
    return "Corrupted data structure: geometry \"g\": " + kind + ": ";
}

std::string ColladaListLine(const std::string& kind)
{
    const std::string document = ColladaSharedPlaceTriangles(1, "", kind == "polylist" ? "1" : "");
    const auto at = static_cast<std::ptrdiff_t>(document.find("<p>"));
    return std::to_string(std::count(document.begin(), document.begin() + at, '\n') + 1);
}

// The refusal of a value of the "p" (from 0) outside what its place names.
std::string ColladaOutsideSaid(const std::string& kind, size_t value, const std::string& word, int points)
{
    return ColladaCorruptList(kind) + "value " + std::to_string(value + 1) + " of <p> at line " +
           ColladaListLine(kind) + " (\"" + word + "\") is outside the " + std::to_string(points) +
           (value % 2 ? " values of source \"uv\"" : " points");
}

class ColladaTrianglePieces : public ColladaReaderTest {
protected:
    // Each text into a scene of its own.
    ZevMesh* ReadTriangles(int points, const std::string& p, const std::string& vcount = "")
    {
        scene = ZevScene::Create(manager, "scene");
        if (!ReadText(ColladaDocument(R"(<node id="n"><instance_geometry url="#g"/></node>)",
                                      ColladaSharedPlaceTriangles(points, p, vcount))))
            return nullptr;
        ZevNode* node = FindNode("n");
        ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        return attribute && attribute->GetClassId().Is(ZevMesh::ClassId) ? static_cast<ZevMesh*>(attribute) : nullptr;
    }

    // The mesh holds the whole triangles of values (pairs: point, UV), or
    // polygons of the sizes given.
    void ExpectTriangles(ZevMesh* mesh, const std::vector<int>& values, const std::vector<int>* sizes = nullptr)
    {
        ASSERT_NE(mesh, nullptr);
        int triangles = static_cast<int>(values.size() / 2 / 3);
        if (sizes) {
            ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(sizes->size()));
            int corners = 0;
            for (size_t i = 0; i < sizes->size(); ++i) {
                ASSERT_EQ(mesh->GetPolygonSize(static_cast<int>(i)), (*sizes)[i]) << i;
                ASSERT_EQ(mesh->GetPolygonVertexIndex(static_cast<int>(i)), corners) << i;
                corners += (*sizes)[i];
            }
            // Corners are checked below as if in threes.
            ASSERT_EQ(corners % 3, 0);
            ASSERT_LE(2 * static_cast<size_t>(corners), values.size());
            triangles = corners / 3;
        } else {
            ASSERT_EQ(mesh->GetPolygonCount(), triangles);
        }
        ASSERT_EQ(mesh->GetPolygonVertexCount(), 3 * triangles);
        ZevLayer* layer = mesh->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(layer->GetNormals(), nullptr);
        ASSERT_NE(layer->GetUVs(), nullptr);
        ZevLayerElementArrayTemplate<int>& normals = layer->GetNormals()->GetIndexArray();
        ZevLayerElementArrayTemplate<int>& uvs = layer->GetUVs()->GetIndexArray();
        ASSERT_EQ(normals.GetCount(), 3 * triangles);
        ASSERT_EQ(uvs.GetCount(), 3 * triangles);
        const int* vertices = mesh->GetPolygonVertices();
        for (int c = 0; c < 3 * triangles; ++c) {
            ASSERT_EQ(vertices[c], values[2 * static_cast<size_t>(c)]) << c;
            ASSERT_EQ(normals.GetAt(c), values[2 * static_cast<size_t>(c)]) << c;
            ASSERT_EQ(uvs.GetAt(c), values[2 * static_cast<size_t>(c) + 1]) << c;
        }
    }
};

// Random valid indices as text; values holds them in order.
std::string RandomTriangleIndices(std::mt19937_64& random, int triangles, int points, std::vector<int>& values)
{
    std::string text;
    const char* blanks[] = {" ", " ", "  ", "\n", "\t", "\r\n"};
    for (int i = 0; i < 6 * triangles; ++i) {
        values.push_back(static_cast<int>(random() % static_cast<unsigned>(points)));
        text += std::to_string(values.back());
        text += blanks[random() % 6];
    }
    return text;
}

// The byte where the word of value index starts.
size_t ColladaWordOffset(const std::string& text, size_t index)
{
    size_t at = 0, word = 0;
    bool previousBlank = true;
    for (; at < text.size(); ++at) {
        const bool blank = ColladaNumberScan::IsSpace(text[at]);
        if (!blank && previousBlank && word++ == index)
            return at;
        previousBlank = blank;
    }
    return at;
}

} // namespace

TEST_F(ColladaTrianglePieces, LargeIndexTextsGiveWhatOneIndexAfterAnotherGives)
{
    std::mt19937_64 random(6);
    const int points = 1000, triangles = 150000;
    std::vector<int> values;
    const std::string text = RandomTriangleIndices(random, triangles, points, values);
    ASSERT_GT(text.size(), static_cast<size_t>(2 * ColladaNumberScan::kChunkBytes));
    ExpectTriangles(ReadTriangles(points, text), values);

    // Late in the text (a later piece), each case: the word put in place of
    // one index, and the indices it leaves.
    struct Case {
        const char* word;
        std::vector<int> read;  // what replaces the index; the reading stops after it when stops
        bool stops;
    };
    const Case cases[] = {
        {"x", {}, true},                       // no integer: the reading ends before it
        {"99999999999", {}, true},             // too large: ends before it
        {"7+3", {}, true},                     // more than an integer: no index, the reading ends before it
        {"000000005", {5}, false},             // long form, same value
        {"12.5", {}, true},                    // no integer either
        {"+8", {8}, false},
    };
    for (const Case& c : cases) {
        for (size_t index : {values.size() - 3, values.size() * 7 / 9, values.size() / 3 + 1}) {
            std::string faulty = text;
            const size_t at = ColladaWordOffset(faulty, index);
            size_t end = at;
            while (end < faulty.size() && !ColladaNumberScan::IsSpace(faulty[end]))
                ++end;
            faulty.replace(at, end - at, c.word);
            std::vector<int> expected(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index));
            expected.insert(expected.end(), c.read.begin(), c.read.end());
            if (!c.stops)
                expected.insert(expected.end(), values.begin() + static_cast<std::ptrdiff_t>(index) + 1, values.end());
            SCOPED_TRACE(std::string(c.word) + " at " + std::to_string(index));
            ExpectTriangles(ReadTriangles(points, faulty), expected);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_F(ColladaTrianglePieces, AnIndexOutOfRangeInAnyPieceIsCorruptUnlessTheReadingStoppedBefore)
{
    std::mt19937_64 random(7);
    const int points = 1000, triangles = 150000;
    std::vector<int> values;
    const std::string text = RandomTriangleIndices(random, triangles, points, values);
    for (size_t index : {size_t{4}, values.size() / 2 + 1, values.size() - 1}) {
        std::string faulty = text;
        const size_t at = ColladaWordOffset(faulty, index);
        size_t end = at;
        while (end < faulty.size() && !ColladaNumberScan::IsSpace(faulty[end]))
            ++end;
        // Past the points at an even place, past the UVs at an odd one.
        const std::string word = index % 2 ? "1000" : "-1";
        faulty.replace(at, end - at, word);
        EXPECT_EQ(ReadTriangles(points, faulty), nullptr) << index;
        EXPECT_EQ(std::string(status.GetErrorText()), ColladaOutsideSaid("triangles", index, word, points));
        // A word that is no integer before it ends the reading there: the
        // bad index is never read.
        const size_t before = ColladaWordOffset(faulty, index / 2);
        faulty.insert(before, "x ");
        std::vector<int> expected(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index / 2));
        ExpectTriangles(ReadTriangles(points, faulty), expected);
        if (HasFatalFailure())
            return;
    }
}

namespace {

// The polygons a polylist of these sizes makes of count tuples: whole
// polygons while the tuples last, then the part of one they reach.
std::vector<int> ColladaPolylistSizes(const std::vector<int>& vcount, size_t tuples)
{
    std::vector<int> sizes;
    size_t used = 0;
    for (int size : vcount) {
        // A polygon the indices end inside is left out, and so is every
        // count after it.
        if (size < 0 || static_cast<size_t>(size) > tuples - used)
            break;
        if (size > 0)
            sizes.push_back(size);
        used += static_cast<size_t>(size);
    }
    return sizes;
}

std::string ColladaJoined(const std::vector<int>& numbers)
{
    std::string text;
    for (int number : numbers)
        text += std::to_string(number) + " ";
    return text;
}

} // namespace

TEST_F(ColladaTrianglePieces, LargePolylistsTakeTheirPolygonsAsTheCountsSay)
{
    std::mt19937_64 random(8);
    const int points = 1000;
    // Sizes 0 to 6 (empty polygons take nothing), so many corners that the
    // index text is read in pieces.
    std::vector<int> vcount;
    size_t corners = 0;
    while (corners < 450000 || corners % 3) {
        vcount.push_back(static_cast<int>(random() % 7));
        corners += static_cast<size_t>(vcount.back());
    }
    std::vector<int> values;
    std::string p = RandomTriangleIndices(random, static_cast<int>(corners / 3), points, values);
    ASSERT_GT(p.size(), static_cast<size_t>(2 * ColladaNumberScan::kChunkBytes));
    std::vector<int> sizes = ColladaPolylistSizes(vcount, corners);
    ExpectTriangles(ReadTriangles(points, p, ColladaJoined(vcount)), values, &sizes);
    if (HasFatalFailure())
        return;

    // More counts than indices, the last polygon cut short: the polygons
    // before it are read; it and the counts past it (a negative one too)
    // are left out, and that is said.
    const size_t tuples = values.size() / 2 - 301;
    std::vector<int> shortValues(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(2 * tuples));
    std::vector<int> longCounts = vcount;
    longCounts.push_back(-1);
    sizes = ColladaPolylistSizes(longCounts, tuples);
    // Whole triangles' worth of corners for the check above: pad the
    // expected values with what the mesh holds past them (nothing).
    int cornerCount = 0;
    for (int size : sizes)
        cornerCount += size;
    if (cornerCount % 3 == 0) {
        ExpectTriangles(ReadTriangles(points, ColladaJoined(shortValues), ColladaJoined(longCounts)), shortValues,
                        &sizes);
        if (HasFatalFailure())
            return;
    } else {
        ZevMesh* mesh = ReadTriangles(points, ColladaJoined(shortValues), ColladaJoined(longCounts));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), static_cast<int>(sizes.size()));
        EXPECT_EQ(mesh->GetPolygonVertexCount(), cornerCount);
        EXPECT_EQ(mesh->GetPolygonSize(static_cast<int>(sizes.size()) - 1), sizes.back());
    }
    EXPECT_TRUE(HasMessage(" left out: <p> holds " + std::to_string(2 * tuples) + " of "));

    // A negative count before the indices run out is corrupt.
    std::vector<int> badCounts = vcount;
    badCounts[badCounts.size() / 2] = -2;
    EXPECT_EQ(ReadTriangles(points, p, ColladaJoined(badCounts)), nullptr);
    EXPECT_EQ(std::string(status.GetErrorText()),
              ColladaCorruptList("polylist") + "entry " + std::to_string(badCounts.size() / 2 + 1) +
                  " of <vcount> at line " + ColladaListLine("polylist") + " (\"-2\") is no polygon size");

    // An index out of range: corrupt where a polygon asks for it, unread
    // past the last count.
    std::vector<int> fewCounts(vcount.begin(), vcount.begin() + static_cast<std::ptrdiff_t>(vcount.size() / 2));
    size_t fewCorners = 0;
    for (int size : fewCounts)
        fewCorners += static_cast<size_t>(size);
    std::vector<int> badValues = values;
    badValues[2 * fewCorners + 1] = points;
    const std::string badP = ColladaJoined(badValues);
    EXPECT_EQ(ReadTriangles(points, badP, ColladaJoined(vcount)), nullptr);
    EXPECT_EQ(std::string(status.GetErrorText()),
              ColladaOutsideSaid("polylist", 2 * fewCorners + 1, std::to_string(points), points));
    sizes = ColladaPolylistSizes(fewCounts, badValues.size() / 2);
    ZevMesh* mesh = ReadTriangles(points, badP, ColladaJoined(fewCounts));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), static_cast<int>(sizes.size()));
    EXPECT_EQ(mesh->GetPolygonVertexCount(), static_cast<int>(fewCorners));
    EXPECT_EQ(mesh->GetPolygonSize(static_cast<int>(sizes.size()) - 1), sizes.back());
    EXPECT_EQ(mesh->GetPolygonVertices()[fewCorners - 1], badValues[2 * fewCorners - 2]);
}
