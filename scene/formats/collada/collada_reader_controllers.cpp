// Skin and morph controllers: skins are built once the whole visual scene
// exists (their joints name nodes), morphs at once.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/formats/collada/collada_element_text.h"
#include "scene/formats/collada/collada_list_losses.h"
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_sources.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Offsets are indices into one influence's values: a file asking for more
// than this many values per influence is no skin.
constexpr int kMaximumWeightOffset = 1024;

// 24 characters are enough for any 64-bit value: the longest, the most negative one, takes 20 and
// the terminating zero one more.
ZevString ColladaSkinNumber(long long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", value);
    return ZevString(text);
}

// Picks the noun by the count for the messages below: "1 vertex", but "0 vertices" and "3
// vertices".
ZevString ColladaSkinCounted(long long count, const char* one, const char* many)
{
    return ColladaSkinNumber(count) + " " + (count == 1 ? one : many);
}

// Stays at LLONG_MAX instead of overflowing, which for signed integers would be undefined. Both
// arguments must be zero or more: with a negative a, the subtraction in the test could itself
// overflow.
long long ColladaSkinSum(long long a, long long b) { return b > LLONG_MAX - a ? LLONG_MAX : a + b; }

// Where a vertex_weights element keeps its joint and weight indices: the
// offsets of its JOINT and WEIGHT inputs within each influence's values,
// and how many values an influence takes (the largest offset + 1).
struct ColladaWeightLayout {
    // -1 means no such input has been seen yet. Once the layout is returned with refused empty,
    // joint and weight both lie between 0 and stride - 1, so they can index one influence's values
    // without a check.
    int joint = -1;
    int weight = -1;
    int stride = 1;
    // Why the lists cannot be read, empty when they can.
    ZevString refused;
    // Inputs without an offset, read at their place among the inputs.
    ZevString placed;
};

// Walks the inputs once. JOINT at offset 0 and WEIGHT at offset 1 give a stride of 2; a further
// input at offset 3 makes it 4, though its values are not used. Callers must look at refused
// before using the offsets, as the function can return early with the layout half filled.
ColladaWeightLayout ColladaWeightInputs(const xmlNode* vertexWeights)
{
    ColladaWeightLayout layout;
    int place = 0;
    for (xmlNode* input = ColladaSupport::FindChildElement(vertexWeights, "input"); input;
         input = ColladaSupport::FindChildElement(vertexWeights, "input", input), ++place) {
        const ZevString semantic = ColladaSupport::GetAttribute(input, "semantic");
        const ZevString text = ColladaSupport::GetAttribute(input, "offset");
        // The place counts the inputs with an offset too, so it is the input's position in the
        // element and not among those lacking one.
        int offset = place;
        if (text.IsEmpty()) {
            // Every writer gives offsets; without them the inputs' order is
            // the only layout there is.
            if (layout.placed.IsEmpty())
                layout.placed = "input " + semantic + " has no offset: read at offset " + ColladaSkinNumber(place) +
                                ", its place";
        } else {
            const char* end = nullptr;
            // The whole attribute must be one integer: "1 " passes, "1x" does not. The upper limit
            // keeps offset + 1 from overflowing and bounds the buffer later allocated from the
            // stride.
            if (!ColladaSupport::ParseInt(text.Buffer(), offset, &end) || *ColladaNumberScan::SkipSpace(end) != '\0' ||
                offset < 0 || offset > kMaximumWeightOffset) {
                // Long text is cut to 32 characters, so a broken attribute cannot flood the
                // message.
                ZevString quoted = text.GetLength() <= 32 ? text : ZevString(text.Buffer(), 32) + "...";
                layout.refused = "input " + semantic + " has offset=\"" + quoted + "\", which is no offset";
                return layout;
            }
        }
        // Inputs of other semantics widen the stride as well. Their values stand in <v> between
        // the joint and weight indices, and leaving them out would shift every influence after the
        // first.
        if (offset + 1 > layout.stride)
            layout.stride = offset + 1;
        // The first input of a semantic wins; a repeated one affects the stride alone.
        if (semantic == "JOINT" && layout.joint < 0)
            layout.joint = offset;
        else if (semantic == "WEIGHT" && layout.weight < 0)
            layout.weight = offset;
    }
    if (layout.joint < 0)
        layout.refused = "no JOINT input";
    else if (layout.weight < 0)
        layout.refused = "no WEIGHT input";
    return layout;
}

