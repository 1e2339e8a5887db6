#pragma once

#include <cstdint>
#include <unordered_map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// Shared by a null device and all its objects: the call log, the live-object
// registry and the pending injected faults. Thread-safe, since resources may be
// created off the main thread.
class NullRecorder {
 public:
  struct Lookup {
    bool live = false;  // false: unknown or released, must not be touched
    std::string name;
  };

  std::string Register(const void* key, const char* kind);
  void Unregister(const void* key);
  // Checks an object handed to `call`; records misuse when it is unknown,
  // released, of another kind or from before a device loss.
  Lookup Use(const void* key, const char* kind, std::string_view call);

  void Log(std::string line);
  void Misuse(std::string line);
  std::vector<std::string> Calls() const;
  void ClearCalls();
  std::vector<std::string> Misuses() const;
  std::vector<std::string> LiveObjects() const;

  void SetPresentFailure(Result);
  void SetResizeFailure(Result);
  void SetCreationFailure();
  Result TakePresentFailure();
  Result TakeResizeFailure();
  bool TakeCreationFailure();
  // Every object registered so far becomes stale.
  void MarkDeviceLost();
  // Whether the device offers instanced drawing (on by default).
  void SetInstancing(bool supported);
  bool Instancing() const;

 private:
  struct Entry {
    std::string kind;
    std::string name;
    uint64_t id = 0;
    int generation = 0;
  };

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> misuses_;
  std::unordered_map<const void*, Entry> live_;
  uint64_t nextId_ = 1;
  int generation_ = 0;
  Result presentFailure_ = Result::Ok;
  Result resizeFailure_ = Result::Ok;
  bool creationFailure_ = false;
  bool instancing_ = true;
};

std::string FormatFloat(float);

}  // namespace platform::gfx
