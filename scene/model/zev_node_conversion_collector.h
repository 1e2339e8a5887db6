#pragma once

// Gathers the nodes a unit or axis conversion touches below a root, with
// the translation, rotation and scaling curve nodes they have in every
// animation stack of their scene.

#include "scene/core/zev_array.h"

class ZevAnimCurveNode;
class ZevNode;
class ZevScene;

class ZevNodeConversionCollector {
public:
    // What Collect gathers below the root:
    // kOnlyChildren the root's direct children;
    // kAllDescendants every node below the root, pre-order;
    // kScaleNotInherited the nodes from the grandchildren down that do not
    //   inherit their parent's scaling ("InheritType" 2, "Rrs").
    enum Kind { kOnlyChildren = 0, kAllDescendants = 1, kScaleNotInherited = 2 };

    ZevNodeConversionCollector() = default;
    ZevNodeConversionCollector(const ZevNodeConversionCollector&) = delete;
    ZevNodeConversionCollector& operator=(const ZevNodeConversionCollector&) = delete;
    virtual ~ZevNodeConversionCollector();

    // Subtrees whose default attribute type is in the exclusions are left
    // out. Adds to what is already gathered.
    void Collect(ZevNode* root, int kind, const ZevArray<int>& exclusions);
    void CollectFromScene(ZevScene* scene, int kind, const ZevArray<int>& exclusions);
    void Clear();

    ZevArray<ZevAnimCurveNode*> mTranslationCurveNodes;
    ZevArray<ZevAnimCurveNode*> mRotationCurveNodes;
    ZevArray<ZevAnimCurveNode*> mScalingCurveNodes;
    ZevArray<ZevNode*> mNodes;
    ZevNode* mRoot = nullptr;

private:
    void AddNode(ZevNode* node);
    void GatherCurveNodes(ZevNode* node);
    // The node and its subtree, pre-order, with an explicit stack.
    void Visit(ZevNode* start, int kind, const ZevArray<int>& exclusions);
};