// One index of a list that ends (its terminating zero) at limit: false at
// the list's end (stop set to null) or at a word that is no whole integer
// (stop left on it).
[[gnu::always_inline]] inline bool ColladaNextIndex(const char*& cursor, const char* limit, int& value,
                                                    const char*& stop)
{
    // On success the cursor moves past the number and stop stays on the word's start, which lets a
    // caller that rejects the value still quote it. On failure the cursor does not move.
    const char* at = ColladaNumberScan::SkipSpace(cursor);
    stop = at;
    if (!*at) {
        stop = nullptr;
        return false;
    }
    // One or two digits and a blank or the end, most of a skin's counts
    // and indices: the value the scanner below gives them.
    const unsigned first = static_cast<unsigned char>(at[0]) - unsigned('0');
    // The subtraction is unsigned, so characters below '0', a minus sign among them, wrap to large
    // numbers and one comparison rules out all that are not digits. Such words go on to the
    // scanner.
    if (first < 10) {
        if (!at[1] || ColladaNumberScan::IsSpace(at[1])) {
            value = static_cast<int>(first);
            cursor = at + 1;
            return true;
        }
        const unsigned second = static_cast<unsigned char>(at[1]) - unsigned('0');
        // Reading at[2] is within the text, because at[1] was found not to be the terminating
        // zero. "42 " gives 4 * 10 + 2 = 42 here, while "123" has a digit in third place and falls
        // through to the scanner.
        if (second < 10 && (!at[2] || ColladaNumberScan::IsSpace(at[2]))) {
            value = static_cast<int>(first * 10 + second);
            cursor = at + 2;
            return true;
        }
    }
    const char* end = nullptr;
    // The number must be followed by a blank or the end, so "3.5" is refused as a whole rather
    // than read as 3 with ".5" left for the next call.
    if (!ColladaNumberScan::ScanIntBefore(at, limit, value, end) || (*end && !ColladaNumberScan::IsSpace(*end)))
        return false;
    cursor = end;
    return true;
}

// The values of a reals source, checked against its text.
bool ReadControllerReals(const xmlNode* source, ZevArray<double>& values)
{
    // False means the source has no usable value count or the array could not be sized; a source
    // that merely holds too few numbers succeeds with those it has.
    const ColladaSourceData data(source, ColladaSourceKind::Reals);
    const long long wanted = data.CheckedValueCount();
    if (wanted < 0)
        return false;
    // Some writers leave fewer values than count x stride: take what is there.
    values.Clear();
    // The most numbers the text could hold, since two neighbours need a separator: the 5
    // characters of "1 0 1" give (5 + 1) / 2 = 3. The allocation takes the smaller of this and the
    // declared count, so a huge count over a short text does not reserve memory for it.
    const long long present = (static_cast<long long>(data.GetLength()) + 1) / 2;
    // Read straight into values, then cut to what was read.
    if (!values.SetCountForOverwrite(static_cast<int>(present > wanted ? wanted : present)))
        return false;
    // An empty array has no element 0 to point to, so the copy is skipped for it.
    const int written = values.GetCount() > 0
                            ? ColladaSupport::CopyReals(data.GetText(), data.GetLength(), values.GetAt(0),
                                                        values.GetCount(), 0, 1, 1, 0, 1, 1, 0.0)
                            : 0;
    values.SetCount(written);
    return true;
}

} // namespace

