// "library_animations": per animated node, transform animation (sampled
// matrices, or curve by curve onto the transform stack's sids) and curve
// animations of visibility, light, camera and blend-shape properties.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/formats/collada/collada_sampler_data.h"
#include "scene/formats/collada/collada_sources.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/export/held_channel_value.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>
#include <vector>

namespace {

// Whether any property of the object has a curve with keys in the layer.
bool ColladaObjectAnimated(const ZevObject* object, ZevAnimLayer* layer)
{
    // The export walk passes a node's attribute without testing it, so null counts as not
    // animated.
    if (!object)
        return false;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        if (property.IsAnimated(layer))
            return true;
    }
    return false;
}

// Looks for child elements only; text below the element does not count as content. The export walk
// uses this to drop an "animation" that nothing was written into.
bool ColladaHoldsElements(const xmlNode* element)
{
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            return true;
    }
    return false;
}

// A null curve counts as one without keys, so the result of a look-up can be passed straight in.
bool ColladaHasKeys(const ZevAnimCurve* curve, int minimum)
{
    return curve && curve->KeyGetCount() >= minimum;
}

// Finds the curve of one channel of a named property, or null when the object, layer, property or
// curve is missing. A property of a single value is asked for with a null channel.
ZevAnimCurve* ColladaPropertyCurve(ZevObject* object, const char* property, const char* channel, ZevAnimLayer* layer)
{
    if (!object || !layer)
        return nullptr;
    ZevProperty found = object->FindProperty(property);
    if (!found.IsValid())
        return nullptr;
    if (ZevAnimCurve* curve = found.GetCurve(layer, property, channel, false))
        return curve;
    // Readers may name a property's curve node otherwise (a motion file's
    // channel names): the channel of the property's own curve node then.
    return found.GetCurve(layer, nullptr, channel, false);
}

// The earliest key time, in seconds, of the node's translation, rotation
// and scaling curves in the layer (0 without keys).
double ColladaEarliestTransformKey(ZevNode* node, ZevAnimLayer* layer)
{
    // The flag is needed because 0 is a valid key time and times may be negative: first keys at -2
    // and 1 give -2, and a lone first key at 3 gives 3, not the initial 0.
    bool found = false;
    double earliest = 0.0;
    for (const char* property : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"}) {
        for (const char* channel : {"X", "Y", "Z"}) {
            ZevAnimCurve* curve = ColladaPropertyCurve(node, property, channel, layer);
            if (!ColladaHasKeys(curve, 1))
                continue;
            // Only key 0 of each curve is read, which relies on a curve holding its keys in time
            // order.
            const double time = curve->KeyGetTime(0).GetSeconds();
            if (!found || time < earliest)
                earliest = time;
            found = true;
        }
    }
    return earliest;
}

// Whatever is neither constant nor cubic is written as "LINEAR".
const char* ColladaInterpolationName(uint32_t interpolation)
{
    switch (KFCurveInterpolationOf(interpolation)) {
    case KFCurveKeyFlag::Constant:
        return "STEP";
    case KFCurveKeyFlag::Cubic:
        return "BEZIER";
    default:
        return "LINEAR";
    }
}

} // namespace

// Works out the range and number of matrix samples of a node. The result is false when neither
// translation, rotation nor scaling is animated; the three outputs are then zero.
bool ColladaFileWriter::GetMatrixSamples(ZevNode* node, double& first, double& last, long long& count)
{
    first = 0.0;
    last = 0.0;
    count = 0;
    if (!IsTranslationAnimated(node) && !IsRotationAnimated(node) && !IsScalingAnimated(node))
        return false;
    ZevTime start;
    ZevTime stop;
    // The span starts inverted, its start at the largest double and its stop at the lowest, so an
    // interval that is still inverted afterwards shows as last < first and gives a count of 0
    // below.
    start.SetSeconds(std::numeric_limits<double>::max());
    stop.SetSeconds(-std::numeric_limits<double>::max());
    ZevTimeSpan span(start, stop);
    node->GetAnimationInterval(span, mAnimStack, 0);
    first = span.GetStart().GetSeconds();
    last = span.GetStop().GetSeconds();
    // With a period of 0.04 s, keys from 0 to 1 s span 25 periods and give 26 samples. Keys from 0
    // to 1.01 s span 25.25, rounded up to 26, and give 27, the last at 1.01. The 1e-6 taken off
    // keeps a quotient such as 25.0000000001 from being rounded up to 26.
    const double period = mSamplingPeriod.GetSeconds();
    // Counted, not summed, so rounding never drops a sample; a last key
    // between two periods gets a sample of its own.
    count = last >= first ? static_cast<long long>(std::ceil((last - first) / period - 1e-6)) + 1 : 0;
    if (count == 0) {
        // Curves of one key span no interval: one sample at the earliest
        // key, since a matrix animation without samples reads as corrupt.
        first = ColladaEarliestTransformKey(node, mAnimLayer);
        // With equal ends and a count of one, SampleSeconds gives exactly this time, and
        // AppendMatrixSampleTimes merges no further key times.
        last = first;
        count = 1;
    }
    return true;
}

