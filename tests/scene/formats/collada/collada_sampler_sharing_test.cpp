// Keys appended sharing a recent key's attribute record against the general
// path (every key added on its own): the same keys, words and neighbour
// sharing for every kind of sampler, and fewer records.

#include "collada_test_support.h"

#include "scene/formats/collada/collada_sampler_data.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/model/zev_node.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// What a generated sampler holds.
struct SharingCase {
    // The first key is written at time 0 with no roll for its time, so the two chances below act
    // on keys 1 and up.
    int keys = 0;
    // Output values per key, which is also how many components the sharing and grouping checks
    // convert one after another.
    int stride = 1;
    // Interpolation names drawn from; empty: no INTERPOLATION input.
    std::vector<const char*> names;
    // Tangent strides as multiples of the output stride (0: no input).
    int inTangentGroup = 0;
    // Counted per output value: with a stride of 3 and a group of 2 each key gets six tangent
    // numbers.
    int outTangentGroup = 0;
    // Chances that a key repeats the previous time or goes back before it.
    double repeatTime = 0.0;
    // Tested before repeatTime on the same roll, so the two chances add up and their sum has to
    // stay at or below 1.
    double backwards = 0.0;
};

// Nine significant digits are enough to bring any float back unchanged, and the longest text they
// give, with sign, point and exponent, fits the 32 characters. A time of 1/30 becomes
// 0.0333333333.
std::string SharingNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The count and stride stand on the accessor alone and are written as given, without being checked
// against the items; a caller passes the number of keys and the numbers per key, not their
// product.
std::string SharingSource(const char* id, const char* arrayName, const std::string& items, int count, int stride)
{
    return std::string("<source id=\"") + id + "\"><" + arrayName + ">" + items + "</" + arrayName +
           "><technique_common><accessor count=\"" + std::to_string(count) + "\" stride=\"" +
           std::to_string(stride) + "\"/></technique_common></source>";
}

// A random animation of the case; values and tangents come from small sets
// so that many keys have equal words.
std::string SharingAnimation(const SharingCase& c, unsigned seed)
{
    // The whole document follows from this one seed, so the seed printed in a failure message is
    // enough to build the same animation again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // These are exact in binary, so neither the decimal text nor halving by the tests' factor of
    // 0.5 rounds them.
    const double values[] = {0.0, 1.0, 2.5, -3.0, 0.125};
    const double tangents[] = {0.0, 0.5, -1.0, 2.0};
    // Gives 0 to n - 1. A remainder by zero is undefined, so n must be positive; this is why an
    // empty list of names is tested before a name is picked.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string times, outputs, names, inTangents, outTangents;
    double time = 0.0;
    for (int k = 0; k < c.keys; ++k) {
        if (k > 0) {
            // One roll decides between three steps. With backwards and repeatTime both 0.05, a
            // roll below 0.05 goes back half a second, one from 0.05 up to 0.1 keeps the previous
            // time, and the rest advance by one to three thirtieths of a second.
            const double roll = chance(random);
            if (roll < c.backwards)
                time -= 0.5;
            else if (roll >= c.backwards + c.repeatTime)
                time += (1 + pick(3)) / 30.0;
        }
        times += SharingNumber(time) + " ";
        // The components of a key lie side by side, key after key, as the stride on the accessor
        // says; component i of key k is number k * stride + i.
        for (int s = 0; s < c.stride; ++s)
            outputs += SharingNumber(values[pick(5)]) + " ";
        if (!c.names.empty())
            names += std::string(c.names[static_cast<size_t>(pick(static_cast<int>(c.names.size())))]) + " ";
        for (int s = 0; s < c.stride * c.inTangentGroup; ++s)
            inTangents += SharingNumber(tangents[pick(4)]) + " ";
        for (int s = 0; s < c.stride * c.outTangentGroup; ++s)
            outTangents += SharingNumber(tangents[pick(4)]) + " ";
    }
    // The animation is the root element itself, with the sources as its direct children, which is
    // where IndexSharingSources looks for them.
    std::string text = "<animation id=\"anim\">";
    text += SharingSource("in", "float_array", times, c.keys, 1);
    text += SharingSource("out", "float_array", outputs, c.keys, c.stride);
    if (!c.names.empty())
        text += SharingSource("interp", "Name_array", names, c.keys, 1);
    // The same condition guards the source here and its input below. Both have to agree, or the
    // sampler would name a source that the document does not hold.
    if (c.inTangentGroup)
        text += SharingSource("intan", "float_array", inTangents, c.keys, c.stride * c.inTangentGroup);
    if (c.outTangentGroup)
        text += SharingSource("outtan", "float_array", outTangents, c.keys, c.stride * c.outTangentGroup);
    text += "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/><input semantic=\"OUTPUT\" source=\"#out\"/>";
    if (!c.names.empty())
        text += "<input semantic=\"INTERPOLATION\" source=\"#interp\"/>";
    if (c.inTangentGroup)
        text += "<input semantic=\"IN_TANGENT\" source=\"#intan\"/>";
    if (c.outTangentGroup)
        text += "<input semantic=\"OUT_TANGENT\" source=\"#outtan\"/>";
    // No node "n" exists in this document. The tests hand the sampler the curve or node to fill,
    // so the target is not resolved here.
    text += "</sampler><channel source=\"#s\" target=\"n/translate\"/></animation>";
    return text;
}

