#pragma once

// Shared set-up for the curve-node tests: the curve pools around each test,
// nodes owned by the test, and short ways to build keyed channels.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "tests/scene/animation/kfcurve_test_support.h"

#include <initializer_list>
#include <memory>
#include <utility>

struct CurveNodeDestroyer {
    void operator()(KFCurveNode* node) const { KFCurveNode::Destroy(node); }
};
using CurveNodePtr = std::unique_ptr<KFCurveNode, CurveNodeDestroyer>;

// A leaf named like the channel with a curve of (seconds, value) keys.
inline KFCurveNode* KeyedLeaf(const char* name, std::initializer_list<std::pair<double, float>> keys,
                              uint32_t interpolation = KFCurveKeyFlag::Linear)
{
    KFCurveNode* leaf = KFCurveNode::Create(name, KFCurveNodeTypes::Number);
    KFCurve* curve = KFCurve::Create();
    for (const auto& key : keys)
        AddKey(*curve, key.first, key.second, interpolation);
    leaf->SetCurve(curve, true);
    return leaf;
}

// A node of the type with one empty curve per channel (or on itself for a
// one-channel type).
inline CurveNodePtr NodeWithCurves(const KFCurveNodeType* type, const char* name = "node")
{
    CurveNodePtr node(KFCurveNode::CreateWithChannels(type, name));
    if (node->GetChildCount() == 0)
        node->SetCurve(KFCurve::Create(), true);
    node->CreateCurves();
    return node;
}

inline KFCurve* ChannelCurve(const KFCurveNode& node, int channel)
{
    return channel < 0 ? node.GetCurve() : node.GetChild(channel)->GetCurve();
}

using CurveNodeTest = KFCurveTest;
