#pragma once

namespace world {

// Makes world::AI records carry NeuralNet's binary form. Idempotent; a world
// installs it before it opens its stores (which reads every record), the AI
// system when it is built.
void InstallNeuralNetFormat();

}  // namespace world