// Takes direct children only, so the animation element itself has to be passed, not a library
// around it. The sampler has an id as well and lands in the map beside the sources. The nodes
// belong to the parsed document, which must outlive the use of the map.
void IndexSharingSources(xmlNode* animation, ColladaElementMap& sources)
{
    for (xmlNode* child = animation->children; child; child = child->next) {
        // The child list also holds text and comment nodes, which have no attributes; the type
        // test comes first so that they are never asked for an id.
        if (child->type == XML_ELEMENT_NODE && ColladaSupport::GetAttribute(child, "id") != "")
            sources.Insert(ColladaSupport::GetAttribute(child, "id"), child);
    }
}

// Same keys (time, value bits, flags and words bit for bit) and the same
// neighbours sharing a record.
void ExpectSameKeys(KFCurve* shared, KFCurve* general, const std::string& what)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on to
    // its next curve.
    ASSERT_NE(shared, nullptr) << what;
    ASSERT_NE(general, nullptr) << what;
    // The loop indexes both curves by the same k, so unequal counts have to stop the comparison
    // before it starts.
    ASSERT_EQ(shared->KeyGetCount(), general->KeyGetCount()) << what;
    for (int k = 0; k < general->KeyGetCount(); ++k) {
        EXPECT_EQ(shared->KeyGetTime(k).Get(), general->KeyGetTime(k).Get()) << what << " key " << k;
        // Comparing bits rather than floats tells 0 from -0, and lets two equal NaN patterns match
        // where a float comparison would fail.
        EXPECT_EQ(std::bit_cast<uint32_t>(shared->KeyGetValue(k)), std::bit_cast<uint32_t>(general->KeyGetValue(k)))
            << what << " key " << k;
        const KFCurveKeyAttr* a = shared->KeyGetAttribute(k);
        const KFCurveKeyAttr* b = general->KeyGetAttribute(k);
        ASSERT_NE(a, nullptr) << what << " key " << k;
        ASSERT_NE(b, nullptr) << what << " key " << k;
        EXPECT_EQ(a->flags, b->flags) << what << " key " << k;
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(a->data[w], b->data[w]) << what << " key " << k << " word " << w;
        // What must agree is whether key k holds the very same record as key k - 1, by pointer.
        // Sharing between keys further apart is left out on purpose: for linear, cubic, linear the
        // shared curve may use one record for keys 0 and 2 while the general one has two.
        if (k > 0) {
            EXPECT_EQ(a == shared->KeyGetAttribute(k - 1), b == general->KeyGetAttribute(k - 1))
                << what << " neighbours at key " << k;
        }
    }
}