// Gives the time of sample i. The last index gives the end itself, however far it lies from the
// previous period: for 0 to 1.01 s at 0.04 s, sample 25 is at 1.0 and sample 26 at 1.01. The
// others are multiplied out from the start, so rounding errors do not add up along the curve.
double ColladaFileWriter::SampleSeconds(double first, double last, long long count, long long i) const
{
    if (i + 1 >= count)
        return last;
    return std::min(first + static_cast<double>(i) * mSamplingPeriod.GetSeconds(), last);
}

// Adds the node's sample times, ascending, behind those already in the list, so that one list can
// serve many nodes. On false nothing has been added.
bool ColladaFileWriter::AppendMatrixSampleTimes(ZevNode* node, ZevArray<double>& times)
{
    double first = 0.0;
    double last = 0.0;
    long long count = 0;
    // Sample counts and positions are kept as int, so a count beyond that range is refused before
    // any storage is reserved for it.
    if (!GetMatrixSamples(node, first, last, count) || count <= 0 || count > INT_MAX)
        return false;
    std::vector<double> merged;
    merged.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i)
        merged.push_back(SampleSeconds(first, last, count, i));
    // A single sample has no inside into which key times could fall.
    if (mSampleKeyTimes && count > 1) {
        // The source's own frames, where they are off the sampling rate.
        for (const char* property : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"}) {
            for (const char* channel : {"X", "Y", "Z"}) {
                ZevAnimCurve* curve = ColladaPropertyCurve(node, property, channel, mAnimLayer);
                // A channel without a curve ends the loop before its first turn.
                for (int k = 0; curve && k < curve->KeyGetCount(); ++k) {
                    const double time = curve->KeyGetTime(k).GetSeconds();
                    // The two ends are samples already, so only keys strictly between them are
                    // merged.
                    if (time > first && time < last)
                        merged.push_back(time);
                }
            }
        }
        // The key times were appended behind the regular ones, and the thinning below compares
        // neighbours, so it needs them in order.
        std::sort(merged.begin(), merged.end());
        // Times closer than the six decimals written would repeat a time.
        size_t kept = 1;
        // Each time is compared with the last one kept, not with its direct neighbour, so a chain
        // of close times is thinned and not lost as a whole. After 0.04, a time of 0.0400005 is
        // dropped and 0.040003 is kept.
        for (size_t i = 1; i < merged.size(); ++i) {
            if (merged[i] - merged[kept - 1] >= 2e-6)
                merged[kept++] = merged[i];
        }
        // The kept times were moved to the front, and the rest is cut off here. When the end
        // itself was dropped for a key just before it, say 1.0 after 0.9999995, the assignment
        // below puts the end in that key's place.
        merged.resize(kept);
        // The last one stays the last key.
        merged.back() = last;
    }
    // The list is indexed by int. A node whose times would pass that limit adds none of them; in
    // the shared list it then has no entry, and ExportNodeAnimation gathers its times separately.
    if (times.GetCount() + merged.size() > static_cast<size_t>(INT_MAX))
        return false;
    for (double time : merged)
        times.Add(time);
    return true;
}

namespace {

// Nodes sampled together: their matrices stay few enough to be stored and
// read back from the cache, and every time change of the evaluator serves
// the whole block. A time change marks every evaluated record of the scene
// stale, so the blocks are a fixed few: per sampled frame the marking then
// costs the same whatever the size of the scene.
int ColladaNodesPerSampledBlock(int sampledNodes)
{
    // The division rounds up: 20 nodes give 3 per block and so 7 blocks, never more than eight. No
    // nodes at all would give 0, which the lower bound turns into 1, since callers divide by the
    // result.
    constexpr int kBlocks = 8;
    return std::max(1, (sampledNodes + kBlocks - 1) / kBlocks);
}

} // namespace

// Prepares matrix sampling for a subtree: the times of its nodes go one after another into
// mSampleTimes, and each node gets an entry with its stretch of them. No matrix is evaluated here;
// FindSampledMatrices does that block by block on demand.
void ColladaFileWriter::CollectSampledNodes(ZevNode* root)
{
    mSampledNodes.Clear();
    mSampledNodeOrdinal.Clear();
    // -1 is no block's number, so the first look-up has to sample. A number left from an earlier
    // walk would pass for a block already loaded.
    mSampledBlock = -1;
    mSampledMatrices.Clear();
    mFirstSample.Clear();
    mSampleTimes.Clear();
    root->VisitSubtree([&](ZevNode* node) {
        // Taken before the append, this is where the node's own times begin; the growth of the
        // list afterwards is their count.
        const int start = mSampleTimes.GetCount();
        if (!AppendMatrixSampleTimes(node, mSampleTimes))
            return;
        // The ordinal has to be taken before the entry is added, while the count is still the
        // index the entry will get.
        mSampledNodeOrdinal.Insert(node, mSampledNodes.GetCount());
        mSampledNodes.Add({node, start, mSampleTimes.GetCount() - start});
    });
}

