/*
 * Walks two scenes side by side and gathers a line of text for each difference, so an empty list
 * means they agree. Zev7CompareScenes is the entry: it starts the recursive node walk at both
 * roots, then compares the scene-wide data, and the same walk serves again for the node trees of
 * character poses. Nodes, stacks and character poses are paired by position, so their counts are
 * compared before indexing, and a mismatch ends only the part concerned. The options can switch
 * off materials, rigs and animation.
 */
#pragma once

// The comparison of two scenes that a ZEV 7 round trip must keep equal:
// the node tree with names, every node's user properties (type, value,
// flags), what every node carries (zev7_geometry_comparison.h), its
// materials (zev7_shading_comparison.h), its deformers
// (zev7_deformer_comparison.h), the scene's weighted maps, the
// animation stacks with their curves, the scene information and the videos
// (zev7_media_comparison.h), the rig (zev7_rig_comparison.h), poses and
// selections (zev7_pose_comparison.h) with character poses. Later record
// kinds add their checks.

#include "tests/scene/formats/zev7/zev7_deformer_comparison.h"
#include "tests/scene/formats/zev7/zev7_geometry_comparison.h"
#include "tests/scene/formats/zev7/zev7_media_comparison.h"
#include "tests/scene/formats/zev7/zev7_pose_comparison.h"
#include "tests/scene/formats/zev7/zev7_rig_comparison.h"
#include "tests/scene/formats/zev7/zev7_shading_comparison.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

// Differences in readable lines; empty when the scenes agree.
inline void Zev7CompareNodes(const ZevNode* expected, const ZevNode* actual, const std::string& path,
                             std::vector<std::string>& differences, const Zev7ComparisonOptions& options = {})
{
    Zev7CompareNodeAttributes(const_cast<ZevNode*>(expected), const_cast<ZevNode*>(actual), path, options,
                              differences);
    // A differing name is noted but does not stop the walk, so a renamed node still has its
    // content compared under the expected name's path.
    if (std::string(expected->GetName()) != actual->GetName())
        differences.push_back(path + ": name " + actual->GetName());
    if (!options.materialsSkipped)
        Zev7CompareNodeMaterials(*expected, *actual, path, differences);
    Zev7CompareNodeDeformers(*expected, *actual, path, differences, options);
    if (expected->GetChildCount() != actual->GetChildCount()) {
        differences.push_back(path + ": child count " + std::to_string(actual->GetChildCount()));
        // Children are paired by index below, so unequal counts would read past the shorter list.
        // Leaving here also skips this node's user properties, while the siblings of this node are
        // still compared by the caller.
        return;
    }
    for (ZevProperty property = expected->GetFirstProperty(); property.IsValid();
         property = expected->GetNextProperty(property)) {
        if (!property.GetFlag(ZevPropertyFlags::kUserDefined))
            continue;
        // Properties are matched by hierarchical name, so their order may differ. The walk runs
        // over the expected side only: a user property that just the actual node holds is not
        // reported.
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual->FindPropertyHierarchical(name.c_str());
        if (!other.IsValid()) {
            differences.push_back(path + "." + name + ": missing");
            // An invalid handle has no type, value or flags to compare, so a missing property
            // gives this one line and nothing more.
            continue;
        }
        if (other.GetPropertyDataType() != property.GetPropertyDataType())
            differences.push_back(path + "." + name + ": data type " + other.GetPropertyDataType().GetName());
        if (!other.CompareValue(property))
            differences.push_back(path + "." + name + ": value");
        // Both sides are masked with these three bits before comparing, so a difference in any
        // other flag passes without a line.
        const uint32_t kept = ZevPropertyFlags::kAnimatable | ZevPropertyFlags::kUserDefined | ZevPropertyFlags::kHidden;
        if ((other.GetFlags() & kept) != (property.GetFlags() & kept))
            differences.push_back(path + "." + name + ": flags");
    }
    // The path grows by the expected child's name: the root has the empty path, its child rock
    // gets "/rock", and level0 below that gets "/rock/level0".
    for (int i = 0; i < expected->GetChildCount(); ++i)
        Zev7CompareNodes(expected->GetChild(i), actual->GetChild(i), path + "/" + expected->GetChild(i)->GetName(),
                         differences, options);
}

