// The animation samplers' arrays parsed ahead on several threads against
// each sampler parsing its own: documents with many animations, malformed
// texts, counts past their texts, shared sources and texts too large to
// read ahead give the same curves, keys, results and messages both ways.
// Below the reader's size threshold no thread is started at all.

#include "collada_reader_test_support.h"

#include "scene/formats/collada/collada_element_text.h"
#include "scene/formats/collada/collada_interpolation_kinds.h"
#include "scene/formats/collada/collada_sampler_data.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_source_read_ahead.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// What may go wrong with one real source of a generated animation.
enum class AheadFault { None, BadWord, TooFewNumbers, TooManyNumbers, CountPastText, Comment, Infinite, Empty };

// Nine significant digits hold the generated outputs and tangents exactly, since those are small
// multiples of 1/16 and 1/8. The times are thirtieths and are rounded, the same for both ways of
// reading.
std::string AheadNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A real source of count x stride values (the fault applied to its text).
std::string AheadRealSource(const std::string& id, const std::vector<double>& values, int count, int stride,
                            AheadFault fault, std::mt19937& random)
{
    std::string text;
    // Kept apart from count so that the accessor can promise more than the text holds while the
    // values stay as they are.
    int accessorCount = count;
    // Chooses the word that a fault strikes. The draw is made with or without a fault, and an
    // empty list is tested first because a remainder by zero is undefined.
    const size_t at = values.empty() ? 0 : random() % values.size();
    for (size_t i = 0; i < values.size(); ++i) {
        // Drops the last number. A source with a single value is left with an empty text by this.
        if (fault == AheadFault::TooFewNumbers && i + 1 == values.size())
            break;
        // 1x5 begins like a number but is not one, while 1e999 is written correctly and lies
        // beyond the range of a double. They try two different ways for a word to go wrong.
        if (fault == AheadFault::BadWord && i == at)
            text += "1x5 ";
        else if (fault == AheadFault::Infinite && i == at)
            text += "1e999 ";
        else
            text += AheadNumber(values[i]) + " ";
        // A comment is a node of its own, so the array's text is split into two text nodes around
        // it and can no longer be taken from a single one.
        if (fault == AheadFault::Comment && i == at)
            text += "<!-- a comment cuts the text --> ";
    }
    if (fault == AheadFault::TooManyNumbers)
        text += "7 ";
    // Only the promise grows: 8 values with a stride of 1 are announced as 1008.
    if (fault == AheadFault::CountPastText)
        accessorCount = count + 1000;
    if (fault == AheadFault::Empty)
        text.clear();
    return "<source id=\"" + id + "\"><float_array>" + text +
           "</float_array><technique_common><accessor count=\"" + std::to_string(accessorCount) + "\" stride=\"" +
           std::to_string(stride) + "\"/></technique_common></source>";
}

// Names get no fault of their own, so the malformed texts in a generated document are those of
// real sources.
std::string AheadNameSource(const std::string& id, const std::vector<const char*>& names, int count)
{
    std::string text;
    for (const char* name : names)
        text += std::string(name) + " ";
    return "<source id=\"" + id + "\"><Name_array>" + text +
           "</Name_array><technique_common><accessor count=\"" + std::to_string(count) +
           "\"/></technique_common></source>";
}

std::string AheadInput(const char* semantic, const std::string& source)
{
    return std::string("<input semantic=\"") + semantic + "\" source=\"#" + source + "\"/>";
}