// Gives the node's matrices, one per sample time in the same order, or null when the node has no
// entry or its block could not be stored. The pointer leads into mSampledMatrices and holds only
// until another block is sampled.
const ZevAffineMatrix* ColladaFileWriter::FindSampledMatrices(ZevNode* node)
{
    const auto* ordinal = mSampledNodeOrdinal.Find(node);
    if (!ordinal)
        return nullptr;
    // With 20 sampled nodes and 3 per block, ordinal 7 lies in block 2. SampleMatricesByTime has
    // to use the same block size, or the node would be missing from the block it loads.
    const int block = ordinal->value / ColladaNodesPerSampledBlock(mSampledNodes.GetCount());
    // One block is held at a time. Nodes asked for in the order of their ordinals sample each
    // block once; going back and forth between blocks would sample them again.
    if (block != mSampledBlock)
        SampleMatricesByTime(block);
    const auto* start = mFirstSample.Find(node);
    return start ? mSampledMatrices.GetArray() + start->value : nullptr;
}

// Evaluates all matrices of one block in order of time rather than node by node, so nodes sharing
// a sample time are served by one time change. The results are still stored node by node.
void ColladaFileWriter::SampleMatricesByTime(int block)
{
    struct Sample {
        double time;
        int slot;
        ZevNode* node;
    };
    // The block is marked as current and the starts are emptied before anything can fail. After a
    // failure the look-ups of its nodes give null and do not try the same block again.
    mSampledBlock = block;
    mFirstSample.Clear();
    const int perBlock = ColladaNodesPerSampledBlock(mSampledNodes.GetCount());
    const int begin = block * perBlock;
    // The last block may be shorter: with 20 nodes and 3 per block, block 6 holds only nodes 18
    // and 19.
    const int end = std::min(begin + perBlock, mSampledNodes.GetCount());
    // Summed in 64 bits, because the counts of several nodes together can pass the int range that
    // each of them keeps.
    long long total = 0;
    for (int n = begin; n < end; ++n)
        total += mSampledNodes[n].count;
    ZevArray<Sample> samples;
    // The storage of the previous block is reused.
    if (total > INT_MAX || !samples.Reserve(static_cast<int>(total)) ||
        !mSampledMatrices.SetCount(static_cast<int>(total)))
        return; // each node then evaluates its own samples
    // Slots are given out node by node before the sort: nodes with 3 and 2 samples get slots 0 to
    // 2 and 3 to 4.
    for (int n = begin; n < end; ++n) {
        const SampledNode& sampled = mSampledNodes[n];
        const int start = samples.GetCount();
        mFirstSample.Insert(sampled.node, start);
        for (int i = 0; i < sampled.count; ++i) {
            ZevTime time;
            time.SetSeconds(mSampleTimes[sampled.firstTime + i]);
            // The seconds are read back from the time object, so the sort compares the values the
            // evaluation will use, and the slot records where the matrix belongs once the order
            // has changed.
            samples.Add({time.GetSeconds(), start + i, sampled.node});
        }
    }
    // Brings equal times of different nodes together; being stable, the sort keeps the nodes in
    // block order within one time.
    std::stable_sort(samples.GetArray(), samples.GetArray() + samples.GetCount(),
                     [](const Sample& a, const Sample& b) { return a.time < b.time; });
    for (int i = 0; i < samples.GetCount(); ++i) {
        ZevTime time;
        time.SetSeconds(samples[i].time);
        // Writing to the slot undoes the sort, so each node's matrices lie in one piece, in the
        // order of its times.
        mSampledMatrices[samples[i].slot] = LocalMatrixAt(samples[i].node, time);
    }
}

