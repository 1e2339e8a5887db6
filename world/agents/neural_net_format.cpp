/*
 * Plugs NeuralNet's own serialization into the format slot through which AI records are read and
 * written.
 */
#include "world/agents/neural_net_format.h"

#include <memory>

#include "world/agents/neural_net.h"
#include "world/ai_component.h"

namespace world {

namespace {

class BinaryNeuralNetFormat : public NeuralNetFormat {
 public:
  std::shared_ptr<NeuralNet> Read(std::istream& in) const override {
    NeuralNet read;
    read.Read(in);
    return std::make_shared<NeuralNet>(read);
  }
  void Write(const NeuralNet& net, std::ostream& out) const override { net.Write(out); }
};

}  // namespace

void InstallNeuralNetFormat() {
  // A single static instance lets the comparison below recognise a format already installed, so
  // that repeated calls do not replace it.
  static const auto format = std::make_shared<const BinaryNeuralNetFormat>();
  if (GetNeuralNetFormat() != format) SetNeuralNetFormat(format);
}

}  // namespace world