// Each document is read once and converted twice by the same sampler, so a difference between the
// two curves can come only from the conversion and not from the parse.
class ColladaSamplerSharing : public SceneTest {
protected:
    // Converts every component both ways and compares the curves.
    void ExpectSharingMatchesGeneralPath(const SharingCase& c, unsigned seed)
    {
        const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(c.keys) + " keys";
        ColladaTestDocument doc(SharingAnimation(c, seed));
        ASSERT_NE(doc.Root(), nullptr) << what;
        ColladaElementMap sources;
        IndexSharingSources(doc.Root(), sources);
        ColladaSamplerData sampler;
        ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources)) << what;
        // Each component gets its own pair of curves, because a conversion writes a single
        // component and the curves have to start without keys.
        for (int component = 0; component < c.stride; ++component) {
            ZevAnimCurve* shared = ZevAnimCurve::Create(manager, "shared");
            ZevAnimCurve* general = ZevAnimCurve::Create(manager, "general");
            // The switch is set before each conversion, since the second one of the previous
            // component left sharing off.
            sampler.SetKeyAttributeSharing(true);
            const bool sharedResult = sampler.ToCurve(shared, component, 0.5);
            sampler.SetKeyAttributeSharing(false);
            const bool generalResult = sampler.ToCurve(general, component, 0.5);
            // The results are compared with each other and not with true: this check is about both
            // ways agreeing, also where a conversion reports failure.
            EXPECT_EQ(sharedResult, generalResult) << what;
            ExpectSameKeys(shared->GetKFCurve(), general->GetKFCurve(), what + ", component " + std::to_string(component));
        }
    }
};

TEST_F(ColladaSamplerSharing, RandomSamplersGiveTheKeysOfTheGeneralPath)
{
    const std::vector<const char*> all = {"LINEAR", "STEP", "BEZIER", "HERMITE"};
    const std::vector<const char*> smooth = {"LINEAR", "BEZIER"};
    // The columns are keys, stride, names, in and out tangent groups, then the chances of a
    // repeated and of a backward time. The random times matter here, since the cases with repeated
    // or backward keys reach paths that steadily rising times would not.
    const SharingCase cases[] = {
        // No names: every key linear.
        {200, 1, {}, 0, 0, 0.0, 0.0},
        // Alternating kinds without tangents, as exporters of sampled motion write them.
        {300, 1, smooth, 0, 0, 0.0, 0.0},
        // Every kind, one-value and two-value tangents, repeated times.
        {250, 1, all, 1, 1, 0.1, 0.0},
        {250, 1, all, 2, 2, 0.1, 0.0},
        // Keys out of order take the general path's insertion.
        {150, 1, all, 2, 2, 0.05, 0.05},
        {120, 1, smooth, 0, 0, 0.0, 0.2},
        // Three components with tangents of one and two values each.
        {100, 3, all, 1, 2, 0.05, 0.0},
        // Around the merge threshold (16 keys).
        {16, 1, smooth, 0, 0, 0.0, 0.0},
        {17, 1, smooth, 0, 0, 0.0, 0.0},
        {18, 1, all, 2, 2, 0.1, 0.0},
        {3, 1, all, 2, 2, 0.0, 0.0},
    };
    // Seeds run on across the cases, four to each, so a failing seed leads back to its case: seed
    // 14 gives (14 - 1) / 4 = 3, the fourth entry.
    unsigned seed = 1;
    for (const SharingCase& c : cases) {
        for (int repeat = 0; repeat < 4; ++repeat)
            ExpectSharingMatchesGeneralPath(c, seed++);
    }
}