// Writes one "animation" element for each node of the subtree that has something to write. The
// members naming the current node and the sampling lists are valid only during this walk and are
// emptied again before it returns. A null node counts as success.
bool ColladaFileWriter::ExportAnimationRecursive(ZevNode* node)
{
    if (!node)
        return true;
    // The samples of the whole subtree are laid out before the walk, since the block size depends
    // on the number of sampled nodes. Curve-by-curve export does not need them.
    if (mSingleMatrix)
        CollectSampledNodes(node);
    // Pre-order with an explicit stack; a false result ends the walk.
    ZevArray<ZevNode*> pending;
    pending.Add(node);
    bool result = true;
    while (pending.GetCount() > 0 && result) {
        ZevNode* current = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        // Curves on the node's attribute, such as a light's colour, are reason enough to write an
        // animation even when the node itself has none.
        if (ColladaObjectAnimated(current, mAnimLayer) ||
            ColladaObjectAnimated(current->GetNodeAttribute(), mAnimLayer)) {
            xmlNode* animation = ColladaSupport::NewChild(GetLibrary(mAnimations), "animation", "");
            const ZevString name = current->GetNameAsString();
            ColladaSupport::SetAttribute(animation, "id", (name + "-anim").Buffer());
            SetNameAttribute(animation, GivenName(current));
            // ExportNodeAnimation and ExportCurveAnimation take ids and targets from these
            // members, so they have to be set before the call.
            mAnimatedNodeId = NodeElementId(current);
            mAnimatedNodeName = name;
            mAnimatedAttributeId = AttributeElementId(current);
            result = ExportNodeAnimation(current, animation);
            mAnimatedNodeId.Clear();
            mAnimatedNodeName.Clear();
            mAnimatedAttributeId.Clear();
            // Curves of a single key write nothing; an empty element is not
            // allowed in the document.
            if (result && !ColladaHoldsElements(animation)) {
                // Freeing a node does not take it out of its parent's list in libxml2, so it has
                // to be unlinked first.
                xmlUnlinkNode(animation);
                xmlFreeNode(animation);
            }
        }
        // Children are pushed last to first, so the first child is taken from the stack next and
        // the document keeps the order of the scene.
        for (int i = current->GetChildCount() - 1; i >= 0; --i)
            pending.Add(current->GetChild(i));
    }
    mSampledNodes.Clear();
    mSampledNodeOrdinal.Clear();
    mSampledBlock = -1;
    mSampledMatrices.Clear();
    mFirstSample.Clear();
    mSampleTimes.Clear();
    mSuccess = result;
    return result;
}

