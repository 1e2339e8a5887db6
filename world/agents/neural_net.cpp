/*
 * Builds, evaluates, crosses, mutates and stores networks of weighted edges. Crossover and Read
 * both bring edges in through AddEdge, which keeps the edge map, edge list, degrees and order in
 * step. Evaluate walks that order once and sums what arrives at each node. Write and Read must
 * agree on the sequence of fields, and Read takes the order from the stream rather than deriving
 * it again.
 */
#include "world/agents/neural_net.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/random.h"
#include "world/agents/bounded_read.h"
#include "world/little_endian.h"

using world::ReadCount;
using world::ReadLittleEndian;
using world::WriteLittleEndian;

void NeuralNetEdge::Read(std::istream& in) {
  ReadLittleEndian(in, weight);
  ReadLittleEndian(in, bias);
}

void NeuralNetEdge::Write(std::ostream& out) const {
  WriteLittleEndian(out, weight);
  WriteLittleEndian(out, bias);
}

// Only inputs enter the order here; an output joins it when an edge first reaches it. With 2
// inputs and 3 outputs, the inputs are 0 and 1, the outputs 2, 3 and 4, and the order starts as 0,
// 1.
NeuralNet::NeuralNet(uint64_t inputCount, uint64_t outputCount) {
  for (uint64_t i = 0; i < inputCount; ++i) {
    inputNodes.push_back(nextNodeId);
    order.push_back(nextNodeId);
    ++nextNodeId;
  }
  for (uint64_t i = 0; i < outputCount; ++i) outputNodes.push_back(nextNodeId++);
}

void NeuralNet::AddEdge(uint32_t source, uint32_t target, const NeuralNetEdge& edge) {
  edgeList.emplace_back(source, target);
  edges[source].try_emplace(target, edge);
  ++degrees[source];
  // Degrees count both ends of an edge, so a node that was a source before is not placed here.
  // From order 0, 1, adding 0 to 2 gives 0, 2, 1; adding 1 to 2 then finds degree 1 and leaves it.
  if (degrees[target]++ == 0) {
    const auto at = std::find(order.begin(), order.end(), source);
    if (at != order.end()) order.insert(std::next(at), target);
  }
}

NeuralNetEdge* NeuralNet::FindEdge(uint32_t source, uint32_t target) {
  const auto from = edges.find(source);
  if (from == edges.end()) return nullptr;
  const auto to = from->second.find(target);
  return to == from->second.end() ? nullptr : &to->second;
}

const NeuralNetEdge* NeuralNet::FindEdge(uint32_t source, uint32_t target) const {
  // The lookup only uses find and inserts nothing, so casting const away leaves the network
  // unchanged.
  return const_cast<NeuralNet*>(this)->FindEdge(source, target);
}

std::vector<double> NeuralNet::Evaluate(const std::vector<double>& inputValues) const {
  std::unordered_map<uint32_t, double> value;
  const size_t given = std::min(inputNodes.size(), inputValues.size());
  for (size_t i = 0; i < given; ++i) value.try_emplace(inputNodes[i], inputValues[i]);
  for (const uint32_t node : order) {
    const auto from = edges.find(node);
    if (from == edges.end()) continue;
    // A node that nothing has reached yet counts as 0.0, and its edges still deliver their bias.
    const double v = value[node];
    for (const auto& [target, edge] : from->second) {
      double& to = value[target];
      // Deliveries add up: a source value of 0.5 over weight 2 and bias 0.1 adds 1.1 to whatever
      // the target already holds.
      to = (v * edge.weight + edge.bias) + to;
    }
  }
  std::vector<double> outputs;
  outputs.reserve(outputNodes.size());
  for (const uint32_t node : outputNodes) {
    const auto found = value.find(node);
    outputs.push_back(found == value.end() ? 0.0 : found->second);
  }
  return outputs;
}

NeuralNet NeuralNet::Crossover(const NeuralNet& a, const NeuralNet& b) {
  // Edges are added by ascending source and target, not in the order a received them, so the
  // child's edgeList and order may differ from a's. With one network as both parents, averaging
  // leaves its values as they are.
  NeuralNet child(a.InputCount(), a.OutputCount());
  for (const auto& [source, targets] : a.edges) {
    for (const auto& [target, edge] : targets) {
      NeuralNetEdge mixed = edge;
      if (const NeuralNetEdge* other = b.FindEdge(source, target)) {
        mixed.weight = (other->weight + edge.weight) * 0.5;
        mixed.bias = (other->bias + edge.bias) * 0.5;
      }
      child.AddEdge(source, target, mixed);
    }
  }
  return child;
}

namespace {

void Mutate(double& value) {
  if (RandomChance(0.5f)) {
    value += RandomDouble(-0.15, 0.15);
  } else {
    value = -value;
  }
}

}  // namespace

void NeuralNet::MutateWeight(uint32_t source, uint32_t target) {
  if (NeuralNetEdge* edge = FindEdge(source, target)) Mutate(edge->weight);
}

void NeuralNet::MutateBias(uint32_t source, uint32_t target) {
  if (NeuralNetEdge* edge = FindEdge(source, target)) Mutate(edge->bias);
}

