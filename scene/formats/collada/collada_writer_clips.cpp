// The takes of a scene: the one that holds animation written as it is, in
// a clip that carries its name, or, when several do, each as an
// "animation_clip" of its own animations.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_time_span.h"
#include "scene/core/zev_xml_text.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// Whether a curve of the stack's first layer (the layer written) has keys.
bool ColladaStackHoldsAnimation(ZevAnimStack* stack)
{
    ZevAnimLayer* layer = ColladaFileWriter::FirstLayerOf(stack);
    if (!layer)
        return false;
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    const int count = layer->GetMemberCount(curveNodes);
    for (int i = 0; i < count; ++i) {
        auto* curveNode = static_cast<ZevAnimCurveNode*>(layer->GetMember(curveNodes, i));
        if (!curveNode)
            continue;
        for (unsigned int channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
            for (int k = 0; k < curveNode->GetCurveCount(channel); ++k) {
                ZevAnimCurve* curve = curveNode->GetCurve(channel, static_cast<unsigned int>(k));
                if (curve && curve->KeyGetCount() > 0)
                    return true;
            }
        }
    }
    return false;
}

// The clip's ids carry its suffix, and so does every reference inside it
// to one of them (inputs, channels, accessors), so that the same node's
// animations in two clips stay apart; channel targets name elements of the
// scene and stay.
void ColladaSuffixAnimationIds(xmlNode* animation, const ZevString& suffix)
{
    ZevArray<xmlNode*> elements;
    ZevArray<xmlNode*> pending;
    pending.Add(animation);
    ColladaElementMap ids;
    while (pending.GetCount() > 0) {
        xmlNode* element = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        if (element->type != XML_ELEMENT_NODE)
            continue;
        elements.Add(element);
        const ZevString id = ColladaSupport::GetAttribute(element, "id");
        if (!id.IsEmpty())
            ids.Insert(id, element);
        for (xmlNode* child = element->children; child; child = child->next)
            pending.Add(child);
    }
    for (xmlNode* element : elements) {
        const ZevString id = ColladaSupport::GetAttribute(element, "id");
        if (!id.IsEmpty())
            xmlSetProp(element, ZevXmlText("id"), ZevXmlText((id + suffix).Buffer()));
        const ZevString source = ColladaSupport::GetAttribute(element, "source");
        if (source.Buffer()[0] == '#' && ids.Find(ZevString(source.Buffer() + 1)))
            xmlSetProp(element, ZevXmlText("source"), ZevXmlText((source + suffix).Buffer()));
    }
}

// The take's clip: its name (no "id": the clip's name is the take's,
// whatever ids the scene's elements carry), its span when it has one, and
// an instance of each animation from the first on.
void ColladaAddClip(xmlNode* clips, ZevAnimStack* take, const char* takeName, xmlNode* first)
{
    // A clip instances one animation at least: a take whose channels all
    // stand still writes none.
    while (first && first->type != XML_ELEMENT_NODE)
        first = first->next;
    if (!first)
        return;
    xmlNode* clip = ColladaSupport::NewChild(clips, "animation_clip");
    ColladaFileWriter::SetNameAttribute(clip, takeName);
    const ZevTimeSpan span = take->GetLocalTimeSpan();
    if (span.GetStop() > span.GetStart()) {
        ColladaSupport::SetAttribute(clip, "start", ZevString(span.GetStart().GetSeconds()).Buffer());
        ColladaSupport::SetAttribute(clip, "end", ZevString(span.GetStop().GetSeconds()).Buffer());
    }
    for (xmlNode* animation = first; animation; animation = animation->next) {
        if (animation->type != XML_ELEMENT_NODE)
            continue;
        xmlNode* instance = ColladaSupport::NewChild(clip, "instance_animation");
        ColladaSupport::SetAttribute(instance, "url",
                                     (ZevString("#") + ColladaSupport::GetAttribute(animation, "id")).Buffer());
    }
}

// A document without clips reads as the take "Take 001"; a clip of no name
// the reader names after its number. Only a take named otherwise, and
// named, needs a clip to keep its name.
bool ColladaTakeNeedsClip(const char* givenName)
{
    return givenName && givenName[0] != '\0' && std::strcmp(givenName, "Take 001") != 0;
}

} // namespace

void ColladaFileWriter::CollectAnimationTakes(ZevScene& scene)
{
    // The export stack first: the reader makes the first clip that holds
    // animation the active one.
    mTakes.Clear();
    if (ColladaStackHoldsAnimation(mAnimStack))
        mTakes.Add(mAnimStack);
    const int stackCount = scene.GetSrcObjectCount<ZevAnimStack>();
    for (int i = 0; i < stackCount; ++i) {
        ZevAnimStack* stack = scene.GetSrcObject<ZevAnimStack>(i);
        if (stack && stack != mAnimStack && ColladaStackHoldsAnimation(stack))
            mTakes.Add(stack);
    }
    // The only take with animation is the one written, whichever the scene
    // plays: the elements carry its values and the samples are taken in it.
    if (mTakes.GetCount() == 1 && mTakes[0] != mAnimStack) {
        mAnimStack = mTakes[0];
        mAnimLayer = FirstLayerOf(mAnimStack);
        mExportLayer = mAnimLayer;
        scene.SetCurrentAnimationStack(mAnimStack);
    }
    if (mTakes.GetCount() < 2)
        mTakes.Clear();
}

bool ColladaFileWriter::ExportAnimationTakes(ZevScene* scene)
{
    if (mTakes.GetCount() < 2) {
        if (!ExportAnimationRecursive(scene->GetRootNode()))
            return false;
        // The take holds animation when the walk wrote some.
        if (mAnimations.element && mAnimations.element->children && ColladaTakeNeedsClip(GivenName(mAnimStack)))
            ColladaAddClip(GetLibrary(mAnimationClips), mAnimStack, GivenName(mAnimStack), mAnimations.element->children);
        return true;
    }
    const ZevArray<ZevAnimStack*>& takes = mTakes;

    ZevAnimStack* const writtenStack = mAnimStack;
    ZevAnimLayer* const writtenLayer = mAnimLayer;
    // Sampled matrices are evaluated in the scene's current stack.
    ZevAnimStack* const currentStack = scene->GetCurrentAnimationStack();
    xmlNode* library = GetLibrary(mAnimations);
    xmlNode* clips = GetLibrary(mAnimationClips);
    bool result = library && clips;
    for (int c = 0; c < takes.GetCount() && result; ++c) {
        mAnimStack = takes[c];
        mAnimLayer = ColladaFileWriter::FirstLayerOf(mAnimStack);
        scene->SetCurrentAnimationStack(mAnimStack);
        xmlNode* before = xmlGetLastChild(library);
        result = ExportAnimationRecursive(scene->GetRootNode());
        xmlNode* first = before ? before->next : library->children;
        const ZevString suffix = ZevString("-clip") + (c + 1);
        for (xmlNode* animation = first; animation; animation = animation->next) {
            if (animation->type == XML_ELEMENT_NODE)
                ColladaSuffixAnimationIds(animation, suffix);
        }
        ColladaAddClip(clips, mAnimStack, GivenName(mAnimStack), first);
    }
    mAnimStack = writtenStack;
    mAnimLayer = writtenLayer;
    scene->SetCurrentAnimationStack(currentStack);
    mSuccess = result;
    return result;
}