// A document of many animations over a few nodes; about one source in
// faultRate is malformed. Every sixth animation takes its times from one
// shared source, and one holds enough keys that its texts are too large to
// be read ahead.
std::string AheadDocument(unsigned seed, int animations, double faultRate, int largeKeys)
{
    // One generator feeds faults, key counts, times and values in turn. Adding or moving a draw
    // changes all that follows it, and with it the document that a seed stands for.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    auto pickFault = [&]() {
        // The chance is at least 0, so a faultRate of 0 always returns here and gives a document
        // without faults.
        if (chance(random) >= faultRate)
            return AheadFault::None;
        // Takes one of the enumerators after None, numbered 1 to 7. The 7 has to follow the enum
        // if a fault is added or removed.
        return static_cast<AheadFault>(1 + random() % 7);
    };
    constexpr int kNodes = 7;
    constexpr int kSharedKeys = 8;
    std::string library = "<library_animations>";
    std::vector<double> sharedTimes;
    for (int k = 0; k < kSharedKeys; ++k)
        sharedTimes.push_back(k / 24.0);
    // This source is built without a fault and lies in an animation with no sampler or channel, so
    // the others must find it by id across the library.
    library += "<animation id=\"holder\">" +
               AheadRealSource("shared-in", sharedTimes, kSharedKeys, 1, AheadFault::None, random) + "</animation>";
    std::string nodes;
    for (int n = 0; n < kNodes; ++n) {
        nodes += "<node id=\"n" + std::to_string(n) + "\"><translate sid=\"translate\">0 0 0</translate>"
                 "<rotate sid=\"rotateY\">0 1 0 0</rotate><scale sid=\"scale\">1 1 1</scale></node>";
    }
    for (int a = 0; a < animations; ++a) {
        const std::string id = "a" + std::to_string(a);
        // Six shapes in turn: a plain X translation (0), a three-value translation (1), an angle
        // with Hermite keys (2), a matrix (3), a Z scale (4) and an X translation on the shared
        // times (5).
        const int kind = a % 6;
        const bool shared = kind == 5;
        // The shared times have a fixed length, so an animation that uses them must have as many
        // keys; the others draw 1 to 30.
        int keys = shared ? kSharedKeys : 1 + static_cast<int>(random() % 30);
        // Animation 1 has three outputs and six tangent numbers per key in each direction, so
        // 70000 keys make 210000 outputs and 420000 numbers in each tangent array.
        if (a == 1 && largeKeys > 0)
            keys = largeKeys;
        // Seven nodes against six shapes have no common factor, so a shape returns to the same
        // node only after 42 animations. Larger documents therefore also hold animations that
        // drive the same target twice.
        const std::string node = "n" + std::to_string(a % kNodes);
        int stride = 1;
        std::string target = node + "/translate.X";
        // BEZIER stands twice to be drawn twice as often as each of the others.
        const char* names[] = {"LINEAR", "BEZIER", "HERMITE", "STEP", "BEZIER"};
        int tangentWidth = 0;
        if (kind == 1) {
            stride = 3;
            target = node + "/translate";
            tangentWidth = 2;
        } else if (kind == 2) {
            target = node + "/rotateY.ANGLE";
            tangentWidth = 1;
        } else if (kind == 3) {
            // A matrix target needs a node with a matrix, which the seven shared nodes lack, so
            // each of these animations adds a node of its own.
            stride = 16;
            target = "m" + std::to_string(a) + "/transform";
            nodes += "<node id=\"m" + std::to_string(a) +
                     "\"><matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>";
        } else if (kind == 4) {
            target = node + "/scale.Z";
            tangentWidth = 2;
        }
        std::vector<double> times, outputs, inTangents, outTangents;
        double time = 0.0;
        for (int k = 0; k < keys; ++k) {
            // Adds one to three thirtieths of a second, so the times rise strictly and no two keys
            // of an animation coincide.
            time += (1 + random() % 3) / 30.0;
            times.push_back(time);
            // Multiples of 1/16 from -60 to 1999 / 16 - 60 = 64.9375.
            for (int s = 0; s < stride; ++s)
                outputs.push_back(static_cast<double>(random() % 2000) / 16.0 - 60.0);
            for (int s = 0; s < stride * tangentWidth; ++s) {
                inTangents.push_back(static_cast<double>(random() % 100) / 8.0);
                outTangents.push_back(static_cast<double>(random() % 100) / 8.0);
            }
        }
        std::string text = "<animation id=\"" + id + "\">";
        // An animation on shared times writes no times source and names the holder's instead; this
        // is what makes one source serve several samplers.
        const std::string timesId = shared ? "shared-in" : id + "-in";
        if (!shared)
            text += AheadRealSource(timesId, times, keys, 1, pickFault(), random);
        text += AheadRealSource(id + "-out", outputs, keys, stride, pickFault(), random);
        std::string inputs = AheadInput("INPUT", timesId) + AheadInput("OUTPUT", id + "-out");
        // Shapes 0 and 3 have no interpolation input, so samplers without names are mixed in with
        // the others.
        if (kind != 0 && kind != 3) {
            std::vector<const char*> keyNames;
            for (int k = 0; k < keys; ++k)
                keyNames.push_back(kind == 2 ? "HERMITE" : names[random() % 5]);
            text += AheadNameSource(id + "-interp", keyNames, keys);
            inputs += AheadInput("INTERPOLATION", id + "-interp");
        }
        // Each tangent source draws its own fault, so an animation can have good outputs and a bad
        // tangent array. The width multiplies the stride: shape 1 writes 3 * 2 = 6 numbers per
        // key.
        if (tangentWidth > 0) {
            text += AheadRealSource(id + "-intan", inTangents, keys, stride * tangentWidth, pickFault(), random);
            text += AheadRealSource(id + "-outtan", outTangents, keys, stride * tangentWidth, pickFault(), random);
            inputs += AheadInput("IN_TANGENT", id + "-intan") + AheadInput("OUT_TANGENT", id + "-outtan");
        }
        text += "<sampler id=\"" + id + "-s\">" + inputs + "</sampler>";
        text += "<channel source=\"#" + id + "-s\" target=\"" + target + "\"/>";
        // A second channel: the animation is read once for each target.
        if (kind == 0 && a % 4 == 0)
            text += "<channel source=\"#" + id + "-s\" target=\"n" + std::to_string((a + 1) % kNodes) + "/scale.X\"/>";
        library += text + "</animation>";
    }
    library += "</library_animations>";
    return ColladaDocument(nodes, library);
}

