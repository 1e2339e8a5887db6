// Layer chains of curve nodes: creation and order, neutral values, layer
// types, copies, and the value one layer needs for a wanted total.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <vector>

namespace {

// The list starts with the node itself, so the base's 0 leads it. The ids are not sorted here,
// which is what lets the tests check the order of the chain.
std::vector<int> LayerIds(const KFCurveNode& node)
{
    std::vector<int> ids;
    for (const KFCurveNode* layer = &node; layer; layer = layer->GetNextLayer())
        ids.push_back(layer->GetLayerId());
    return ids;
}

// A one-channel additive node whose layers hold constant values.
CurveNodePtr LayeredNumber(std::initializer_list<std::pair<int, float>> layers, int layerType = 1)
{
    CurveNodePtr node(KFCurveNode::Create("n", KFCurveNodeTypes::Number, layerType));
    node->SetCurve(KFCurve::Create(), true);
    for (const auto& layer : layers) {
        // Id 0 means the node itself, which is no layer to be created; other ids are made when
        // missing. An id left out of the list gets no layer.
        KFCurveNode* target = layer.first == 0 ? node.get() : node->FindOrCreateLayer(layer.first, true);
        target->GetCurve()->SetValue(layer.second);
    }
    return node;
}

} // namespace

TEST_F(CurveNodeTest, EnsureLayerKeepsTheChainSorted)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
    // Layer 5 comes first on purpose: 1 must then go in before it, and 3 between the two. Asking
    // for 5 again below adds nothing.
    node->EnsureLayer(5);
    node->EnsureLayer(1);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 1, 5}));
    node->EnsureLayer(3);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 1, 3, 5}));
    node->EnsureLayer(5);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 1, 3, 5}));
    KFCurveNode* three = node->FindLayer(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetBaseLayerNode(), node.get());
    // Children are linked across layers too: channel 2 of layer 3 has channel 2 of the node as its
    // base, not the node.
    EXPECT_EQ(three->GetChild(2)->GetBaseLayerNode(), node->GetChild(2));
    EXPECT_EQ(node->FindLayer(2), nullptr);
    // The insert point is the layer a new one would follow: for 4 that is 3, the last with a
    // smaller id. Nothing can stand before 0, so the answer is null.
    EXPECT_EQ(node->GetLayerInsertPoint(4), three);
    EXPECT_EQ(node->GetLayerInsertPoint(0), nullptr);

    // While layers are off, nothing is added and CreateLayer returns null, but the two lookups
    // fall back to the base node. The existing chain is kept and works again once they are on.
    node->SetLayersEnabled(false);
    node->EnsureLayer(7);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 1, 3, 5}));
    EXPECT_EQ(node->CreateLayer(7, false), nullptr);
    EXPECT_EQ(node->FindLayerIfEnabled(3), node.get());
    EXPECT_EQ(node->FindOrCreateLayer(9, true), node.get());
    node->SetLayersEnabled(true);

    // With false the layer is unlinked and handed to the caller, who must destroy it. With true,
    // as for layer 1 below, it is not handed out and the result is null.
    KFCurveNode* handed = node->RemoveLayer(3, false);
    ASSERT_EQ(handed, three);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 1, 5}));
    KFCurveNode::Destroy(handed);
    EXPECT_EQ(node->RemoveLayer(1, true), nullptr);
    EXPECT_EQ(LayerIds(*node), (std::vector<int>{0, 5}));
    EXPECT_EQ(node->RemoveLayer(0, true), nullptr);
}

TEST_F(CurveNodeTest, NewLayersHoldTheNeutralValueOfTheirType)
{
    struct Case {
        const KFCurveNodeType* type;
        int layerType;
        std::vector<float> defaults;
    };
    // Neutral means that the layer leaves the total as it is: 1 for factors, 0 for offsets and
    // angles, and (0, 0, 0, 1), the quaternion of no turn, for type 4.
    const Case cases[] = {
        {KFCurveNodeTypes::LclScaling, 3, {1, 1, 1}},
        {KFCurveNodeTypes::LclTranslation, 1, {0, 0, 0}},
        {KFCurveNodeTypes::LclRotation, 2, {0, 0, 0}},
        {KFCurveNodeTypes::LclRotation, 4, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        CurveNodePtr node = NodeWithCurves(c.type);
        // The type has to be set before the layer is created, since it decides the neutral values.
        // Type 4 also adds a fourth channel, which the new layer must have as well.
        node->SetLayerType(c.layerType);
        const float color[3] = {0.5f, 0.25f, 0.125f};
        node->GetChild(0)->SetCurveColor(color);
        KFCurveNode* layer = node->CreateLayer(4, true);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetChildCount(), static_cast<int>(c.defaults.size()));
        for (int i = 0; i < layer->GetChildCount(); ++i)
            EXPECT_EQ(layer->GetChild(i)->GetCurve()->GetValue(), c.defaults[i]) << c.layerType << " " << i;
        float copied[3] = {};
        ASSERT_TRUE(layer->GetChild(0)->GetCurveColor(copied));
        EXPECT_EQ(copied[1], 0.25f);
    }
}