// Resolves a controller to the geometry it finally deforms. A morph is built on the spot by
// ReadMorph; for a skin just its element is noted in mSkins, for ReadSkin to work on later.
// Controllers may stand on other controllers, so the call recurses down to a geometry, and the
// result is cached in the library entry. Null tells the caller that the ID names no usable
// controller, which ReadMorph and the skin branch take as the cue to try ReadGeometry.
ZevGeometry* ColladaFileReader::ReadController(const ZevString& id, ZevStringList& symbols)
{
    ColladaLibraryEntry* entry = FindEntry(id);
    if (!entry || !ColladaSupport::IsNamed(entry->element, "controller"))
        return nullptr;
    // Already resolved: a second use shares the geometry and does not build its deformers again.
    // An object of another class gives null, since the cast below it would be invalid.
    if (entry->object)
        return entry->object->GetClassId().Is(ZevGeometry::ClassId) ? static_cast<ZevGeometry*>(entry->object)
                                                                    : nullptr;
    // A controller built on itself would never end; a long chain of them is
    // sound, only deeper than the reader goes.
    const bool loop = mControllersInProgress.Find(id) != nullptr;
    if (loop || mControllersInProgress.GetCount() >= kMaximumNesting) {
        const ZevString text =
            ZevString("The <controller> element with ID \"") + id + "\" refers to itself or is nested too deep; it is skipped.";
        if (loop)
            ReportError(text);
        else
            ReportWarning(text);
        return nullptr;
    }
    // The mark must be set before the recursive reads below and taken off after them. There is no
    // return in between, and one added there would leave the ID marked, so that the next use of
    // this controller would be reported as a loop.
    mControllersInProgress.Insert(id, true);
    ZevGeometry* result = nullptr;
    if (xmlNode* morph = ColladaSupport::FindChildElement(entry->element, "morph")) {
        result = ReadMorph(morph, symbols);
    } else if (xmlNode* skin = ColladaSupport::FindChildElement(entry->element, "skin")) {
        const ZevString source = ColladaSupport::GetSourceReference(skin);
        // Controllers are tried before geometries because a skin may deform the result of a morph;
        // its source then names a controller instead of a mesh.
        result = ReadController(source, symbols);
        if (!result)
            result = ReadGeometry(source, symbols);
        // The assignment makes the entry hold this skin whether or not the ID was in the map. A
        // skin without a geometry is not noted, as it would have nothing to deform.
        if (result)
            mSkins.Insert(id, skin).node->value = skin;
    }
    mControllersInProgress.RemoveKey(id);
    // ReadSkin finds its geometry through the entry of the skin's source, so this is also what
    // lets one controller be the source of another.
    entry->object = result;
    return result;
}

// Once the base geometry is found it is returned whatever happens to the targets: a morph with
// missing sources or unreadable shapes costs its channels, not the mesh. For each usable target
// the points are copied into a shape, the shape goes into a channel of its own, and the weight and
// its animation are put on that channel.
ZevGeometry* ColladaFileReader::ReadMorph(xmlNode* morph, ZevStringList& symbols)
{
    if (!ColladaSupport::IsNamed(morph, "morph"))
        return nullptr;
    const ZevString source = ColladaSupport::GetSourceReference(morph);
    if (ZevGeometry* base = ReadController(source, symbols))
        return base;
    ZevGeometry* base = ReadGeometry(source, symbols);
    if (!base)
        return nullptr;
    ZevBlendShape* blendShape = ZevBlendShape::Create(mScene, "");
    if (!blendShape)
        return base;
    base->AddDeformer(blendShape);
    xmlNode* targets = ColladaSupport::FindChildElement(morph, "targets");
    mUnknownElements.Note(targets);
    const xmlNode* targetSource = ColladaSupport::FindInputSource(targets, "MORPH_TARGET", mSources);
    const xmlNode* weightSource = ColladaSupport::FindInputSource(targets, "MORPH_WEIGHT", mSources);
    if (!targetSource || !weightSource)
        return base;
    const ColladaSourceData names(targetSource, ColladaSourceKind::Names);
    ZevArray<double> weights;
    // The result need not be checked: on failure the array stays empty and the loop below does not
    // run.
    ReadControllerReals(weightSource, weights);
    const char* cursor = names.GetText();
    ZevString word;
    // The shorter of the two lists ends the loop. The index counts target names, skipped ones
    // included, so a target that cannot be read does not shift the weights of those after it, nor
    // the index their animations are looked up by.
    for (int i = 0; i < weights.GetCount() && ColladaSupport::ParseToken(cursor, word, &cursor); ++i) {
        ZevGeometry* target = ReadGeometry(word, symbols);
        // A target that is the base itself would bring no change of shape, so it gets no channel.
        if (!target || target == base)
            continue;
        ZevShape* shape = ZevShape::Create(mScene, target->GetName());
        if (!shape)
            continue;
        // The target's points copied whole, over storage never zeroed.
        const int count = target->GetControlPointsCount();
        const ZevVector4* points = target->GetControlPoints();
        shape->InitControlPointsForOverwrite(count);
        // The block copy needs storage that exists and has exactly the source's size. Otherwise
        // the points are set up afresh and copied one at a time, and a target without points
        // copies none.
        if (count > 0 && points && shape->GetControlPoints() && shape->GetControlPointsCount() == count) {
            std::memcpy(static_cast<void*>(shape->GetControlPoints()), points, sizeof(ZevVector4) * static_cast<size_t>(count));
        } else {
            shape->InitControlPoints(count);
            for (int p = 0; points && p < count; ++p)
                shape->SetControlPointAt(points[p], p);
        }
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(mScene, "");
        if (!channel)
            continue;
        blendShape->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape, 100.0);
        shape->GetRootProperty().ConnectSrcObject(target);
        // The file stores fractions and the channel takes percent: 0.25 becomes 25. The shape was
        // added at 100, so a file weight of 1 shows it in full.
        channel->DeformPercent.Set(weights[i] * 100.0);
        ReadWeightAnimation(channel->DeformPercent, ColladaSupport::GetAttribute(weightSource, "id"), i);
    }
    return base;
}

