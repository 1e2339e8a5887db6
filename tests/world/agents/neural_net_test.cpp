/*
 * Pins down the network's arithmetic, its bookkeeping of nodes and edges, its binary record, and
 * how crossover and mutation change it. Most tests start from FullyJoined, whose weights of 1 make
 * the expected outputs easy to work out by hand. Records pass through memory with Bytes and
 * ReadBack, and a damaged one is recognised by the state Read leaves the stream in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "world/agents/neural_net.h"

namespace {

// 2 inputs fully joined to 3 outputs, edges added input by input.
NeuralNet FullyJoined(double bias = 0.0) {
  // Inputs are nodes 0 and 1, outputs 2 to 4. Two edges enter each output, so it evaluates to x +
  // y + 2 x bias.
  NeuralNet net(2, 3);
  for (uint32_t i = 0; i < 2; ++i) {
    for (uint32_t o = 2; o < 5; ++o) net.AddEdge(i, o, NeuralNetEdge(1.0, bias));
  }
  return net;
}

std::string Bytes(const NeuralNet& net) {
  std::ostringstream out;
  net.Write(out);
  return out.str();
}

NeuralNet ReadBack(const std::string& bytes, bool& ok) {
  std::istringstream in(bytes);
  NeuralNet net;
  net.Read(in);
  // The stream converts to false on failure but not merely for reaching its end, so a record that
  // is exactly used up still counts as read. The network is returned either way.
  ok = static_cast<bool>(in);
  return net;
}

TEST(NeuralNet, FullyJoinedNetworkHasItsOrderDegreesAndSize) {
  const NeuralNet net = FullyJoined();
  // Node 1 may come after the outputs because they have no edges out: nothing passes their sums on
  // before node 1 has added its share.
  EXPECT_EQ(net.order, (std::list<uint32_t>{0, 4, 3, 2, 1}));
  // A degree counts edges in and out alike, so the degrees add up to 12, twice the 6 edges.
  EXPECT_EQ(net.degrees, (std::map<uint32_t, uint64_t>{{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 2}}));
  EXPECT_EQ(net.nextNodeId, 5u);
  EXPECT_EQ(net.EdgeCount(), 6u);
  // A change to the record's layout shows up here. The last 28 bytes are the order: an 8-byte
  // count and five 4-byte ids.
  EXPECT_EQ(Bytes(net).size(), 288u);
}

TEST(NeuralNet, EvaluatesSumsWithBias) {
  struct Case {
    double bias, x, y, expected;
  };
  // The bias comes in once per edge: 1.5 - 2 + 2 x 0.5 = 0.5, and 3 + 4 + 2 x 0.5 = 8. These
  // values are exact in binary, so plain equality works.
  for (const Case& c : {Case{0.0, 1.5, -2.0, -0.5}, Case{0.5, 1.5, -2.0, 0.5}, Case{0.5, 3.0, 4.0, 8.0}}) {
    const auto outputs = FullyJoined(c.bias).Evaluate({c.x, c.y});
    EXPECT_EQ(outputs, std::vector<double>(3, c.expected)) << "bias " << c.bias;
  }
}

TEST(NeuralNet, EmptyAndEdgelessNetworks) {
  EXPECT_TRUE(NeuralNet().Evaluate({1.0}).empty());
  EXPECT_EQ(NeuralNet(2, 3).Evaluate({1.0, 2.0}), std::vector<double>(3, 0.0));
}

TEST(NeuralNet, RepeatedInputKeepsItsFirstValue) {
  NeuralNet net(2, 1);
  // Both values are now meant for node 0. The result 3 shows that the second neither replaces the
  // first (7) nor adds to it (10).
  net.inputNodes = {0, 0};
  net.AddEdge(0, 2, NeuralNetEdge());
  EXPECT_EQ(net.Evaluate({3.0, 7.0}), std::vector<double>{3.0});
}

TEST(NeuralNet, FewerValuesThanInputsLeaveTheRestAtZero) {
  EXPECT_EQ(FullyJoined().Evaluate({2.0}), std::vector<double>(3, 2.0));
}

TEST(NeuralNet, DuplicateEdgeKeepsTheOldWeightButCounts) {
  NeuralNet net = FullyJoined();
  // The counters go up even though the stored edge stays: 6 edges become 7, node 0 goes from 3 to
  // 4 and node 2 from 2 to 3. EdgeCount is therefore not the number of distinct edges once a pair
  // is repeated.
  net.AddEdge(0, 2, NeuralNetEdge(9.0, 9.0));
  EXPECT_EQ(net.FindEdge(0, 2)->weight, 1.0);
  EXPECT_EQ(net.EdgeCount(), 7u);
  EXPECT_EQ(net.degrees[0], 4u);
  EXPECT_EQ(net.degrees[2], 3u);
  EXPECT_EQ(net.FindEdge(2, 0), nullptr);
}

TEST(NeuralNet, RoundTripKeepsEverything) {
  NeuralNet net = FullyJoined();
  // One weight and one bias differ from the rest, so values lost or swapped between edges would be
  // noticed.
  net.FindEdge(0, 3)->weight = -0.75;
  net.FindEdge(1, 4)->bias = 0.125;
  bool ok = false;
  const NeuralNet back = ReadBack(Bytes(net), ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(back.edgeList, net.edgeList);
  EXPECT_EQ(back.inputNodes, net.inputNodes);
  EXPECT_EQ(back.outputNodes, net.outputNodes);
  EXPECT_EQ(back.nextNodeId, net.nextNodeId);
  EXPECT_EQ(back.degrees, net.degrees);
  EXPECT_EQ(back.order, net.order);
  EXPECT_EQ(back.FindEdge(0, 3)->weight, -0.75);
  EXPECT_EQ(back.Evaluate({0.3, -1.7}), net.Evaluate({0.3, -1.7}));
  EXPECT_EQ(Bytes(back), Bytes(net));
}

TEST(NeuralNet, ShortOrOversizedRecordsFailTheStream) {
  const std::string bytes = Bytes(FullyJoined());
  // Cuts at nothing at all, inside the leading 8-byte count, in the middle, and one byte short of
  // the end.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{100}, bytes.size() - 1}) {
    bool ok = true;
    ReadBack(bytes.substr(0, cut), ok);
    EXPECT_FALSE(ok) << "cut at " << cut;
  }
  // A source count far beyond the bytes present.
  std::string huge = bytes;
  const uint64_t count = 1ULL << 40;
  // Overwrites the leading count and leaves the rest intact. Read has to fail without keeping any
  // edges.
  std::memcpy(huge.data(), &count, sizeof count);
  bool ok = true;
  const NeuralNet read = ReadBack(huge, ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(read.edges.empty());
}

// The fully joined network's bytes with its evaluation order replaced.
std::string WithOrder(const std::vector<uint32_t>& order) {
  NeuralNet net = FullyJoined();
  std::string bytes = Bytes(net);
  // Cuts off the order at the record's end, 8 + 4 x 5 = 28 of the 288 bytes, and then appends a
  // new count and ids. Six ids thus give 260 + 8 + 24 = 292 bytes.
  bytes.resize(bytes.size() - 8 - 4 * net.order.size());
  const uint64_t length = order.size();
  bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
  for (uint32_t node : order) bytes.append(reinterpret_cast<const char*>(&node), sizeof node);
  return bytes;
}

// An order naming a node twice applies its edges twice, one naming nodes the
// network does not have means nothing: a record with either is damaged. Left
// unchecked, an order of one node listed 2^20 times costs 2^20 passes over
// its edges per evaluation.
TEST(NeuralNet, AnOrderNamingANodeTwiceOrBeyondTheNodesIsRefused) {
  bool ok = false;
  // The unchanged order must pass first; otherwise the refusals below could come from the splicing
  // rather than from the order.
  ReadBack(WithOrder({0, 4, 3, 2, 1}), ok);
  ASSERT_TRUE(ok) << "the network's own order";
  // Valid ids are 0 to 4, so 5 is the first one beyond. The last case keeps the usual length of
  // five, so the length cannot give it away.
  const std::vector<std::pair<std::string, std::vector<uint32_t>>> damaged = {
      {"a node twice", {0, 4, 3, 0, 2, 1}},
      {"one node many times", std::vector<uint32_t>(5000, 0)},
      {"a node beyond the count", {0, 4, 3, 2, 1, 5}},
      {"the largest id", {0, 4, 3, 2, 0xffffffffu}},
  };
  for (const auto& [what, order] : damaged) {
    ok = true;
    const NeuralNet read = ReadBack(WithOrder(order), ok);
    EXPECT_FALSE(ok) << what;
  }
}

TEST(NeuralNet, CrossoverAveragesSharedEdgesAndKeepsTheFirstTopology) {
  NeuralNet a = FullyJoined();
  a.FindEdge(0, 2)->weight = 3.0;
  a.FindEdge(0, 2)->bias = 1.0;
  NeuralNet b(2, 3);
  b.AddEdge(0, 2, NeuralNetEdge(1.0, -1.0));
  b.AddEdge(1, 0, NeuralNetEdge(5.0, 5.0));

  // On the shared edge the weight becomes (3 + 1) / 2 = 2 and the bias (1 - 1) / 2 = 0.
  const NeuralNet child = NeuralNet::Crossover(a, b);
  EXPECT_EQ(child.EdgeCount(), 6u);
  EXPECT_EQ(child.FindEdge(0, 2)->weight, 2.0);
  EXPECT_EQ(child.FindEdge(0, 2)->bias, 0.0);
  EXPECT_EQ(child.FindEdge(0, 3)->weight, 1.0);  // b lacks it: a's copy
  EXPECT_EQ(child.FindEdge(1, 0), nullptr);      // only b has it
  EXPECT_EQ(child.order, a.order);

  // Averaging a network with itself changes nothing, which makes it a way to copy one.
  const NeuralNet self = NeuralNet::Crossover(a, a);
  EXPECT_EQ(self.FindEdge(0, 2)->weight, 3.0);
  EXPECT_EQ(self.FindEdge(0, 2)->bias, 1.0);
}

TEST(NeuralNet, MutationPerturbsOrNegatesOneValue) {
  // A fixed seed repeats the same run, in which 40 rounds have to show both kinds of change. Each
  // round starts from the weight the last one left.
  platform::Srand(7);
  NeuralNet net = FullyJoined(0.5);
  bool perturbed = false, negated = false;
  for (int round = 0; round < 40; ++round) {
    const double before = net.FindEdge(1, 3)->weight;
    net.MutateWeight(1, 3);
    const double after = net.FindEdge(1, 3)->weight;
    if (after == -before) {
      negated = true;
    } else {
      // The tiny allowance covers rounding in the subtraction.
      EXPECT_LE(std::abs(after - before), 0.15 + 1e-12);
      perturbed = true;
    }
  }
  EXPECT_TRUE(perturbed && negated);
  EXPECT_EQ(net.FindEdge(1, 3)->bias, 0.5);
  // Mutating a missing edge must not create it.
  net.MutateBias(3, 1);  // no such edge
  EXPECT_EQ(net.FindEdge(3, 1), nullptr);
}

}  // namespace
