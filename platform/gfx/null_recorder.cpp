/*
 * Tracks objects by address in live_ and turns wrong uses of them into lines of text in misuses_.
 * Objects enter through Register and leave through Unregister, and Use checks an address against
 * the table in between. Faults to inject are stored by the Set methods and consumed by the
 * matching Take methods. The public methods each lock mutex_, which is not recursive, so calling
 * one from inside another would deadlock.
 */
#include "platform/gfx/null_recorder.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace platform::gfx {

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale: 0.1f gives "0.1", not a long tail of digits.
std::string FormatFloat(float value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string NullRecorder::Register(const void* key, const char* kind) {
  std::lock_guard lock(mutex_);
  Entry entry;
  entry.kind = kind;
  entry.id = nextId_++;
  entry.name = entry.kind + "#" + std::to_string(entry.id);
  entry.generation = generation_;
  // Assignment rather than insertion, so an entry left at a reused address is replaced.
  live_[key] = entry;
  return entry.name;
}

void NullRecorder::Unregister(const void* key) {
  std::lock_guard lock(mutex_);
  live_.erase(key);
}

NullRecorder::Lookup NullRecorder::Use(const void* key, const char* kind, std::string_view call) {
  std::lock_guard lock(mutex_);
  auto found = live_.find(key);
  // The kind is checked as well as the address, because memory of a released object may since hold
  // one of another kind.
  if (found == live_.end() || found->second.kind != kind) {
    misuses_.push_back(std::string(call) + ": " + kind + " that is released or not from this device");
    return {};
  }
  // A stale object is reported but still returned as live, since it exists and may be touched. One
  // registered at generation 0 fails this test once MarkDeviceLost has raised the counter to 1.
  if (found->second.generation != generation_) {
    misuses_.push_back(std::string(call) + ": " + found->second.name + " was created before the device was lost");
  }
  return {true, found->second.name};
}

void NullRecorder::Log(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}

void NullRecorder::Misuse(std::string line) {
  std::lock_guard lock(mutex_);
  misuses_.push_back(std::move(line));
}

std::vector<std::string> NullRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void NullRecorder::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<std::string> NullRecorder::Misuses() const {
  std::lock_guard lock(mutex_);
  return misuses_;
}

std::vector<std::string> NullRecorder::LiveObjects() const {
  std::lock_guard lock(mutex_);
  std::vector<const Entry*> entries;
  for (const auto& [key, entry] : live_) entries.push_back(&entry);
  // The map has no useful order; ids grow with each registration, so sorting by them lists objects
  // in creation order.
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
  std::vector<std::string> names;
  for (const Entry* entry : entries) names.push_back(entry->name);
  return names;
}

void NullRecorder::SetPresentFailure(Result result) {
  std::lock_guard lock(mutex_);
  presentFailure_ = result;
}

void NullRecorder::SetResizeFailure(Result result) {
  std::lock_guard lock(mutex_);
  resizeFailure_ = result;
}

void NullRecorder::SetCreationFailure() {
  std::lock_guard lock(mutex_);
  creationFailure_ = true;
}

Result NullRecorder::TakePresentFailure() {
  std::lock_guard lock(mutex_);
  // Reading also resets the value, so one injected failure hits one call and the next gets Ok.
  return std::exchange(presentFailure_, Result::Ok);
}

Result NullRecorder::TakeResizeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(resizeFailure_, Result::Ok);
}

bool NullRecorder::TakeCreationFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(creationFailure_, false);
}

void NullRecorder::SetInstancing(bool supported) {
  std::lock_guard lock(mutex_);
  instancing_ = supported;
}

bool NullRecorder::Instancing() const {
  std::lock_guard lock(mutex_);
  return instancing_;
}

void NullRecorder::MarkDeviceLost() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

}  // namespace platform::gfx