// Must run after the source geometry has been read and the nodes are registered, since it looks
// both up and creates neither. False means that the skin object or its geometry is lacking. A skin
// without weights, or without inverse bind matrices, still counts as read. The order of the
// clusters made here is the numbering that the joint indices in <v> and the matrices below refer
// to.
bool ColladaFileReader::ReadSkin(xmlNode* skin)
{
    xmlNode* controller = skin->parent;
    ZevSkin* skinObject = ZevSkin::Create(mScene, "");
    if (!skinObject)
        return false;
    ColladaSupport::SetNameAndColladaId(skinObject, ColladaSupport::GetAttribute(controller, "name"),
                                        ColladaSupport::GetAttribute(controller, "id"));
    ColladaLibraryEntry* entry = FindEntry(ColladaSupport::GetSourceReference(skin));
    if (!entry || !entry->object || !entry->object->GetClassId().Is(ZevGeometry::ClassId))
        return false;
    auto* geometry = static_cast<ZevGeometry*>(entry->object);
    xmlNode* joints = ColladaSupport::FindChildElement(skin, "joints");
    mUnknownElements.Note(joints);
    const xmlNode* jointSource = ColladaSupport::FindInputSource(joints, "JOINT", mSources);
    ZevArray<ZevCluster*> clusters;
    if (jointSource) {
        const ColladaSourceData names(jointSource, ColladaSourceKind::Names);
        const char* cursor = names.GetText();
        ZevString word;
        while (ColladaSupport::ParseToken(cursor, word, &cursor)) {
            // The kind of name list decides the map: ID references are looked up among node IDs,
            // plain names among node SIDs.
            const auto* found = names.idrefs ? mNodes.Find(word) : mSidNodes.Find(word);
            ZevNode* joint = found ? found->value : nullptr;
            if (!joint)
                ReportError(ZevString(names.idrefs ? "There is no joint element with ID \""
                                                   : "There is no joint element with SID \"") +
                            word + "\"");
            // A joint without a node gets its cluster too. With joints A, B and C and no node for
            // B, leaving B out would move C from index 2 to 1, and its weights and matrix would go
            // to the wrong joint.
            ZevCluster* cluster = ZevCluster::Create(mScene, word);
            if (!cluster)
                continue;
            cluster->SetLinkMode(0);
            if (joint)
                cluster->SetLink(joint);
            clusters.Add(cluster);
            skinObject->AddCluster(cluster);
        }
    }
    xmlNode* vertexWeights = ColladaSupport::FindChildElement(skin, "vertex_weights");
    mUnknownElements.Note(vertexWeights);
    if (vertexWeights)
        ReadVertexWeights(vertexWeights, clusters, geometry->GetControlPointsCount(),
                          ColladaSupport::GetAttribute(controller, "id"));
    geometry->AddDeformer(skinObject);
    ZevAffineMatrix bindShape;
    if (xmlNode* matrix = ColladaSupport::FindChildElement(skin, "bind_shape_matrix"))
        ColladaSupport::ParseMatrix(ColladaSupport::GetElementText(matrix), bindShape);
    const xmlNode* inverseSource = ColladaSupport::FindInputSource(joints, "INV_BIND_MATRIX", mSources);
    // Without clusters or inverse matrices there is no bind pose to record; the weights are
    // already in place, so this is a success.
    if (clusters.GetCount() == 0 || !inverseSource)
        return true;
    const ColladaSourceData inverse(inverseSource, ColladaSourceKind::Reals);
    // One bind pose for each node carrying the geometry. The cluster matrices are set in this loop
    // as well, so the geometry must be attached to its nodes before this runs.
    for (int n = 0; n < geometry->GetNodeCount(); ++n) {
        ZevNode* node = geometry->GetNode(n);
        ZevPose* pose = ZevPose::Create(mScene, "");
        if (!node || !pose)
            continue;
        pose->SetIsBindPose(true);
        pose->SetName(node->GetName());
        pose->Add(node, ZevMatrix(bindShape * node->EvaluateGlobalTransform()), false, true);
        // The cursor starts again at the first matrix for every node, since each pose needs the
        // full set of joints. The clusters just receive the same matrices once more.
        const char* cursor = inverse.GetText();
        for (int k = 0; k < clusters.GetCount() && cursor; ++k) {
            ZevAffineMatrix matrix;
            // The parser moves the cursor on, so matrix k belongs to cluster k. When the text runs
            // out or cannot be read, the remaining joints are left out of the pose and the pose is
            // still added.
            if (!ColladaSupport::ParseMatrix(cursor, matrix, &cursor))
                break;
            // The file holds the inverse of the joint's bind transform, and the cluster wants the
            // transform itself: a joint bound at height 2 is stored as a translation of -2, and
            // inverting gives 2 again.
            const ZevAffineMatrix link = matrix.Inverse();
            clusters[k]->SetTransformMatrix(bindShape);
            clusters[k]->SetTransformLinkMatrix(link);
            // A cluster whose joint was not found has its matrices set but no node to put into the
            // pose.
            if (ZevNode* joint = clusters[k]->GetLink())
                pose->Add(joint, ZevMatrix(link), false, true);
        }
        mScene->AddPose(pose);
    }
    return true;
}

