/*
 * Walks an expected and an actual scene side by side and appends one readable line to a
 * caller-owned list for a mismatch found; nothing here asserts or clears that list. Objects are
 * mostly paired by index, so a count is compared before the loop that relies on it, and a mismatch
 * there ends that level early. Animation goes from stacks to layers to the node tree to curves,
 * and the tangent mode mask is handed down that path unchanged until keys are compared. Properties
 * are the exception to pairing by index: they are matched by hierarchical name.
 */
#pragma once

// The media and animation part of a round-trip comparison: the scene's
// document info (meta data, thumbnail image), its videos, and every
// animated node property's curves, layer by layer.

#include "tests/scene/formats/zev7/zev7_shading_comparison.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>
#include <vector>

inline void Zev7CompareThumbnails(const ZevThumbnail* a, const ZevThumbnail* b, const std::string& at,
                                  std::vector<std::string>& differences)
{
    // With at least one pointer null here, the two differ just when one side has a thumbnail and
    // the other has none. Two nulls count as equal.
    if (!a || !b) {
        if (a != b)
            differences.push_back(at + ": thumbnail presence");
        return;
    }
    // Equal byte counts are a precondition of the memcmp below, which reads the same length from
    // both buffers.
    if (a->GetFormat() != b->GetFormat() || a->GetImageSize() != b->GetImageSize() ||
        a->GetImageByteCount() != b->GetImageByteCount()) {
        differences.push_back(at + ": thumbnail format or size");
        return;
    }
    const int64_t bytes = a->GetImageByteCount();
    // A positive byte count without data on either side counts as a different image and keeps a
    // null pointer out of memcmp. Zero bytes on both sides are equal.
    if (bytes > 0 && (!a->GetImageData() || !b->GetImageData() ||
                      std::memcmp(a->GetImageData(), b->GetImageData(), static_cast<size_t>(bytes)) != 0))
        differences.push_back(at + ": thumbnail image");
}

inline void Zev7CompareDocumentInfos(const ZevScene& expected, const ZevScene& actual,
                                     std::vector<std::string>& differences)
{
    const ZevDocumentInfo* a = expected.GetDocumentInfo();
    const ZevDocumentInfo* b = actual.GetDocumentInfo();
    // Without expected info there is nothing to check, whatever the actual scene holds.
    if (!a)
        return;
    if (!b) {
        differences.push_back("scene info missing");
        return;
    }
    // Pointers to members let one loop read the same field from both infos. A further text field
    // has to be added to this table to be compared.
    const ZevString ZevDocumentInfo::*texts[] = {&ZevDocumentInfo::mTitle,    &ZevDocumentInfo::mSubject,
                                                 &ZevDocumentInfo::mAuthor,   &ZevDocumentInfo::mKeywords,
                                                 &ZevDocumentInfo::mRevision, &ZevDocumentInfo::mComment};
    for (const auto text : texts)
        if (std::string((a->*text).Buffer()) != (b->*text).Buffer())
            differences.push_back(std::string("scene info text ") + (b->*text).Buffer());
    Zev7CompareThumbnails(a->GetSceneThumbnail(), b->GetSceneThumbnail(), "scene info", differences);
}

inline void Zev7CompareVideos(const ZevScene& expected, const ZevScene& actual, std::vector<std::string>& differences)
{
    const ZevCriteria videos = ZevCriteria::ObjectType(ZevVideo::ClassId);
    const int count = expected.GetRootProperty().GetSrcObjectCount(videos);
    // Videos are paired by their connection index, so the same videos in another order are
    // reported as differences.
    if (count != actual.GetRootProperty().GetSrcObjectCount(videos)) {
        differences.push_back("video count");
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The casts rely on the criteria, which select objects of the ZevVideo class.
        const auto* a = static_cast<const ZevVideo*>(expected.GetRootProperty().GetSrcObject(videos, i));
        const auto* b = static_cast<const ZevVideo*>(actual.GetRootProperty().GetSrcObject(videos, i));
        const std::string at = std::string("video ") + a->GetName();
        if (std::string(a->GetName()) != b->GetName())
            differences.push_back(at + ": name " + b->GetName());
        if (a->GetFileName() != b->GetFileName())
            differences.push_back(at + ": file name " + b->GetFileName().Buffer());
        if (a->GetUseMipMap() != b->GetUseMipMap())
            differences.push_back(at + ": mip-map flag");
    }
}