TEST_F(ColladaSamplerSharing, AlternatingKindsKeepAFewRecords)
{
    // The name of each key is drawn at random, so the kinds come in short runs. A linear run
    // begins where a linear key follows a Bezier one, a chance of 1/2 * 1/2, which over 400 keys
    // makes about 100 runs.
    SharingCase c{400, 1, {"LINEAR", "BEZIER"}, 0, 0, 0.0, 0.0};
    ColladaTestDocument doc(SharingAnimation(c, 99));
    ColladaElementMap sources;
    IndexSharingSources(doc.Root(), sources);
    ColladaSamplerData sampler;
    ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources));
    // The counter covers the live records of all curves, so only differences tell about the curve
    // just written.
    const int before = KFCurve::GetLiveAttributeCount();
    // Sharing is not switched on here, so this conversion also relies on it being the sampler's
    // default.
    ASSERT_TRUE(sampler.ToCurve(ZevAnimCurve::Create(manager, "shared"), 0, 1.0));
    const int sharedRecords = KFCurve::GetLiveAttributeCount() - before;
    sampler.SetKeyAttributeSharing(false);
    ASSERT_TRUE(sampler.ToCurve(ZevAnimCurve::Create(manager, "general"), 0, 1.0));
    // The first curve is still alive and its records are in the counter, so they are taken off
    // along with the starting count.
    const int generalRecords = KFCurve::GetLiveAttributeCount() - before - sharedRecords;
    // The general path keeps a record for each run of linear keys (about a
    // hundred; the Bezier keys without tangents take the default one);
    // shared, a record or two cover every key.
    EXPECT_GT(generalRecords, 50);
    // The two bounds lie far from the expected figures on both sides, so the random draw of kinds
    // cannot decide the result.
    EXPECT_LE(sharedRecords, 4);
}

// One animation of the node "n"'s matrix over `keys` keys, a 24th of a
// second apart: rotation and scale fixed, the translation's x and y of key
// k given by x(k) and y(k), its z 3.
std::string SharingMatrixAnimation(int keys, int (*x)(int), int (*y)(int))
{
    // Each matrix is sixteen numbers row by row, with the translation at the 4th, 8th and 12th.
    // With x = k % 3 and y = 2 * (k % 3), key 5 reads 1 0 0 2, 0 1 0 4, 0 0 1 3, 0 0 0 1.
    std::string matrices;
    std::string times;
    for (int k = 0; k < keys; ++k) {
        matrices += "1 0 0 " + std::to_string(x(k)) + " 0 1 0 " + std::to_string(y(k)) + " 0 0 1 3 0 0 0 1 ";
        // The divisor is a double on purpose: an integer division would put the first 24 keys at
        // time 0.
        times += SharingNumber(k / 24.0) + " ";
    }
    return "<animation id=\"anim\">" + SharingSource("in", "float_array", times, keys, 1) +
           SharingSource("out", "float_array", matrices, keys, 16) +
           "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#in\"/>"
           "<input semantic=\"OUTPUT\" source=\"#out\"/></sampler>"
           "<channel source=\"#s\" target=\"n/matrix\"/></animation>";
}

