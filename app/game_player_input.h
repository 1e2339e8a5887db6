#pragma once

#include <memory>

class Game;

// Installs the game's input (its bindings and the process-wide keyboard and
// mouse state) for the player's world system; the slot names the game,
// which empties it when it goes.
void InstallGamePlayerInput(std::weak_ptr<Game*> game);