// Writes everything animated on one node into the given element: first the transform, as one
// matrix channel or as up to nine separate curves, then visibility, light, camera and blend
// shapes. It relies on the members set by ExportAnimationRecursive.
bool ColladaFileWriter::ExportNodeAnimation(ZevNode* node, xmlNode* animation)
{
    const ZevString name = mAnimatedNodeName;
    // The reader finds a node's animations by the id its element carries.
    const ZevString id = mAnimatedNodeId.IsEmpty() ? name : mAnimatedNodeId;
    if (mSingleMatrix) {
        // This is the condition GetMatrixSamples starts with, so a node that passes it normally
        // has an entry in the shared list.
        if (IsTranslationAnimated(node) || IsRotationAnimated(node) || IsScalingAnimated(node)) {
            ZevArray<double> sampleTimes;
            const auto* ordinal = mSampledNodeOrdinal.Find(node);
            if (ordinal) {
                // The times are copied from the same entry the stored matrices were sampled from,
                // so index i means the same sample in both.
                const SampledNode& entry = mSampledNodes[ordinal->value];
                for (int i = 0; i < entry.count; ++i)
                    sampleTimes.Add(mSampleTimes[entry.firstTime + i]);
            } else {
                AppendMatrixSampleTimes(node, sampleTimes);
            }
            xmlNode* inner = ColladaSupport::NewChild(animation, "animation", "");
            ZevArray<double> times;
            ZevArray<ZevAffineMatrix> matrices;
            ZevStringList interpolations;
            // The look-up may sample a whole block, so it is made once per node, outside the loop.
            // The pointer stays good throughout the loop, because no other block is asked for
            // meanwhile.
            const ZevAffineMatrix* sampled = FindSampledMatrices(node);
            for (int i = 0; i < sampleTimes.GetCount(); ++i) {
                ZevTime time;
                time.SetSeconds(sampleTimes[i]);
                // The time written is the one read back from the time object, the same value at
                // which the matrix is evaluated.
                times.Add(time.GetSeconds());
                // Without stored matrices the node is evaluated sample by sample, which gives the
                // same list but changes the evaluator's time for this node alone.
                matrices.Add(sampled ? sampled[i] : LocalMatrixAt(node, time));
                // One name is added per sample, so the three sources have the same length.
                interpolations.Add("LINEAR");
            }
            ZevStringList timeParam;
            timeParam.Add("TIME");
            const ZevString input = name + "-Matrix-animation-input";
            const ZevString output = name + "-Matrix-animation-output-transform";
            const ZevString names = name + "-Interpolations";
            ColladaSupport::AddDoubleSource(inner, input.Buffer(), timeParam, times, true);
            ColladaSupport::AddAffineMatrixSource(inner, output.Buffer(), matrices);
            ColladaSupport::AddNameSource(inner, names.Buffer(), interpolations, "name", true);
            const ZevString samplerId = name + "-Matrix-animation-transform";
            xmlNode* sampler = ColladaSupport::NewChild(inner, "sampler");
            ColladaSupport::SetAttribute(sampler, "id", samplerId.Buffer());
            ColladaSupport::AddInput(sampler, "INPUT", input.Buffer(), -1, -1);
            ColladaSupport::AddInput(sampler, "OUTPUT", output.Buffer(), -1, -1);
            ColladaSupport::AddInput(sampler, "INTERPOLATION", names.Buffer(), -1, -1);
            xmlNode* channel = ColladaSupport::NewChild(inner, "channel");
            ColladaSupport::SetAttribute(channel, "source", (ZevString("#") + samplerId).Buffer());
            // The target uses the id the node's element carries, while the source and sampler ids
            // above are made from its name.
            ColladaSupport::SetAttribute(channel, "target", (id + "/matrix").Buffer());
        }
    } else {
        struct Row {
            const char* property;
            const char* channel;
            const char* target;
        };
        // Each row ties a channel of a transform property to the sid and member it drives. A
        // rotation has one element per axis, so its target ends in "ANGLE"; translation and
        // scaling have one element each, addressed by axis.
        static const Row kRows[9] = {
            {"Lcl Translation", "X", "translate.X"}, {"Lcl Translation", "Y", "translate.Y"},
            {"Lcl Translation", "Z", "translate.Z"}, {"Lcl Rotation", "X", "rotateX.ANGLE"},
            {"Lcl Rotation", "Y", "rotateY.ANGLE"},   {"Lcl Rotation", "Z", "rotateZ.ANGLE"},
            {"Lcl Scaling", "X", "scale.X"},          {"Lcl Scaling", "Y", "scale.Y"},
            {"Lcl Scaling", "Z", "scale.Z"}};
        for (const Row& row : kRows) {
            ZevProperty property = node->FindProperty(row.property);
            // The letters are consecutive, so "X", "Y" and "Z" become 0, 1 and 2.
            const int channel = row.channel[0] - 'X';
            // Holds a curve made just for this channel and destroys it at the end of the turn,
            // after the sampler has been written.
            MadeCurve made;
            ZevAnimCurve* curve = ChannelCurveToWrite(
                property, channel, ColladaPropertyCurve(node, row.property, row.channel, mAnimLayer),
                property.IsValid() ? property.Get<ZevDouble3>()[channel] : 0.0, 1.0, made);
            if (!curve)
                continue;
            ColladaSamplerData sampler;
            // When the sampler takes nothing from the curve, no element is written for this
            // channel.
            if (sampler.FromCurve(curve, 1.0))
                sampler.WriteAnimation(animation, id.Buffer(), row.target);
        }
    }

    // A property of one value, or the channel of one of three.
    auto curveToWrite = [&](ZevObject* object, const char* name, const char* channel, double divisor,
                            MadeCurve& made) -> ZevAnimCurve* {
        // Looks up the property's curve and its present value and leaves the choice to
        // ChannelCurveToWrite. The divisor serves only the comparison there and does not scale the
        // curve. The caller keeps the holder alive for as long as it uses the result.
        ZevProperty property = object->FindProperty(name);
        if (!property.IsValid())
            return nullptr;
        // A property of one value has no channel name and uses index 0.
        const int index = channel ? channel[0] - 'X' : 0;
        const double stated = channel ? property.Get<ZevDouble3>()[index] : property.Get<double>();
        return ChannelCurveToWrite(property, index, ColladaPropertyCurve(object, name, channel, mAnimLayer), stated,
                                   divisor, made);
    };

    {
        MadeCurve made;
        if (ZevAnimCurve* visibility = curveToWrite(node, "Visibility", nullptr, 1.0, made))
            ExportCurveAnimation(animation, visibility, "visibility", ZevString(), false, false, false);
    }

    // A light the format has no form for has no element to animate.
    ZevLight* light = node->GetLight();
    if (light && !mAnimatedAttributeId.IsEmpty()) {
        static const char* const kChannels[3] = {"X", "Y", "Z"};
        static const char* const kComponents[3] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i) {
            MadeCurve made;
            if (ZevAnimCurve* curve = curveToWrite(light, "Color", kChannels[i], 1.0, made))
                ExportCurveAnimation(animation, curve, "color", kComponents[i], false, false, true);
        }
        MadeCurve madeIntensity;
        // The divisor of 100 here has to match the percent flag in the export below, which divides
        // the written values by 100: an intensity of 50 becomes 0.5.
        if (ZevAnimCurve* intensity = curveToWrite(light, "Intensity", nullptr, 100.0, madeIntensity))
            ExportCurveAnimation(animation, intensity, "intensity", ZevString(), false, true, true);
        MadeCurve madeAngle;
        if (ZevAnimCurve* angle = curveToWrite(light, "OuterAngle", nullptr, 1.0, madeAngle))
            ExportCurveAnimation(animation, angle, "angle", ZevString(), false, false, true);
    }

    ZevCamera* camera = node->GetCamera();
    if (camera && camera->ProjectionType.Get() == 0) {
        auto write = [&](const char* property, const char* target) {
            // The holder lives inside the lambda, so a curve made for one property is gone before
            // the next is written.
            MadeCurve made;
            if (ZevAnimCurve* curve = curveToWrite(camera, property, nullptr, 1.0, made))
                ExportCurveAnimation(animation, curve, target, ZevString(), false, false, true);
        };
        // The aperture mode decides which property carries the angle: two separate ones in mode 0,
        // the same one written as "xfov" in mode 1 and as "yfov" in mode 2, and the focal length
        // in mode 3, which has to be converted first.
        switch (camera->GetApertureMode()) {
        case 0:
            write("FieldOfViewX", "xfov");
            write("FieldOfViewY", "yfov");
            break;
        case 1:
            write("FieldOfView", "xfov");
            break;
        case 2:
            write("FieldOfView", "yfov");
            break;
        case 3: {
            MadeCurve made;
            ZevAnimCurve* focal = curveToWrite(camera, "FocalLength", nullptr, 1.0, made);
            if (focal) {
                // The converted keys go into a temporary curve, so the camera's own curve stays as
                // it is. It is destroyed once written, because the export copies its numbers into
                // the document.
                ZevAnimCurve* fieldOfView = ZevAnimCurve::Create(mManager, "tmpFOV");
                if (fieldOfView) {
                    ConvertFocalLengthCurve(fieldOfView, focal, camera);
                    ReportWarning(ZevString("Camera Focal Length converted to Field Of View"));
                    ExportCurveAnimation(animation, fieldOfView, "xfov", ZevString(), false, false, true);
                    fieldOfView->Destroy();
                }
            }
            break;
        }
        default:
            break;
        }
    }

    if (ZevGeometry* geometry = node->GetGeometry()) {
        const int blendShapes = geometry->GetDeformerCount(ZevDeformer::eBlendShape);
        for (int i = 0; i < blendShapes; ++i) {
            auto* blendShape = static_cast<ZevBlendShape*>(geometry->GetDeformer(i, ZevDeformer::eBlendShape));
            // A null deformer ends the loop at once and the next one is tried.
            for (int j = 0; blendShape && j < blendShape->GetBlendShapeChannelCount(); ++j) {
                ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(j);
                if (!channel)
                    continue;
                // The divisor of 100 given below goes with the morph flag of the export, which
                // writes a percentage of 25 as 0.25. The component, "Weight_0_1" for channel 1 of
                // blend shape 0, keeps the ids of the channels apart.
                MadeCurve made;
                ZevAnimCurve* curve =
                    ChannelCurveToWrite(channel->DeformPercent, 0, geometry->GetShapeChannel(i, j, mAnimLayer, false),
                                        channel->DeformPercent.Get(), 100.0, made);
                if (curve)
                    ExportCurveAnimation(animation, curve, "morph-weights",
                                         ZevString("Weight_") + i + "_" + j, true, false, false);
            }
        }
    }
    return true;
}