// One matrix sampler fills nine curves of a node, so the comparison runs over translation,
// rotation and scaling with three channels each. Both nodes are animated on the same layer from
// the same parse.
TEST_F(ColladaSamplerSharing, MatrixKeysGiveTheTransformCurvesOfTheGeneralPath)
{
    // Sixty matrices: translations from a small set, rotation and scale fixed.
    ColladaTestDocument doc(SharingMatrixAnimation(60, [](int k) { return k % 3; }, [](int k) { return 2 * (k % 3); }));
    ColladaElementMap sources;
    IndexSharingSources(doc.Root(), sources);
    ColladaSamplerData sampler;
    ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources));
    ZevAnimLayer* layer = AddTake();
    ZevNode* sharedNode = SceneNode("shared");
    ZevNode* generalNode = SceneNode("general");
    ASSERT_TRUE(sampler.ToTransformCurves(sharedNode, layer, 1.0));
    sampler.SetKeyAttributeSharing(false);
    ASSERT_TRUE(sampler.ToTransformCurves(generalNode, layer, 1.0));
    const char* channels[] = {"X", "Y", "Z"};
    // The two arrays must keep the same order, since the loop pairs their entries by index.
    ZevProperty* sharedProperties[] = {&sharedNode->LclTranslation, &sharedNode->LclRotation, &sharedNode->LclScaling};
    ZevProperty* generalProperties[] = {&generalNode->LclTranslation, &generalNode->LclRotation,
                                        &generalNode->LclScaling};
    for (int p = 0; p < 3; ++p) {
        for (const char* channel : channels) {
            ZevProperty& a = *sharedProperties[p];
            ZevProperty& b = *generalProperties[p];
            ZevAnimCurve* sharedCurve = a.GetCurve(layer, a.GetName(), channel);
            ZevAnimCurve* generalCurve = b.GetCurve(layer, b.GetName(), channel);
            ASSERT_NE(sharedCurve, nullptr);
            ASSERT_NE(generalCurve, nullptr);
            // The count is also required of rotation and scaling, which do not change here: a
            // constant channel still has a key for each matrix.
            EXPECT_EQ(sharedCurve->KeyGetCount(), 60);
            ExpectSameKeys(sharedCurve->GetKFCurve(), generalCurve->GetKFCurve(),
                           std::string(a.GetName()) + "." + channel);
        }
    }
}

// Everything a reader sees of a curve: each key's time, value and words,
// which earlier key first holds its record (-1: the default one), the
// record's reference count, and the changes the curve reported.
struct GroupingCurveState {
    // Raw time counts instead of seconds, so that no rounding can hide a difference.
    std::vector<int64_t> times;
    std::vector<uint32_t> values;
    // Five entries for each key: the flags, then the four data words. Entry 5 * k is where key k
    // starts.
    std::vector<uint32_t> words;
    // Record addresses differ between two curves, so the grouping is kept as key indices, which
    // can be compared. Records A, B, A give 0, 1, 0.
    std::vector<int> holders;
    // Holds -1 for the default record, which belongs to no single curve, so a count on it would
    // say nothing about this one.
    std::vector<int32_t> refCounts;
    int changeCounter = 0;
    int liveRecords = 0;
    // Four numbers for each event in the order received: change flags, first index, last index and
    // change count. It stays empty when no callback was registered.
    std::vector<uint32_t> events;

    // Static because the curve calls it through a plain function pointer; the state arrives as the
    // untyped pointer given to AddCallback and has to be alive for as long as the callback is
    // registered.
    static void Record(KFCurve*, KFCurveEvent* event, void* self)
    {
        auto* state = static_cast<GroupingCurveState*>(self);
        state->events.insert(state->events.end(), {event->changeFlags, static_cast<uint32_t>(event->firstIndex),
                                                   static_cast<uint32_t>(event->lastIndex),
                                                   static_cast<uint32_t>(event->changeCount)});
    }

    // Appends to the vectors without clearing them, so a state takes one curve only. Call it while
    // the curve is alive, since it reads the records through the curve's keys.
    void Capture(KFCurve* curve, int liveBefore)
    {
        std::map<const KFCurveKeyAttr*, int> first;
        for (int k = 0; k < curve->KeyGetCount(); ++k) {
            times.push_back(curve->KeyGetTime(k).Get());
            values.push_back(std::bit_cast<uint32_t>(curve->KeyGetValue(k)));
            const KFCurveKeyAttr* attr = curve->KeyGetAttribute(k);
            words.push_back(attr->flags);
            words.insert(words.end(), attr->data, attr->data + 4);
            const bool isDefault = attr == KFCurve::GetDefaultAttribute();
            // Inserting a record that is already in the map leaves the old entry and returns it,
            // so later keys get the index of the first holder.
            holders.push_back(isDefault ? -1 : first.emplace(attr, k).first->second);
            refCounts.push_back(isDefault ? -1 : attr->refCount);
        }
        changeCounter = curve->GetChangeCounter();
        liveRecords = KFCurve::GetLiveAttributeCount() - liveBefore;
    }
};

