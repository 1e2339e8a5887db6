// The temporary-file peripheral's block file: objects unload their content
// into it and load it back while the input also overwrites bytes of the file
// from outside (as another program might). Content that was not touched
// comes back exactly; touched blocks may be refused but never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_peripheral.h"
#include "scene/core/zev_stream.h"
#include "scene/core/zev_temp_file_peripheral.h"

namespace {

constexpr uint32_t kLargestContent = 1u << 16;

// Content is a 4-byte length and that many bytes.
class Content : public ZevOffloadable {
 public:
  std::string bytes;
  bool loaded = true;

  bool IsContentLoaded() const override { return loaded; }
  bool WriteContent(ZevStream* stream) override {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    return stream->Write(&length, sizeof length) == sizeof length &&
           stream->Write(bytes.data(), length) == length;
  }
  bool ReadContent(ZevStream* stream) override {
    uint32_t length = 0;
    if (stream->Read(&length, sizeof length) != sizeof length || length > kLargestContent) return false;
    std::string read(length, '\0');
    if (stream->Read(read.data(), length) != length) return false;
    bytes = std::move(read);
    loaded = true;
    return true;
  }
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool Empty() const { return size == 0; }
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string Bytes(size_t count) {
    if (count > size) count = size;
    std::string taken(reinterpret_cast<const char*>(data), count);
    data += count;
    size -= count;
    return taken;
  }

 private:
  const uint8_t* data;
  size_t size;
};

// Overwrites bytes of the block file behind the peripheral's back.
void Tamper(const char* path, long position, const std::string& bytes) {
  FILE* file = std::fopen(path, "r+b");
  if (!file) return;
  if (std::fseek(file, position, SEEK_SET) == 0) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  ZevTempFilePeripheral peripheral;
  fuzz::Check(peripheral.Reset(), "the block file cannot be opened");
  Content objects[3];
  std::string unloaded[3];  // what each object gave away last
  bool trusted = true;      // false once the file was changed from outside

  for (int step = 0; step < 64 && !input.Empty(); ++step) {
    const uint8_t op = input.Byte();
    Content& object = objects[op % 3];
    std::string& kept = unloaded[op % 3];
    switch ((op / 3) % 4) {
      case 0:
        if (object.loaded) object.bytes = input.Bytes(input.Byte());
        if (peripheral.UnloadContentOf(&object)) {
          kept = object.bytes;
          object.bytes.clear();
          object.loaded = false;
        }
        break;
      case 1:
        if (peripheral.LoadContentOf(&object)) {
          if (trusted) fuzz::Check(object.bytes == kept, "an untouched block loaded other content");
        } else if (trusted && !object.loaded && !kept.empty()) {
          fuzz::Check(false, "an untouched block could not be loaded");
        }
        break;
      case 2: {
        const long position = input.Byte();
        Tamper(peripheral.GetStream().GetPath(), position, input.Bytes(input.Byte() % 16));
        trusted = false;
        break;
      }
      default:
        fuzz::Check(peripheral.Reset(), "the block file cannot be reopened");
        for (Content& each : objects) each.loaded = true;  // nothing of theirs is kept any more
        trusted = true;
        break;
    }
  }
  return 0;
}