// Curves in creation order, keys bit for bit: time, value, flags, words.
void ExpectSameCurves(ZevScene* ahead, ZevScene* own, const std::string& what)
{
    // Curves are paired by index, so the counts must agree first, and both imports have to create
    // their curves in the same order for the pairs to belong together.
    ASSERT_EQ(ahead->GetSrcObjectCount<ZevAnimCurve>(), own->GetSrcObjectCount<ZevAnimCurve>()) << what;
    for (int i = 0; i < own->GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        ZevAnimCurve* a = ahead->GetSrcObject<ZevAnimCurve>(i);
        ZevAnimCurve* b = own->GetSrcObject<ZevAnimCurve>(i);
        ASSERT_NE(a, nullptr) << what;
        ASSERT_NE(b, nullptr) << what;
        // The name is compared along with the keys, so two curves that changed places are noticed
        // even when their keys are alike.
        EXPECT_STREQ(a->GetName(), b->GetName()) << what << " curve " << i;
        KFCurve* x = a->GetKFCurve();
        KFCurve* y = b->GetKFCurve();
        ASSERT_EQ(x->KeyGetCount(), y->KeyGetCount()) << what << " curve " << i;
        for (int k = 0; k < y->KeyGetCount(); ++k) {
            EXPECT_EQ(x->KeyGetTime(k).Get(), y->KeyGetTime(k).Get()) << what << " curve " << i << " key " << k;
            // Bits are compared so that 0 and -0 count as different and equal NaN patterns as the
            // same; the malformed texts make odd values possible.
            EXPECT_EQ(std::bit_cast<uint32_t>(x->KeyGetValue(k)), std::bit_cast<uint32_t>(y->KeyGetValue(k)))
                << what << " curve " << i << " key " << k;
            const KFCurveKeyAttr* p = x->KeyGetAttribute(k);
            const KFCurveKeyAttr* q = y->KeyGetAttribute(k);
            ASSERT_NE(p, nullptr);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(p->flags, q->flags) << what << " curve " << i << " key " << k;
            for (int w = 0; w < 4; ++w)
                EXPECT_EQ(p->data[w], q->data[w]) << what << " curve " << i << " key " << k;
        }
    }
}