// Whole vectors are compared, so curves with unequal numbers of keys fail here without any index
// running past an end.
void ExpectSameCurveState(const GroupingCurveState& a, const GroupingCurveState& b, const std::string& what)
{
    EXPECT_EQ(a.times, b.times) << what;
    EXPECT_EQ(a.values, b.values) << what;
    EXPECT_EQ(a.words, b.words) << what;
    EXPECT_EQ(a.holders, b.holders) << what;
    EXPECT_EQ(a.refCounts, b.refCounts) << what;
    EXPECT_EQ(a.changeCounter, b.changeCounter) << what;
    EXPECT_EQ(a.liveRecords, b.liveRecords) << what;
    EXPECT_EQ(a.events, b.events) << what;
}

// Writes a component with grouping off, takes everything observable from the curve, and repeats it
// with grouping on. It is stricter than the sharing check: reference counts, change counter and
// events must agree too, not just the keys.
class ColladaKeyGrouping : public SceneTest {
protected:
    // One component written with keys gathered and grouped, or each added
    // as it comes (sharing either way).
    GroupingCurveState Write(ColladaSamplerData& sampler, int component, bool group)
    {
        // Sharing stays on both ways, so grouping is the one difference between the two curves.
        sampler.SetKeyAttributeSharing(true);
        sampler.SetKeyGrouping(group);
        ZevAnimCurve* curve = ZevAnimCurve::Create(manager, group ? "grouped" : "one by one");
        GroupingCurveState state;
        KFCurve* keys = curve->GetKFCurve();
        // Registered before the conversion, or the events it raises would be missed.
        keys->AddCallback(&GroupingCurveState::Record, &state);
        // Read after the curve is created, so that records made by its creation, if there are any,
        // do not count as made by its keys.
        const int liveBefore = KFCurve::GetLiveAttributeCount();
        // Kept in a member because the return value is taken by the state. The next Write
        // overwrites it, so a caller that needs both results copies the first.
        mResult = sampler.ToCurve(curve, component, 0.5);
        // The order matters: the live records and reference counts have to be read while the curve
        // still holds them, before Destroy.
        state.Capture(keys, liveBefore);
        // The registered pointer is the address of a local variable, so it has to go before the
        // function returns.
        keys->RemoveCallback(&GroupingCurveState::Record, &state);
        curve->Destroy();
        return state;
    }

    void ExpectGroupingMatchesKeysOneByOne(const SharingCase& c, unsigned seed)
    {
        const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(c.keys) + " keys";
        ColladaTestDocument doc(SharingAnimation(c, seed));
        ASSERT_NE(doc.Root(), nullptr) << what;
        ColladaElementMap sources;
        IndexSharingSources(doc.Root(), sources);
        ColladaSamplerData sampler;
        ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources)) << what;
        for (int component = 0; component < c.stride; ++component) {
            const GroupingCurveState expected = Write(sampler, component, false);
            const bool expectedResult = mResult;
            const GroupingCurveState actual = Write(sampler, component, true);
            EXPECT_EQ(expectedResult, mResult) << what;
            ExpectSameCurveState(expected, actual, what + ", component " + std::to_string(component));
        }
    }

    bool mResult = false;
};