// Destroys only what ChannelCurveToWrite created. Curves belonging to the scene are returned
// without being stored here, so they survive.
ColladaFileWriter::MadeCurve::~MadeCurve()
{
    if (curve)
        curve->Destroy();
}

// Chooses the curve to write for one channel: its own when that animates, a curve with one key
// when another take holds the channel at a different value, or null when there is nothing to say.
// A new curve belongs to the holder passed in, so the result must not be used after the holder is
// gone.
ZevAnimCurve* ColladaFileWriter::ChannelCurveToWrite(ZevProperty& property, int channel, ZevAnimCurve* curve,
                                                     double stated, double divisor, MadeCurve& made)
{
    if (ZevCurveAnimates(curve))
        return curve;
    // One take holds the values the elements carry; the clip of another
    // that holds the channel still elsewhere says so with a key.
    if (mTakes.GetCount() < 2 || mAnimLayer == mExportLayer || !property.IsValid())
        return nullptr;
    const double held = ZevHeldChannelValue(property, channel, mAnimLayer, stated);
    // Compared as the text that would be written, so a difference beyond six decimals does not
    // count: intensities of 50 and 50.00001, divided by 100, both read 0.500000 and need no key.
    if (ZevString(held / divisor) == ZevString(HeldValue(property, channel, stated) / divisor))
        return nullptr;
    // A single key in the layer already states the held value, so the existing curve is used.
    if (curve && curve->KeyGetCount() == 1)
        return curve;
    // Stored in the holder straight away, so the curve is destroyed on each way out, also when no
    // key can be added.
    made.curve = ZevAnimCurve::Create(mManager, "held");
    if (!made.curve)
        return nullptr;
    const ZevTimeSpan span = mAnimStack ? mAnimStack->GetLocalTimeSpan() : ZevTimeSpan();
    // The key goes to the start of the take. A span that is empty, as it is left without a stack,
    // puts it at time 0.
    const ZevTime time = span.GetStop() > span.GetStart() ? span.GetStart() : ZevTime(0);
    made.curve->KeyModifyBegin();
    const int key = made.curve->KeyAdd(time);
    if (key >= 0) {
        made.curve->KeySetValue(key, static_cast<float>(held));
        made.curve->KeySetInterpolation(key, KFCurveKeyFlag::Constant);
    }
    made.curve->KeyModifyEnd();
    // Without its key the curve would say nothing, so null is returned and the holder cleans up.
    return key >= 0 ? made.curve : nullptr;
}

