/*
 * Guards one shared input with a mutex; Installed returns its own shared_ptr, so a later Install
 * cannot destroy an input still in use.
 */
#include "core/player_input.h"

#include <mutex>
#include <utility>

namespace {

std::mutex installedMutex;
std::shared_ptr<PlayerInput> installed;

}  // namespace

std::shared_ptr<PlayerInput> PlayerInput::Installed() {
  std::lock_guard lock(installedMutex);
  return installed;
}

void PlayerInput::Install(std::shared_ptr<PlayerInput> input) {
  std::lock_guard lock(installedMutex);
  installed = std::move(input);
}