void NeuralNet::Write(std::ostream& out) const {
  WriteLittleEndian<uint64_t>(out, edges.size());
  // The ascending order that Read insists on comes from std::map; an unordered container here
  // would produce streams that Read rejects.
  for (const auto& [source, targets] : edges) {
    WriteLittleEndian(out, source);
    WriteLittleEndian<uint64_t>(out, targets.size());
    for (const auto& [target, edge] : targets) {
      WriteLittleEndian(out, target);
      edge.Write(out);
    }
  }
  WriteLittleEndian<uint64_t>(out, inputNodes.size());
  for (const uint32_t id : inputNodes) WriteLittleEndian(out, id);
  WriteLittleEndian<uint64_t>(out, outputNodes.size());
  for (const uint32_t id : outputNodes) WriteLittleEndian(out, id);
  WriteLittleEndian(out, nextNodeId);
  WriteLittleEndian<uint64_t>(out, degrees.size());
  for (const auto& [node, count] : degrees) {
    WriteLittleEndian(out, node);
    WriteLittleEndian(out, count);
  }
  WriteLittleEndian<uint64_t>(out, order.size());
  for (const uint32_t id : order) WriteLittleEndian(out, id);
}

namespace {

// Smallest stored sizes: a source (id + edge count), an edge (target +
// two f64), a node id, a degree entry (id + count).
constexpr uint64_t kSourceBytes = 12;
// ReadCount divides the bytes left by this size: with 100 bytes left, a count of 5 edges passes
// and 6 fails.
constexpr uint64_t kEdgeBytes = 20;
constexpr uint64_t kIdBytes = 4;
constexpr uint64_t kDegreeBytes = 12;

// Mutation moves a value by at most 0.15 at a time from the unit range.
bool IsBreedable(double value) { return std::isfinite(value) && std::fabs(value) <= 1.0e6; }

bool ReadIds(std::istream& in, std::vector<uint32_t>& ids) {
  uint64_t count = 0;
  if (!ReadCount(in, count, kIdBytes, NeuralNet::kMaxCount)) return false;
  ids.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (!ReadLittleEndian(in, id)) return false;
    ids.push_back(id);
  }
  return true;
}

// Every node at most once and every id below the node count: one evaluation
// then applies each node's edges once at most. A node listed many times would
// multiply the cost of every evaluation.
bool IsEvaluationOrder(const std::vector<uint32_t>& order, uint32_t nodeCount) {
  std::vector<uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, the last id is the largest, so one comparison covers them all: with node count
  // 5, an order ending in 4 passes and one ending in 5 fails.
  if (!sorted.empty() && sorted.back() >= nodeCount) return false;
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace

void NeuralNet::Read(std::istream& in) {
  uint64_t sources = 0;
  if (!ReadCount(in, sources, kSourceBytes, kMaxCount)) return;
  uint64_t edgesRead = 0;
  // The writer lists sources and targets in strictly ascending order; any
  // other order (a repeated pair above all) is damage, and would make the
  // degrees disagree with the edges.
  const auto corrupt = [&in] { in.setstate(std::ios::failbit); };
  for (uint64_t s = 0; s < sources; ++s) {
    uint32_t source = 0;
    uint64_t targets = 0;
    if (!ReadLittleEndian(in, source) || !ReadCount(in, targets, kEdgeBytes, kMaxCount)) return;
    if (!edges.empty() && source <= edges.rbegin()->first) return corrupt();
    // ReadCount bounds each source's list alone; this sum holds the cap over all sources together.
    edgesRead += targets;
    if (edgesRead > kMaxCount) return corrupt();
    uint32_t previous = 0;
    for (uint64_t t = 0; t < targets; ++t) {
      uint32_t target = 0;
      NeuralNetEdge edge;
      if (!ReadLittleEndian(in, target)) return;
      // The first target has no predecessor, so it is exempt; otherwise a list starting with node
      // 0 would fail.
      if (t > 0 && target <= previous) return corrupt();
      previous = target;
      edge.Read(in);
      if (!in) return;
      // A weight no breeding makes would carry infinities through every
      // evaluation.
      if (!IsBreedable(edge.weight) || !IsBreedable(edge.bias)) return corrupt();
      // Fills the edge list and degrees as well. In an empty network the order is empty too, so no
      // source is found in it and it stays empty until the stored order is assigned.
      AddEdge(source, target, edge);
    }
  }
  if (!ReadIds(in, inputNodes) || !ReadIds(in, outputNodes)) return;
  if (!ReadLittleEndian(in, nextNodeId)) return;
  uint64_t degreeCount = 0;
  if (!ReadCount(in, degreeCount, kDegreeBytes, kMaxCount)) return;
  for (uint64_t d = 0; d < degreeCount; ++d) {
    uint32_t node = 0;
    uint64_t count = 0;
    if (!ReadLittleEndian(in, node) || !ReadLittleEndian(in, count)) return;
    // Degrees already counted by AddEdge win over stored ones; an entry is added only for a node
    // that no edge named.
    degrees.try_emplace(node, count);
  }
  std::vector<uint32_t> stored;
  if (!ReadIds(in, stored)) return;
  if (!IsEvaluationOrder(stored, nextNodeId)) return corrupt();
  order.assign(stored.begin(), stored.end());
}