// Writes one curve as an "animation" with five sources, a sampler joining them and a channel to
// the target. Morph weights and percentages are divided by 100, tangents included; the attribute
// flag sends the channel to the light or camera instead of the node.
bool ColladaFileWriter::ExportCurveAnimation(xmlNode* parent, ZevAnimCurve* curve, const ZevString& target,
                                             const ZevString& component, bool morph, bool percent, bool attribute)
{
    xmlNode* animation = ColladaSupport::NewChild(parent, "animation", "");
    // The ids are made of the node's name as ids are (its "name" holds it as given).
    const ZevString nodeName = mAnimatedNodeName;
    // The suffix keeps ids of attribute and morph curves apart from those of the node's own. For a
    // node named "Lamp", the red channel of its light's colour has the input id
    // "Lamp-lib-color-animation-inputR".
    const ZevString prefix = morph || attribute ? nodeName + "-lib" : nodeName;
    const ZevString stem = prefix + "-" + target;
    const ZevString input = stem + "-animation-input" + component;
    const ZevString output = stem + "-animation-output" + component;
    const ZevString inTangent = stem + "-animation-intan" + component;
    const ZevString outTangent = stem + "-animation-outtan" + component;
    const ZevString interpolation = stem + "-animation-interpolation" + component;
    const ZevString samplerId = stem + "-animation" + component;
    const double divisor = morph || percent ? 100.0 : 1.0;

    ZevArray<double> times;
    ZevArray<double> values;
    ZevArray<double> inTangents;
    ZevArray<double> outTangents;
    ZevStringList names;
    const int keys = curve->KeyGetCount();
    for (int i = 0; i < keys; ++i) {
        const double time = curve->KeyGetTime(i).GetSeconds();
        times.Add(time);
        values.Add(curve->KeyGetValue(i) / divisor);
        // The tangent is written as a change in value: slope times weight times the seconds to the
        // previous key. A slope of 6 per second, a weight of 1/3 and a gap of 0.5 s give 1, or
        // 0.01 for a percentage. The first key has no previous one and keeps 0.
        double in = 0.0;
        if (i > 0) {
            in = curve->KeyGetLeftDerivative(i) * curve->KeyGetLeftTangentWeight(i) *
                 (time - curve->KeyGetTime(i - 1).GetSeconds()) / divisor;
        }
        double out = 0.0;
        // The same towards the next key, so the last key keeps 0.
        if (i + 1 < keys) {
            out = curve->KeyGetRightDerivative(i) * curve->KeyGetRightTangentWeight(i) *
                  (curve->KeyGetTime(i + 1).GetSeconds() - time) / divisor;
        }
        inTangents.Add(in);
        outTangents.Add(out);
        // Each turn adds one entry to all five lists, so every source has as many entries as the
        // curve has keys.
        names.Add(ColladaInterpolationName(curve->KeyGetInterpolation(i)));
    }
    ZevStringList timeParam;
    timeParam.Add("TIME");
    ZevStringList componentParam;
    // For a target without components the name is empty, but the list still has one entry, as each
    // key has one value.
    componentParam.Add(component.Buffer());
    ColladaSupport::AddDoubleSource(animation, input.Buffer(), timeParam, times, true);
    ColladaSupport::AddDoubleSource(animation, output.Buffer(), componentParam, values, true);
    ColladaSupport::AddDoubleSource(animation, inTangent.Buffer(), componentParam, inTangents, true);
    ColladaSupport::AddDoubleSource(animation, outTangent.Buffer(), componentParam, outTangents, true);
    ColladaSupport::AddNameSource(animation, interpolation.Buffer(), names, "name", true);
    xmlNode* sampler = ColladaSupport::NewChild(animation, "sampler");
    ColladaSupport::SetAttribute(sampler, "id", samplerId.Buffer());
    ColladaSupport::AddInput(sampler, "INPUT", input.Buffer(), -1, -1);
    ColladaSupport::AddInput(sampler, "OUTPUT", output.Buffer(), -1, -1);
    ColladaSupport::AddInput(sampler, "IN_TANGENT", inTangent.Buffer(), -1, -1);
    ColladaSupport::AddInput(sampler, "OUT_TANGENT", outTangent.Buffer(), -1, -1);
    ColladaSupport::AddInput(sampler, "INTERPOLATION", interpolation.Buffer(), -1, -1);
    // A channel names the element it drives: the node's, or the camera's
    // or light's it instances; a morph's weight its place in the weights.
    ZevString targetText;
    if (morph) {
        // Gives, for example, "Box-lib-morph-weights(Weight_0_1)", with the weight's name in
        // brackets and no slash.
        targetText = prefix + "-" + target + "(" + component + ")";
    } else {
        // Without a recorded node id the prefix stands in, which here is the bare node name, since
        // only attribute and morph curves get the suffix.
        const ZevString element = attribute ? mAnimatedAttributeId : mAnimatedNodeId.IsEmpty() ? prefix : mAnimatedNodeId;
        // The dot is written only with a component: the target ends in "/color.R" for a red
        // channel and in "/xfov" for a camera angle.
        targetText = element + "/" + target + (component.IsEmpty() ? ZevString() : ZevString(".") + component);
    }
    xmlNode* channel = ColladaSupport::NewChild(animation, "channel");
    ColladaSupport::SetAttribute(channel, "source", (ZevString("#") + samplerId).Buffer());
    ColladaSupport::SetAttribute(channel, "target", targetText.Buffer());
    return true;
}