// Reads <vcount> and <v> side by side. With stride 2, <vcount> "2 1" and <v> "0 0 1 1 0 2", vertex
// 0 gets joint 0 with weight 0 of the source and joint 1 with weight 1, and vertex 1 gets joint 0
// with weight 2. Broken lists do not stop the import: what is whole is applied, the losses are
// counted on the way, and the messages come after the loop, one for each kind of loss instead of
// one for each vertex.
void ColladaFileReader::ReadVertexWeights(xmlNode* vertexWeights, const ZevArray<ZevCluster*>& clusters, int points,
                                          const ZevString& controllerId)
{
    const ZevString label = "controller \"" + controllerId + "\": vertex_weights: ";
    const ColladaWeightLayout layout = ColladaWeightInputs(vertexWeights);
    if (!layout.placed.IsEmpty())
        ReportWarning(label + layout.placed);
    if (!layout.refused.IsEmpty()) {
        ReportError(label + layout.refused + ": no weights are read");
        return;
    }
    // Without a weight source the array stays empty, and every weight index then takes the bad
    // index branch below.
    ZevArray<double> weights;
    if (const xmlNode* weightSource = ColladaSupport::FindInputSource(vertexWeights, "WEIGHT", mSources))
        ReadControllerReals(weightSource, weights);
    // Read in place: the index lists may be long.
    const ColladaElementText vcountText(ColladaSupport::FindChildElement(vertexWeights, "vcount"));
    const ColladaElementText vText(ColladaSupport::FindChildElement(vertexWeights, "v"));
    // A missing element is read as an empty list, so the scanners need no null checks.
    const char* vcount = vcountText.GetText() ? vcountText.GetText() : "";
    const char* v = vText.GetText() ? vText.GetText() : "";
    const char* const vcountEnd = vcount + vcountText.GetLength();
    const char* const vEnd = v + vText.GetLength();
    const int stride = layout.stride;
    // Holds the values of one influence and is reused for the next. The layout's joint and weight
    // offsets are below the stride, so they are valid indices into it.
    std::vector<int> values(static_cast<size_t>(stride));
    // One vertex's influences, applied once all of them are read.
    struct Influence {
        int joint;
        double weight;
    };
    std::vector<Influence> influences;
    long long vertices = 0, valuesRead = 0, askedValues = 0, cutVertices = 0, pastPoints = 0, pastJoints = 0;
    long long notSizeAt = 0, notIndexAt = 0;
    ZevString notSizeWord, notIndexWord;
    bool badWeight = false, cut = false;
    for (;;) {
        int n = 0;
        const char* stop = nullptr;
        // A negative count ends the list like an unreadable word. The word was scanned
        // successfully, yet stop still points at it, so the message can quote it; a null stop
        // means the list simply ended.
        if (!ColladaNextIndex(vcount, vcountEnd, n, stop) || n < 0) {
            if (stop) {
                notSizeAt = vertices + 1;
                notSizeWord = ColladaListTally::Word(stop, vcountText.GetText() + vcountText.GetLength());
            }
            break;
        }
        const long long vertex = vertices++;
        // Kept up after <v> has run out too, because the message compares what was asked with what
        // was there. The product is formed in 64 bits, and the sum stays at its limit rather than
        // overflowing.
        askedValues = ColladaSkinSum(askedValues, static_cast<long long>(n) * stride);
        if (cut) {
            // <v> ended before this vertex: its influences are only counted.
            ++cutVertices;
            continue;
        }
        influences.clear();
        for (int k = 0; k < n && !cut; ++k) {
            for (int s = 0; s < stride; ++s) {
                if (!ColladaNextIndex(v, vEnd, values[static_cast<size_t>(s)], stop)) {
                    // A set stop marks a word that is no index, and its position is kept counting
                    // from 1 for the message. A null stop means that <v> ended early. Both cut the
                    // reading here, since the values after this point can no longer be matched to
                    // vertices.
                    if (stop) {
                        notIndexAt = valuesRead + 1;
                        notIndexWord = ColladaListTally::Word(stop, vText.GetText() + vText.GetLength());
                    }
                    cut = true;
                    break;
                }
                ++valuesRead;
            }
            if (cut)
                break;
            const int j = values[static_cast<size_t>(layout.joint)];
            const int w = values[static_cast<size_t>(layout.weight)];
            double weight = 0.0;
            // An index outside the weights gives a weight of 0 and raises the flag, but the
            // influence is kept and reading continues, because the list itself is still in step.
            if (w < 0 || w >= weights.GetCount())
                badWeight = true;
            else
                weight = weights[w];
            influences.push_back({j, weight});
        }
        // A vertex gets its influences whole or not at all.
        if (cut) {
            ++cutVertices;
            continue;
        }
        // Vertices beyond the control points are counted as lost only when they have influences.
        // This test also keeps the cast to int below in range, as a vertex that gets there with
        // influences is less than points.
        if (n > 0 && vertex >= points) {
            ++pastPoints;
            continue;
        }
        for (const Influence& influence : influences) {
            // Joint -1 is the bind shape's own influence: nothing to add.
            if (influence.joint >= 0 && influence.joint < clusters.GetCount())
                clusters[influence.joint]->AddControlPointIndex(static_cast<int>(vertex), influence.weight);
            else if (influence.joint != -1)
                ++pastJoints;
        }
    }
    // Reported once, however many indices were bad.
    if (badWeight)
        mStatus->SetCode(1, "Bad weight index detected");
    bool lost = false;
    // A bad word and an early end both leave vertices cut, so one message is chosen: if a word
    // stopped the reading, it is the cause to name.
    if (notIndexAt > 0) {
        ReportError(label + "value " + ColladaSkinNumber(notIndexAt) + " of <v> at line " +
                    ColladaSkinNumber(ColladaSupport::LineOf(ColladaSupport::FindChildElement(vertexWeights, "v"))) +
                    " (\"" + notIndexWord +
                    "\") is no index: the weights of " + ColladaSkinCounted(cutVertices, "vertex", "vertices") +
                    " are left out");
        lost = true;
    } else if (cutVertices > 0) {
        // With stride 2, <vcount> "2 2" and five values in <v>, vertex 0 is complete and vertex 1
        // is not: the text says that the weights of 1 vertex are left out and that <v> holds 5 of
        // the 8 values asked.
        ZevString text = label + "the weights of " + ColladaSkinCounted(cutVertices, "vertex", "vertices") +
                         " left out: <v> holds " + ColladaSkinNumber(valuesRead) + " of the " +
                         ColladaSkinNumber(askedValues) + " values <vcount> asks";
        if (stride > 1)
            text += ZevString(" (") + stride + " per influence)";
        ReportError(text);
        lost = true;
    }
    // Separate from the branches above, because <vcount> is still read after <v> was cut and can
    // have a bad entry of its own.
    if (notSizeAt > 0) {
        ReportError(label + "entry " + ColladaSkinNumber(notSizeAt) + " of <vcount> at line " +
                    ColladaSkinNumber(ColladaSupport::LineOf(ColladaSupport::FindChildElement(vertexWeights, "vcount"))) +
                    " (\"" + notSizeWord +
                    "\") is no influence count: the rest of <vcount> is left out");
        lost = true;
    }
    // After a full reading v stands behind the last value used, and whatever words follow were
    // claimed by no vertex. One influence at stride 2 with <v> "0 0 1 1" leaves 2 over. When the
    // reading was cut, the rest of <v> has already been accounted for.
    if (!cut) {
        long long leftOver = 0;
        for (const char* at = ColladaNumberScan::SkipSpace(v); *at; at = ColladaNumberScan::SkipSpace(at)) {
            while (*at && !ColladaNumberScan::IsSpace(*at))
                ++at;
            ++leftOver;
        }
        if (leftOver > 0) {
            ReportError(label + ColladaSkinCounted(leftOver, "value", "values") +
                        " of <v> left out: <vcount> gives no influence for " + (leftOver == 1 ? "it" : "them"));
            lost = true;
        }
    }
    if (pastPoints > 0) {
        ReportError(label + "the weights of " + ColladaSkinCounted(pastPoints, "vertex", "vertices") +
                    " past the geometry's " + ColladaSkinCounted(points, "control point", "control points") +
                    " left out");
        lost = true;
    }
    // Counted by influence, not by vertex: the other influences of the same vertex have been
    // applied.
    if (pastJoints > 0) {
        ReportError(label + ColladaSkinCounted(pastJoints, "influence", "influences") + " of joints past the " +
                    ColladaSkinCounted(clusters.GetCount(), "joint", "joints") + " left out");
        lost = true;
    }
    const ZevString count = ColladaSupport::GetAttribute(vertexWeights, "count");
    // The declared count is compared only when nothing was lost, as a mismatch would otherwise
    // repeat an error already reported.
    if (lost || count.IsEmpty())
        return;
    int claimed = 0;
    const char* end = nullptr;
    // The lists decide and the attribute does not: with count="5" over four entries, the four are
    // used and a warning is given. Trailing blanks are accepted, other trailing text is not.
    if (!ColladaSupport::ParseInt(count.Buffer(), claimed, &end) || *ColladaNumberScan::SkipSpace(end) != '\0' ||
        claimed != vertices) {
        ZevString quoted = count.GetLength() <= 32 ? count : ZevString(count.Buffer(), 32) + "...";
        ReportWarning(label + "count=\"" + quoted + "\" does not match the " + ColladaSkinCounted(vertices, "vertex", "vertices") +
                      " its <vcount> holds; the lists are read");
    }
}

// Tries two spellings of the target and stops at the first that has an animation. For source
// "morph-weights" and index 2 they are "morph-weights(2)" and "morph-weights(Weight_0_2)". The
// keys are scaled by 100 like the static weight in ReadMorph; the two factors must stay equal, or
// the channel would jump when its animation starts.
void ColladaFileReader::ReadWeightAnimation(ZevProperty& weight, const ZevString& source, int index)
{
    // The weights' source, its value's index in parentheses; this
    // toolkit's writer names the weight "Weight_<deformer>_<channel>",
    // which is the index for the one blend shape read here.
    const ZevString target = source + "(" + index + ")";
    if (!ReadScaledPropertyAnimation(weight, target, nullptr, 100.0))
        ReadScaledPropertyAnimation(weight, source + "(Weight_0_" + index + ")", nullptr, 100.0);
}