// Writes a document to a scratch file and imports it into two scenes, with the read-ahead on and
// then off. Both imports go through ReadInto, which sets up a fresh reader and message list, so
// nothing of the first import reaches the second.
class ColladaSourceReadAheadTest : public ColladaReaderTest {
protected:
    // What is kept of one import besides the scene. It is copied out because the reader, the
    // status and the messages are renewed by the next import.
    struct Outcome {
        bool read = false;
        int code = 0;
        std::vector<std::string> messages;
        // The number of threads the reader started for reading ahead. It is expected to be 0 with
        // the read-ahead off.
        int threads = 0;
    };

    // The read-ahead thresholds ReadInto gives the reader: none by default,
    // so that every document here is read ahead.
    size_t minimumBytes = 0;
    // The average text size per animation that is needed before threads start. It is tested along
    // with minimumBytes, and both must be met.
    size_t minimumPerAnimation = 0;

    Outcome ReadInto(ZevScene* target, bool readAhead)
    {
        // Replaced before each import, so that the messages collected at the end come from this
        // import alone.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        // The previous reader is deleted before its replacement is made, and the status is cleared
        // in between so that an old error code cannot show up in the new outcome.
        delete reader;
        status.Clear();
        reader = new ColladaFileReader(*manager, 0, status);
        // The other way is the reader's older one throughout.
        reader->SetSourceReadAhead(readAhead);
        // Grouping follows the same switch, so each comparison covers the grouped writing of keys
        // as well as the parsing ahead.
        reader->SetKeyGrouping(readAhead);
        // The minimums have to be set on each new reader, and before Read, where they are put to
        // use.
        reader->SetSourceReadAheadMinimum(minimumBytes, minimumPerAnimation);
        Outcome outcome;
        // If the file cannot be opened the outcome keeps read as false, while code and messages
        // are still collected and compared.
        if (reader->FileOpen(path.c_str())) {
            outcome.read = reader->Read(target);
            reader->FileClose();
        }
        outcome.threads = reader->GetSourceReadAheadThreads();
        outcome.code = status.GetCode();
        outcome.messages = Messages();
        return outcome;
    }

    // Reads the document both ways and compares everything; the number of
    // curves read, and of messages left.
    int ExpectSameImport(const std::string& document, const std::string& what, size_t& messages,
                         int* threads = nullptr)
    {
        path = ScratchFile("read_ahead.dae");
        // The stream is a temporary and closes at the end of this statement, so the text is
        // completely on disk before the reader opens it.
        std::ofstream(path, std::ios::binary) << document;
        ZevScene* parsedAhead = ZevScene::Create(manager, "ahead");
        ZevScene* own = ZevScene::Create(manager, "own");
        const Outcome ahead = ReadInto(parsedAhead, true);
        const Outcome alone = ReadInto(own, false);
        EXPECT_EQ(ahead.read, alone.read) << what;
        EXPECT_EQ(ahead.code, alone.code) << what;
        EXPECT_EQ(ahead.messages, alone.messages) << what;
        ExpectSameCurves(parsedAhead, own, what);
        // Guards the comparison itself: threads here would mean that both imports had read ahead.
        EXPECT_EQ(alone.threads, 0) << what;
        if (threads)
            *threads = ahead.threads;
        messages = alone.messages.size();
        std::remove(path.c_str());
        path.clear();
        // The count lets a caller make sure that curves were compared at all, since two empty
        // scenes would also be equal.
        return own->GetSrcObjectCount<ZevAnimCurve>();
    }
};