// Tangent-mode bits outside `tangentModeMask` are not compared.
inline void Zev7CompareCurves(ZevAnimCurve* a, ZevAnimCurve* b, const std::string& at,
                              std::vector<std::string>& differences, uint32_t tangentModeMask = ~0u)
{
    if (!a || !b) {
        differences.push_back(at + ": curve missing");
        return;
    }
    if (a->KeyGetCount() != b->KeyGetCount()) {
        differences.push_back(at + ": key count " + std::to_string(b->KeyGetCount()));
        return;
    }
    for (int k = 0; k < a->KeyGetCount(); ++k) {
        // Times and values are compared exactly, with no tolerance. The mask is applied to both
        // sides: with a mask of 0xFF, modes 0x108 and 0x008 are equal. A key gives at most one
        // entry, however many of its parts differ.
        if (a->KeyGetTime(k) != b->KeyGetTime(k) || a->KeyGetValue(k) != b->KeyGetValue(k) ||
            a->KeyGetInterpolation(k) != b->KeyGetInterpolation(k) ||
            (a->KeyGetTangentMode(k, true) & tangentModeMask) != (b->KeyGetTangentMode(k, true) & tangentModeMask))
            differences.push_back(at + ": key " + std::to_string(k));
    }
}

// Every animated property of the node tree, in each layer of each stack.
inline void Zev7CompareNodeAnimation(ZevNode* expected, ZevNode* actual, ZevAnimLayer* expectedLayer,
                                     ZevAnimLayer* actualLayer, const std::string& path,
                                     std::vector<std::string>& differences, uint32_t tangentModeMask = ~0u)
{
    for (ZevProperty property = expected->GetFirstProperty(); property.IsValid();
         property = expected->GetNextProperty(property)) {
        // A property without a curve node in this layer is not animated here and is skipped, so
        // one property can be compared in one layer and passed over in another.
        ZevAnimCurveNode* a = property.FindCurveNodeInLayer(expectedLayer);
        if (!a)
            continue;
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual->FindPropertyHierarchical(name.c_str());
        ZevAnimCurveNode* b = other.IsValid() ? other.FindCurveNodeInLayer(actualLayer) : nullptr;
        // A property not found by name ends up here too, as a null curve node. The channel counts
        // must agree because the loop below indexes both nodes with the count of the first.
        if (!b || a->GetChannelsCount() != b->GetChannelsCount()) {
            differences.push_back(path + "." + name + ": curve node");
            continue;
        }
        // A curve without keys has no record.
        const auto keyed = [](const ZevAnimCurveNode& node, unsigned channel) {
            ZevAnimCurve* curve = node.GetCurveCount(channel) > 0 ? node.GetCurve(channel) : nullptr;
            return curve && curve->KeyGetCount() > 0 ? curve : nullptr;
        };
        for (unsigned channel = 0; channel < a->GetChannelsCount(); ++channel) {
            const std::string at = path + "." + name + "[" + std::to_string(channel) + "]";
            ZevAnimCurve* curveA = keyed(*a, channel);
            ZevAnimCurve* curveB = keyed(*b, channel);
            // The negations turn the pointers into booleans, so this holds when just one side has
            // keys. If neither has, both branches are passed and the channel is equal.
            if (!curveA != !curveB)
                differences.push_back(at + ": curve presence");
            else if (curveA)
                Zev7CompareCurves(curveA, curveB, at, differences, tangentModeMask);
        }
    }
    // The path starts empty at the root and grows by one name per level, so channel 0 of a
    // property on a child "arm" is labelled "/arm." plus the property name and "[0]". The shorter
    // child list bounds the recursion, which keeps both GetChild calls in range.
    for (int i = 0; i < expected->GetChildCount() && i < actual->GetChildCount(); ++i)
        Zev7CompareNodeAnimation(expected->GetChild(i), actual->GetChild(i), expectedLayer, actualLayer,
                                 path + "/" + expected->GetChild(i)->GetName(), differences, tangentModeMask);
}

inline void Zev7CompareAnimation(const ZevScene& expected, const ZevScene& actual,
                                 std::vector<std::string>& differences, uint32_t tangentModeMask = ~0u)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const int stackCount = expected.GetRootProperty().GetSrcObjectCount(stacks);
    if (stackCount != actual.GetRootProperty().GetSrcObjectCount(stacks))
        return;
    for (int s = 0; s < stackCount; ++s) {
        auto* a = static_cast<ZevAnimStack*>(expected.GetRootProperty().GetSrcObject(stacks, s));
        auto* b = static_cast<ZevAnimStack*>(actual.GetRootProperty().GetSrcObject(stacks, s));
        const int layerCount = a->GetMemberCount(layers);
        // Layers are paired by index as well. A stack with another layer count is reported and
        // left out, while the remaining stacks are still compared.
        if (layerCount != b->GetMemberCount(layers)) {
            differences.push_back(std::string("stack ") + a->GetName() + ": layer count");
            continue;
        }
        // A curve node is looked up per layer, so the whole node tree is walked again for each
        // pair of layers.
        for (int l = 0; l < layerCount; ++l)
            Zev7CompareNodeAnimation(expected.GetRootNode(), actual.GetRootNode(),
                                     static_cast<ZevAnimLayer*>(a->GetMember(layers, l)),
                                     static_cast<ZevAnimLayer*>(b->GetMember(layers, l)), "", differences,
                                     tangentModeMask);
    }
}