// The stacks by name, then the curves of every layer.
inline void Zev7CompareStacksAndAnimation(const ZevScene& expected, const ZevScene& actual,
                                          std::vector<std::string>& differences,
                                          const Zev7ComparisonOptions& options)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const int expectedStacks = expected.GetRootProperty().GetSrcObjectCount(stacks);
    if (expectedStacks != actual.GetRootProperty().GetSrcObjectCount(stacks)) {
        differences.push_back("stack count");
        // Without equal counts the stacks cannot be paired by index, and the curves are not
        // compared either.
        return;
    }
    for (int i = 0; i < expectedStacks; ++i) {
        const std::string name = expected.GetRootProperty().GetSrcObject(stacks, i)->GetName();
        if (name != actual.GetRootProperty().GetSrcObject(stacks, i)->GetName())
            differences.push_back("stack " + name);
    }
    // The last argument is a mask of key flags: all bits set, or all but those of
    // GenericTimeIndependent when the options say such tangents are dropped.
    Zev7CompareAnimation(expected, actual, differences,
                         options.timeIndependentTangentsDropped ? ~KFCurveKeyFlag::GenericTimeIndependent : ~0u);
}

inline std::vector<std::string> Zev7CompareScenes(const ZevScene& expected, const ZevScene& actual,
                                                  const Zev7ComparisonOptions& options = {})
{
    std::vector<std::string> differences;
    Zev7CompareNodes(expected.GetRootNode(), actual.GetRootNode(), "", differences, options);
    Zev7CompareWeightedMaps(expected, actual, differences);
    if (!options.rigsSkipped)
        Zev7CompareRigs(expected, actual, differences);
    Zev7ComparePosesAndSelections(expected, actual, differences);
    // Unequal counts give one line in place of the pairwise comparison; document infos and videos
    // further down are compared either way.
    if (expected.GetCharacterPoseCount() != actual.GetCharacterPoseCount()) {
        differences.push_back("character pose count " + std::to_string(actual.GetCharacterPoseCount()));
    } else {
        for (int i = 0; i < expected.GetCharacterPoseCount(); ++i) {
            const ZevCharacterPose* a = expected.GetCharacterPose(i);
            const ZevCharacterPose* b = actual.GetCharacterPose(i);
            const std::string path = std::string("character pose ") + a->GetName();
            // The negations turn each pointer into a yes or no, so this asks whether both poses
            // have a root node and a character, not whether they share one. With a character on
            // the expected side only, false meets true and the pose is reported.
            if (std::string(a->GetName()) != b->GetName() || !a->GetRootNode() != !b->GetRootNode() ||
                !a->GetCharacter() != !b->GetCharacter()) {
                differences.push_back(path + ": became " + b->GetName());
                continue;
            }
            // Testing only the expected pose is enough here and for the character below, because
            // the check above has already skipped poses where just one side has the object.
            if (a->GetRootNode())
                Zev7CompareNodes(a->GetRootNode(), b->GetRootNode(), path, differences, options);
            if (a->GetCharacter())
                Zev7CompareCharacterLinks(*a->GetCharacter(), *b->GetCharacter(), path, differences, false);
        }
    }
    if (!options.animationSkipped)
        Zev7CompareStacksAndAnimation(expected, actual, differences, options);
    Zev7CompareDocumentInfos(expected, actual, differences);
    Zev7CompareVideos(expected, actual, differences);
    return differences;
}

// One line per difference.
inline std::string Zev7JoinDifferences(const std::vector<std::string>& differences)
{
    // Each line gets its own line end, the last one too, and an empty list gives an empty string,
    // so a test can compare the result with "".
    std::string text;
    for (const std::string& line : differences)
        text += line + "\n";
    return text;
}