TEST_F(ColladaSourceReadAheadTest, ManyAnimationsWithFaultsImportAsEachSamplerParsingItsOwn)
{
    struct Case {
        unsigned seed;
        int animations;
        double faultRate;
        // Keys of animation 1, or 0 to leave its number to the random draw.
        int largeKeys;
    };
    const Case cases[] = {
        {1, 60, 0.0, 0},       // all well formed
        {2, 60, 0.15, 0},      // some faults
        {3, 90, 0.4, 0},       // many faults
        {4, 30, 0.1, 70000},   // one text too large to read ahead (read in pieces)
        {5, 120, 0.05, 0},
    };
    size_t faultMessages = 0;
    for (const Case& c : cases) {
        const std::string what = "seed " + std::to_string(c.seed);
        size_t messages = 0;
        const int curves =
            ExpectSameImport(AheadDocument(c.seed, c.animations, c.faultRate, c.largeKeys), what, messages);
        // More than half as many curves as animations have to come out, even with many faults, or
        // the comparison would prove little.
        EXPECT_GT(curves, c.animations / 2) << what;
        if (c.faultRate > 0.0)
            faultMessages += messages;
    }
    // The faults are reported: the messages compared are not all empty.
    EXPECT_GT(faultMessages, 0u);
}

// The bytes of the array texts of the sources in the animation library,
// counted apart from the reader.
size_t AheadAnimationTextBytes(const std::string& document)
{
    // The text is parsed a second time here, independent of the reader, so that the threshold test
    // knows the exact size to place its limits around.
    ColladaTestDocument doc(document);
    ZevArray<xmlNode*> sources;
    ColladaSupport::CollectDescendants(ColladaSupport::FindChildElement(doc.Root(), "library_animations"), "source",
                                       sources);
    size_t bytes = 0;
    for (xmlNode* source : sources) {
        for (const xmlNode* array = source->children; array; array = array->next) {
            // A source's element children other than technique_common are its arrays. Names count
            // as well as numbers, so the total covers both.
            if (array->type == XML_ELEMENT_NODE && !ColladaSupport::IsNamed(array, "technique_common")) {
                const ColladaElementText text(array);
                bytes += text.GetLength();
            }
        }
    }
    return bytes;
}

// Threads start only from the threshold on (both the bytes and the bytes
// per animation), and the scene read is the same on either side of it.
TEST_F(ColladaSourceReadAheadTest, ThreadsStartOnlyFromTheSizeThresholdAndTheSceneIsTheSame)
{
    // The standard lets this return 0 when the number is unknown; that is treated like one
    // processor, and no thread is then demanded.
    const bool severalThreads = std::thread::hardware_concurrency() > 1;
    const std::string document = AheadDocument(21, 60, 0.1, 0);
    const size_t bytes = AheadAnimationTextBytes(document);
    ASSERT_GT(bytes, 1000u);
    // 60 animations and the holder of the shared times.
    const size_t animations = 61;
    // Each case gives the two limits and whether both are met by the document's text.
    struct Case {
        size_t minimum, perAnimation;
        bool started;
    };
    // The limits are inclusive: exactly `bytes` starts threads and one more does not. The average
    // divides whole numbers: were the text 61050 bytes, 61050 / 61 would give 1000, which needs
    // 61000 bytes and is met, while 1001 would need 61061. The last entry uses the reader's own
    // constants, which this document stays below.
    const Case cases[] = {
        {bytes + 1, 0, false},
        {bytes, 0, true},
        {0, bytes / animations + 1, false},
        {0, bytes / animations, true},
        {bytes, bytes / animations, true},
        {ColladaFileReader::kReadAheadMinimumTextBytes, ColladaFileReader::kReadAheadMinimumBytesPerAnimation, false},
    };
    for (const Case& c : cases) {
        const std::string what = "minimum " + std::to_string(c.minimum) + " per animation " +
                                 std::to_string(c.perAnimation);
        minimumBytes = c.minimum;
        minimumPerAnimation = c.perAnimation;
        size_t messages = 0;
        // Not a possible number of threads, so a count that was never stored cannot pass for one.
        int threads = -1;
        EXPECT_GT(ExpectSameImport(document, what, messages, &threads), 30) << what;
        if (!c.started)
            EXPECT_EQ(threads, 0) << what;
        else if (severalThreads) {
            // Demanded only with several processors; on a single one this case still compares the
            // scenes but leaves the number of threads open.
            EXPECT_GT(threads, 0) << what;
        }
    }
}