// Fills the target curve with the field of view for each focal length key. The angle does not
// follow the focal length in proportion, so slopes cannot be scaled by a factor; the end point of
// each tangent is converted instead and the slope taken anew from the two angles.
void ColladaFileWriter::ConvertFocalLengthCurve(ZevAnimCurve* target, ZevAnimCurve* focalLength, ZevCamera* camera)
{
    const int keys = focalLength->KeyGetCount();
    target->KeyModifyBegin();
    for (int i = 0; i < keys; ++i) {
        const ZevTime time = focalLength->KeyGetTime(i);
        const double value = focalLength->KeyGetValue(i);
        const int index = target->KeyAdd(time);
        // A key that cannot be added is left out, and the others are still converted.
        if (index < 0)
            continue;
        target->KeySetValue(index, static_cast<float>(camera->ComputeFieldOfView(value)));
        const uint32_t interpolation = focalLength->KeyGetInterpolation(i);
        target->KeySetInterpolation(index, interpolation);
        const uint32_t tangentMode = focalLength->KeyGetTangentMode(i);
        // Only cubic keys with this tangent mode bit set get slopes of their own; for the others,
        // value and interpolation are all that is carried over.
        if (!KFCurveIsCubic(interpolation) || !(tangentMode & 0x400u))
            continue;
        target->KeySetTangentMode(index, tangentMode);
        const double fieldOfView = camera->ComputeFieldOfView(value);
        if (i + 1 < keys) {
            const double weight = focalLength->KeyGetRightTangentWeight(i);
            const double span = focalLength->KeyGetTime(i + 1).GetSeconds() - time.GetSeconds();
            // The length of the tangent in seconds. A weight of 1/3 over a gap of 1 s gives 1/3,
            // so a focal length of 50 rising by 30 per second has its tangent end at 60. The angle
            // at 60 less the angle at 50, divided by 1/3, is the new slope.
            const double step = weight * span;
            // A weight of zero or two keys at one time would otherwise divide by zero.
            if (step != 0.0) {
                const double moved = camera->ComputeFieldOfView(value + focalLength->KeyGetRightDerivative(i) * step);
                target->KeySetRightDerivative(index, static_cast<float>((moved - fieldOfView) / step));
            }
        }
        if (i > 0) {
            const double weight = focalLength->KeyGetLeftTangentWeight(i);
            const double span = time.GetSeconds() - focalLength->KeyGetTime(i - 1).GetSeconds();
            const double step = weight * span;
            if (step != 0.0) {
                // On this side the tangent ends before the key, so the step is taken backwards and
                // the difference below runs from the moved point to the key, which keeps the sign
                // of the slope.
                const double moved = camera->ComputeFieldOfView(value - focalLength->KeyGetLeftDerivative(i) * step);
                target->KeySetLeftDerivative(index, static_cast<float>((fieldOfView - moved) / step));
            }
        }
    }
    target->KeyModifyEnd();
}