TEST_F(ColladaKeyGrouping, RandomSamplersGiveTheCurvesOfKeysAddedOneByOne)
{
    const std::vector<const char*> all = {"LINEAR", "STEP", "BEZIER", "HERMITE"};
    const std::vector<const char*> smooth = {"LINEAR", "BEZIER"};
    // Naming STEP twice makes it two draws in three, which gives longer runs of the same kind than
    // an even choice.
    const std::vector<const char*> steps = {"STEP", "STEP", "LINEAR"};
    // Names the sampler does not know make cubic keys and a false result.
    const std::vector<const char*> unknown = {"LINEAR", "CARDINAL", "BEZIER"};
    const SharingCase cases[] = {
        {200, 1, {}, 0, 0, 0.0, 0.0},
        {300, 1, smooth, 0, 0, 0.0, 0.0},
        {300, 1, steps, 0, 0, 0.0, 0.0},
        {250, 1, all, 1, 1, 0.0, 0.0},
        {250, 1, all, 2, 2, 0.0, 0.0},
        {200, 1, unknown, 2, 0, 0.0, 0.0},
        // Repeated and backward times: the keys go one by one.
        {250, 1, all, 2, 2, 0.1, 0.0},
        {150, 1, all, 2, 2, 0.05, 0.05},
        {100, 3, all, 1, 2, 0.0, 0.0},
        {100, 3, smooth, 0, 1, 0.0, 0.0},
        // Around the merge threshold (16 keys): gathered from 17 on.
        {16, 1, smooth, 0, 0, 0.0, 0.0},
        {17, 1, all, 0, 0, 0.0, 0.0},
        {18, 1, all, 2, 2, 0.0, 0.0},
    };
    // Four seeds for each of the thirteen cases, 500 to 551, apart from the seeds of the sharing
    // test so that the documents differ from those.
    unsigned seed = 500;
    for (const SharingCase& c : cases) {
        for (int repeat = 0; repeat < 4; ++repeat)
            ExpectGroupingMatchesKeysOneByOne(c, seed++);
    }
}

TEST_F(ColladaKeyGrouping, MatrixKeysGiveTheTransformCurvesOfKeysAddedOneByOne)
{
    ColladaTestDocument doc(SharingMatrixAnimation(80, [](int k) { return k % 4; }, [](int k) { return k % 2; }));
    ColladaElementMap sources;
    IndexSharingSources(doc.Root(), sources);
    ColladaSamplerData sampler;
    ASSERT_TRUE(sampler.ReadChannel(doc.Root(), sources));
    ZevAnimLayer* layer = AddTake();
    ZevNode* grouped = SceneNode("grouped");
    ZevNode* oneByOne = SceneNode("one by one");
    // Grouping is left at the sampler's default here and is switched off only for the second node.
    ASSERT_TRUE(sampler.ToTransformCurves(grouped, layer, 1.0));
    sampler.SetKeyGrouping(false);
    ASSERT_TRUE(sampler.ToTransformCurves(oneByOne, layer, 1.0));
    const char* channels[] = {"X", "Y", "Z"};
    for (int p = 0; p < 3; ++p) {
        ZevProperty* properties[2] = {p == 0 ? &grouped->LclTranslation : p == 1 ? &grouped->LclRotation
                                                                                  : &grouped->LclScaling,
                                      p == 0 ? &oneByOne->LclTranslation : p == 1 ? &oneByOne->LclRotation
                                                                                   : &oneByOne->LclScaling};
        for (const char* channel : channels) {
            GroupingCurveState states[2];
            for (int which = 0; which < 2; ++which) {
                ZevAnimCurve* curve = properties[which]->GetCurve(layer, properties[which]->GetName(), channel);
                ASSERT_NE(curve, nullptr);
                // These curves were made inside the conversion, so there was no chance to register
                // a callback or count records around each one. The zero start makes liveRecords
                // the total over all curves, which is cleared on the next line as it cannot be
                // compared.
                states[which].Capture(curve->GetKFCurve(), 0);
                states[which].liveRecords = 0;
            }
            ExpectSameCurveState(states[1], states[0], std::string(properties[0]->GetName()) + "." + channel);
        }
    }
}

} // namespace
