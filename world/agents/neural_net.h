#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "core/serialization.h"

// One weighted connection: a delivery over it is source value x weight + bias.
class NeuralNetEdge : public ISerialization {
 public:
  double weight = 1.0;
  double bias = 0.0;

  NeuralNetEdge() = default;
  NeuralNetEdge(double weight, double bias) : weight(weight), bias(bias) {}
  NeuralNetEdge(const NeuralNetEdge&) = default;
  NeuralNetEdge& operator=(const NeuralNetEdge&) = default;

  // weight, then bias, as two little-endian f64.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
};

// An agent's controller: numbered nodes joined by weighted edges, evaluated
// in one pass along `order` without an activation function. Inputs get ids
// 0 .. n-1, outputs n .. n+m-1; nothing else creates nodes.
//
// Binary form (little-endian): u64 S sources, each u32 id, u64 T, T x (u32
// target, f64 weight, f64 bias), ascending ids; u64 I + I x u32 inputs; u64
// O + O x u32 outputs; u32 nextNodeId; u64 D + D x (u32 node, u64 degree);
// u64 L + L x u32 order. edgeList is rebuilt from the edges on reading.
class NeuralNet : public ISerialization {
 public:
  using EdgeMap = std::map<uint32_t, std::map<uint32_t, NeuralNetEdge>>;

  // No reader accepts more nodes, edges or order entries than this.
  static constexpr uint64_t kMaxCount = 1u << 20;

  EdgeMap edges;
  // One entry per AddEdge call, in call order: drives mutation.
  std::vector<std::pair<uint32_t, uint32_t>> edgeList;
  std::vector<uint32_t> inputNodes;
  std::vector<uint32_t> outputNodes;
  uint32_t nextNodeId = 0;
  // How many AddEdge calls named each node.
  std::map<uint32_t, uint64_t> degrees;
  // The nodes whose outgoing edges are applied, in this order.
  std::list<uint32_t> order;

  NeuralNet() = default;
  NeuralNet(uint64_t inputCount, uint64_t outputCount);
  NeuralNet(const NeuralNet&) = default;
  NeuralNet& operator=(const NeuralNet&) = default;

  // Never replaces an existing edge; always records the call in edgeList
  // and the degrees. A target met for the first time goes into `order`
  // right behind its source, when the source is there.
  void AddEdge(uint32_t source, uint32_t target, const NeuralNetEdge& edge);
  NeuralNetEdge* FindEdge(uint32_t source, uint32_t target);
  const NeuralNetEdge* FindEdge(uint32_t source, uint32_t target) const;

  uint64_t EdgeCount() const { return edgeList.size(); }
  uint64_t InputCount() const { return inputNodes.size(); }
  uint64_t OutputCount() const { return outputNodes.size(); }

  // One value per output node. Inputs beyond the values given stay unset
  // (0.0), so a stored network with more inputs than its caller knows is
  // still evaluated safely.
  std::vector<double> Evaluate(const std::vector<double>& inputValues) const;

  // a's topology; edges b shares are averaged. Pass the fitter parent as a.
  static NeuralNet Crossover(const NeuralNet& a, const NeuralNet& b);

  // With even chance: perturb by RandomDouble(-0.15, 0.15), or negate.
  // A missing edge changes nothing.
  void MutateWeight(uint32_t source, uint32_t target);
  void MutateBias(uint32_t source, uint32_t target);

  void Write(std::ostream& out) const override;
  // Into an empty network. Counts beyond the bytes left or kMaxCount fail
  // the stream before anything is sized by them, and so does an order that
  // names a node twice or one at or above nextNodeId; the caller drops the
  // network when the stream has failed.
  void Read(std::istream& in) override;
};
