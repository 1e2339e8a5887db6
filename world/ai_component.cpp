/*
 * Stores and loads AI records through one process-wide network format, guarded by a mutex. A
 * format must be installed first: without one, reading fails the stream and writing throws. Both
 * directions handle the network first and foodEaten second.
 */
#include "world/ai_component.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "world/little_endian.h"

namespace world {

namespace {

std::mutex formatMutex;
std::shared_ptr<const NeuralNetFormat> installedFormat;

}  // namespace

void SetNeuralNetFormat(std::shared_ptr<const NeuralNetFormat> format) {
  std::lock_guard lock(formatMutex);
  installedFormat = std::move(format);
}

std::shared_ptr<const NeuralNetFormat> GetNeuralNetFormat() {
  std::lock_guard lock(formatMutex);
  return installedFormat;
}

void AI::Read(std::istream& in) {
  // Holding a shared reference keeps the format alive for this read even if another is installed
  // meanwhile.
  auto format = GetNeuralNetFormat();
  if (!format) {
    in.setstate(std::ios::failbit);
    return;
  }
  net = format->Read(in);
  ReadLittleEndian(in, foodEaten);
}

void AI::Write(std::ostream& out) const {
  auto format = GetNeuralNetFormat();
  if (!format) throw std::logic_error("world::AI: no network format installed; the record cannot be stored");
  if (!net) throw std::logic_error("world::AI: the record of entity " + std::to_string(id) + " has no network");
  format->Write(*net, out);
  WriteLittleEndian(out, foodEaten);
}

}  // namespace world