// A small real document with clips of animations is read without starting
// any thread.
TEST_F(ColladaSourceReadAheadTest, ASmallAnimatedRealFileStartsNoThread)
{
    // A reader of its own rather than ReadInto's, because that one would set the limits to 0. This
    // one keeps its defaults, which are what the test is about.
    ColladaFileReader small(*manager, 0, status);
    ASSERT_TRUE(small.FileOpen(
        (std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/library_animation_clips.dae").c_str()));
    EXPECT_TRUE(small.Read(scene));
    small.FileClose();
    // Shows that the file really holds animation, so the missing threads cannot come from there
    // being nothing to read.
    EXPECT_GT(scene->GetSrcObjectCount<ZevAnimCurve>(), 50);
    EXPECT_EQ(small.GetSourceReadAheadThreads(), 0);
}

// Works on the read-ahead itself, with no reader or file around it: the arrays are prepared once
// from a parsed document, then asked for source by source and held against a direct parse.
class ColladaSourceReadAheadParts : public SceneTest {
protected:
    // The document's animations and sources, the sources by id, and their
    // arrays read ahead.
    static void PrepareAhead(xmlNode* root, ZevArray<xmlNode*>& animations, ZevArray<xmlNode*>& sources,
                             ColladaElementMap& map, ColladaSourceReadAhead& ahead)
    {
        ColladaSupport::CollectDescendants(root, "animation", animations);
        ColladaSupport::CollectDescendants(root, "source", sources);
        for (xmlNode* source : sources)
            map.Insert(ColladaSupport::GetAttribute(source, "id"), source);
        // The map has to be complete by now, because the animations refer to their sources by id
        // and a source may lie in another animation.
        ahead.Prepare(animations, map);
    }
};

// The values taken are those the sampler's own parse gives, bit for bit;
// a text that parse refuses, a count other than the one read ahead or a
// source no sampler reads has none, and a shared source serves every
// sampler that reads it.
TEST_F(ColladaSourceReadAheadParts, TakesWhatTheOwnParseGivesAndNothingElse)
{
    const std::string document = AheadDocument(7, 60, 0.3, 0);
    ColladaTestDocument doc(document);
    ASSERT_NE(doc.Root(), nullptr);
    ZevArray<xmlNode*> animations;
    ZevArray<xmlNode*> sources;
    ColladaElementMap map;
    ColladaSourceReadAhead ahead;
    PrepareAhead(doc.Root(), animations, sources, map, ahead);
    int taken = 0, refused = 0;
    for (xmlNode* source : sources) {
        // Opened as a source of reals, so one without such an array is passed over below.
        const ColladaSourceData data(source, ColladaSourceKind::Reals);
        if (!data.array)
            continue;
        const ZevString id = ColladaSupport::GetAttribute(source, "id");
        // The shared times are read by every sixth animation.
        const int reads = id == "shared-in" ? 10 : 1;
        // Asks for the accessor's count, for the full number of values and for an arbitrary 3. A
        // source with a stride above 1 thus also gets a request that is not the length of its
        // array.
        for (const long long wanted : {static_cast<long long>(data.count), data.CheckedValueCount(), 3LL}) {
            if (wanted <= 0)
                continue;
            // The reference is parsed anew for each wanted count, as the same text may be accepted
            // for one count and refused for another.
            ZevArray<double> own;
            const bool parsed = ColladaSupport::ParseDoubleArray(data.GetText(), own, static_cast<int>(wanted));
            for (int r = 0; r < reads; ++r) {
                ZevArray<double> values;
                // A marker element: a refusal must leave it alone, and a success must replace it
                // rather than append after it, as the equal counts below require.
                values.Add(42.0);
                if (!ahead.Take(source, static_cast<int>(wanted), values)) {
                    // Nothing taken leaves the array as it was.
                    EXPECT_EQ(values.GetCount(), 1) << id.Buffer();
                    // Counted once for each source and count, and not for the arbitrary 3, so that
                    // the total reflects real requests and not the repeated ones.
                    if (r == 0 && wanted != 3)
                        ++refused;
                    continue;
                }
                ++taken;
                // Anything handed over must be something that the direct parse accepts too. The
                // reverse is not asked: a refusal is allowed even where the direct parse succeeds.
                ASSERT_TRUE(parsed) << id.Buffer() << " wanted " << wanted;
                ASSERT_EQ(values.GetCount(), own.GetCount()) << id.Buffer();
                for (int i = 0; i < own.GetCount(); ++i)
                    EXPECT_EQ(std::bit_cast<uint64_t>(values[i]), std::bit_cast<uint64_t>(own[i])) << id.Buffer();
            }
        }
    }
    // The loop passes without checking a single value if nothing is ever taken, so both outcomes
    // need a minimum here.
    EXPECT_GT(taken, 40);
    EXPECT_GT(refused, 5);
}

// Interpolation names taken are the kinds the sampler's own parse gives;
// a text of another count has none.
TEST_F(ColladaSourceReadAheadParts, TakesTheNamesTheOwnParseGives)
{
    const std::string document = AheadDocument(11, 60, 0.3, 0);
    ColladaTestDocument doc(document);
    ASSERT_NE(doc.Root(), nullptr);
    ZevArray<xmlNode*> animations;
    ZevArray<xmlNode*> sources;
    ColladaElementMap map;
    ColladaSourceReadAhead ahead;
    PrepareAhead(doc.Root(), animations, sources, map, ahead);
    int taken = 0, names = 0;
    for (xmlNode* source : sources) {
        const ColladaSourceData data(source, ColladaSourceKind::Names);
        // The element name is tested as well, so that just the arrays of interpolation names are
        // compared.
        if (!data.array || !ColladaSupport::IsNamed(data.array, "Name_array"))
            continue;
        ++names;
        // The right count, one too many and a fixed 2, so that requests of the wrong length are
        // tried on each source.
        for (const int wanted : {data.count, data.count + 1, 2}) {
            // At least one element, so that the pointer given to the parse is valid even for a
            // count of zero or less.
            std::vector<unsigned char> own(static_cast<size_t>(wanted > 0 ? wanted : 1));
            const bool parsed = ColladaParseInterpolationKinds(data.GetText(), wanted, own.data());
            ZevArray<unsigned char> kinds;
            // As with the reals, a marker that must survive a refusal and be gone after a success.
            kinds.Add(9);
            if (!ahead.TakeKinds(source, wanted, kinds)) {
                EXPECT_EQ(kinds.GetCount(), 1);
                continue;
            }
            ++taken;
            ASSERT_TRUE(parsed);
            ASSERT_EQ(kinds.GetCount(), wanted);
            for (int i = 0; i < wanted; ++i)
                EXPECT_EQ(kinds[i], own[static_cast<size_t>(i)]);
        }
    }
    EXPECT_GT(names, 20);
    // Without this minimum the test would also pass if every request were refused.
    EXPECT_GT(taken, 20);
}

// One sampler reads animation after animation: nothing of an earlier one
// (names, tangents, strides) is left in a later one's curves.
TEST_F(ColladaSourceReadAheadParts, ASamplerReadAgainHoldsOnlyTheLastAnimation)
{
    // Three keys with all the optional parts: names, and two-value tangents on both sides.
    // Whatever a sampler could carry over to its next animation is present here.
    const std::string bezier =
        "<animation id=\"b\">"
        "<source id=\"b-in\"><float_array>0 1 2</float_array><technique_common><accessor count=\"3\"/></technique_common></source>"
        "<source id=\"b-out\"><float_array>0 4 2</float_array><technique_common><accessor count=\"3\"/></technique_common></source>"
        "<source id=\"b-interp\"><Name_array>BEZIER STEP BEZIER</Name_array><technique_common><accessor count=\"3\"/></technique_common></source>"
        "<source id=\"b-intan\"><float_array>0 0 0.5 3 1.5 2</float_array><technique_common><accessor count=\"3\" stride=\"2\"/></technique_common></source>"
        "<source id=\"b-outtan\"><float_array>0.5 1 1.5 4 2 2</float_array><technique_common><accessor count=\"3\" stride=\"2\"/></technique_common></source>"
        "<sampler id=\"b-s\"><input semantic=\"INPUT\" source=\"#b-in\"/><input semantic=\"OUTPUT\" source=\"#b-out\"/>"
        "<input semantic=\"INTERPOLATION\" source=\"#b-interp\"/><input semantic=\"IN_TANGENT\" source=\"#b-intan\"/>"
        "<input semantic=\"OUT_TANGENT\" source=\"#b-outtan\"/></sampler><channel source=\"#b-s\" target=\"n/t\"/></animation>";
    // Four keys without names or tangents. A leftover name list would change the interpolation of
    // these keys, which should all be alike, and the larger number of keys shows whether the old
    // arrays were replaced.
    const std::string plain =
        "<animation id=\"p\">"
        "<source id=\"p-in\"><float_array>0 1 2 3</float_array><technique_common><accessor count=\"4\"/></technique_common></source>"
        "<source id=\"p-out\"><float_array>1 2 3 4</float_array><technique_common><accessor count=\"4\"/></technique_common></source>"
        "<sampler id=\"p-s\"><input semantic=\"INPUT\" source=\"#p-in\"/><input semantic=\"OUTPUT\" source=\"#p-out\"/></sampler>"
        "<channel source=\"#p-s\" target=\"n/t\"/></animation>";
    ColladaTestDocument doc("<library_animations>" + bezier + plain + "</library_animations>");
    ASSERT_NE(doc.Root(), nullptr);
    ZevArray<xmlNode*> animations;
    ZevArray<xmlNode*> sources;
    ColladaSupport::CollectDescendants(doc.Root(), "animation", animations);
    ColladaSupport::CollectDescendants(doc.Root(), "source", sources);
    // The animations come in document order, so index 0 is the Bezier one and index 1 the plain
    // one; the reads below depend on it.
    ASSERT_EQ(animations.GetCount(), 2);
    ColladaElementMap map;
    for (xmlNode* source : sources)
        map.Insert(ColladaSupport::GetAttribute(source, "id"), source);
    ColladaSamplerData reused;
    ASSERT_TRUE(reused.ReadChannel(animations[0], map));
    EXPECT_EQ(reused.GetId(), "b");
    ASSERT_TRUE(reused.ReadChannel(animations[1], map));
    EXPECT_EQ(reused.GetId(), "p");
    // A sampler that has read nothing before gives the reference for the reused one.
    ColladaSamplerData fresh;
    ASSERT_TRUE(fresh.ReadChannel(animations[1], map));
    ZevAnimCurve* a = ZevAnimCurve::Create(manager, "reused");
    ZevAnimCurve* b = ZevAnimCurve::Create(manager, "fresh");
    EXPECT_TRUE(reused.ToCurve(a, 0, 1.0));
    EXPECT_TRUE(fresh.ToCurve(b, 0, 1.0));
    // Four keys rather than three: the count comes from the last animation read. The loop below
    // relies on both curves having them.
    ASSERT_EQ(a->KeyGetCount(), 4);
    ASSERT_EQ(b->KeyGetCount(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a->KeyGetTime(k).Get(), b->KeyGetTime(k).Get());
        EXPECT_EQ(a->KeyGetValue(k), b->KeyGetValue(k));
        EXPECT_EQ(a->KeyGetInterpolation(k), b->KeyGetInterpolation(k));
    }
}

} // namespace
