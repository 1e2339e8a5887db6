#pragma once

namespace world {

// Makes world::AI records carry NeuralNet's binary form. Idempotent; the AI
// system installs it when it is built, before any agent record is read.
void InstallNeuralNetFormat();

}  // namespace world
