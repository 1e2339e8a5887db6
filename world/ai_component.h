#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "core/serialization.h"
#include "world/world_component.h"

class NeuralNet;

namespace world {

// How a network is put into and taken out of a stream. The network and its
// stored form belong to the AI code, which installs its format at start-up
// with SetNeuralNetFormat; the world only carries networks.
class NeuralNetFormat {
 public:
  virtual ~NeuralNetFormat() = default;
  // Reads one network; leaves the stream's flags set when the data run out.
  virtual std::shared_ptr<NeuralNet> Read(std::istream& in) const = 0;
  virtual void Write(const NeuralNet& net, std::ostream& out) const = 0;
};

// Installs (or, with an empty pointer, removes) the process-wide format.
void SetNeuralNetFormat(std::shared_ptr<const NeuralNetFormat> format);
std::shared_ptr<const NeuralNetFormat> GetNeuralNetFormat();

// An agent's controller. Stored form: the network's own form, then
// foodEaten (f64); the entity id is not stored. Copies share the network.
class AI : public ISerialization, public WorldComponent {
 public:
  double foodEaten = 0;
  std::shared_ptr<NeuralNet> net;

  AI() = default;
  explicit AI(std::shared_ptr<NeuralNet> net) : net(std::move(net)) {}

  // Without an installed format the record cannot be read: the stream is
  // failed so that the record is dropped.
  void Read(std::istream& in) override;
  // Throws std::logic_error without a format or without a network, rather
  // than write a record that could not be read back.
  void Write(std::ostream& out) const override;
};

}  // namespace world