TEST_F(CurveNodeTest, QuaternionLayerTypeAddsAndRemovesTheWChannel)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    node->SetLayerType(4);
    ASSERT_EQ(node->GetChildCount(), 4);
    EXPECT_STREQ(node->GetChild(3)->GetName(), "W");
    EXPECT_EQ(node->GetChild(3)->GetType(), KFCurveNodeTypes::Number);
    EXPECT_NE(node->GetChild(3)->GetCurve(), nullptr);
    node->SetLayerType(2);
    EXPECT_EQ(node->GetChildCount(), 3);
    // Type 3 is accepted on a rotation node too and does not bring W back; only type 4 does so
    // here.
    node->SetLayerType(3);
    EXPECT_EQ(node->GetChildCount(), 3);
    EXPECT_EQ(node->GetLayerType(), 3);
}

TEST_F(CurveNodeTest, CopyLayersMirrorsTheSourceChain)
{
    CurveNodePtr source = NodeWithCurves(KFCurveNodeTypes::Vector);
    source->EnsureLayer(2);
    AddKey(*source->FindLayer(2)->GetChild(1)->GetCurve(), 0, 8.0f);
    CurveNodePtr target = NodeWithCurves(KFCurveNodeTypes::Vector);
    target->EnsureLayer(1);
    target->EnsureLayer(3);
    // The target's layers 1 and 3 are missing from the source and go away, while 2 is created with
    // its key: the chain is replaced, not merged.
    target->CopyLayers(*source, false);
    EXPECT_EQ(LayerIds(*target), (std::vector<int>{0, 2}));
    EXPECT_EQ(target->FindLayer(2)->GetChild(1)->GetCurve()->KeyGetCount(), 1);

    // The given id wins over the source layer's own 2, and the layers already in the target stay.
    KFCurveNode* copied = target->CopyIntoLayer(6, *source->FindLayer(2));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetLayerId(), 6);
    EXPECT_EQ(copied->GetChild(1)->GetCurve()->KeyGetCount(), 1);
    EXPECT_EQ(LayerIds(*target), (std::vector<int>{0, 2, 6}));
}

TEST_F(CurveNodeTest, AdditiveAndMultiplicativeLayerValuesAreTheInverseOfTheTotal)
{
    // Base 0, layer 1 is 2, layer 2 is 3.
    CurveNodePtr additive = LayeredNumber({{0, 0.0f}, {1, 2.0f}, {2, 3.0f}});
    const double total = 10.0;
    double value = 0.0;
    // The result points one past the last value written, so one channel gives &value + 1. Layer 0
    // needs 10 - 2 - 3 = 5, and layer 1 below needs 10 - 0 - 3 = 7.
    EXPECT_EQ(additive->ComputeLayerValue(&value, &total, Sec(0), 0), &value + 1);
    EXPECT_EQ(value, 5.0);
    additive->ComputeLayerValue(&value, &total, Sec(0), 1);
    EXPECT_EQ(value, 7.0);
    double values[1];
    EXPECT_EQ(additive->EvaluateLayer(values, Sec(0), 2), values + 1);
    EXPECT_EQ(values[0], 3.0);
    // There is no layer 9, so nothing is written and the pointer comes back unmoved; callers can
    // tell a missing layer by that.
    EXPECT_EQ(additive->EvaluateLayer(values, Sec(0), 9), values);

    CurveNodePtr product = LayeredNumber({{0, 2.0f}, {1, 4.0f}}, 3);
    const double wanted = 16.0;
    // Type 3 divides where type 1 subtracts: with a base of 2, layer 1 needs 16 / 2 = 8. Its own
    // present value, 4, plays no part.
    product->ComputeLayerValue(&value, &wanted, Sec(0), 1);
    EXPECT_EQ(value, 8.0);
    double identity = 0.0;
    product->GetIdentityValue(&identity);
    EXPECT_EQ(identity, 1.0);
}

TEST_F(CurveNodeTest, RotationLayerValuesUndoTheOtherLayers)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    node->GetChild(2)->GetCurve()->SetValue(30.0f);
    node->EnsureLayer(1);
    node->FindLayer(1)->GetChild(0)->GetCurve()->SetValue(20.0f);
    // The total (20, 0, 30) composed from base (0, 0, 30) and layer (20, 0, 0).
    double total[3];
    // The total comes from the node itself, so asking for either layer must give back the very
    // angles that were set.
    node->Evaluate(total, Sec(0));
    double layer[3];
    node->ComputeLayerValue(layer, total, Sec(0), 1);
    EXPECT_NEAR(layer[0], 20.0, 1e-9);
    EXPECT_NEAR(layer[1], 0.0, 1e-9);
    EXPECT_NEAR(layer[2], 0.0, 1e-9);
    node->ComputeLayerValue(layer, total, Sec(0), 0);
    EXPECT_NEAR(layer[2], 30.0, 1e-9);

    // Quaternion layers: base a quarter turn about Z, the total half a turn.
    CurveNodePtr quaternion = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    // This adds the W channel and so has to come before SetDefaultValues, which is given four
    // numbers.
    quaternion->SetLayerType(4);
    // A quarter turn about Z is (0, 0, sin 45°, cos 45°) with W last, and both are the root of
    // 0.5. Another quarter turn completes the half turn (0, 0, 1, 0), so the layer must come out
    // equal to the base.
    const double s = std::sqrt(0.5);
    const double base[4] = {0, 0, s, s};
    quaternion->SetDefaultValues(base);
    quaternion->EnsureLayer(1);
    const double halfTurn[4] = {0, 0, 1, 0};
    double out[4];
    EXPECT_EQ(quaternion->ComputeLayerValue(out, halfTurn, Sec(0), 1), out + 4);
    EXPECT_NEAR(out[2], s, 1e-6);
    EXPECT_NEAR(out[3], s, 1e-6);
}
