// The enciphering layer reading a protected file's blocks under a fixed key.
// The first part of the input is the file (its first byte picks where the
// enciphered part starts), the second drives seeks and reads. Every byte
// read must be the deciphered byte at that position, only whole blocks are
// read, nothing before the enciphered part, and the position always follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_twofish.h"

namespace {

const uint8_t kFuzzKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                              0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

class Script {
 public:
  explicit Script(const std::string& bytes) : bytes(bytes) {}
  bool Done() const { return at >= bytes.size(); }
  uint8_t Byte() { return Done() ? 0 : static_cast<uint8_t>(bytes[at++]); }
  int64_t Signed16() {
    const int lo = Byte();
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (Byte() << 8)));
  }

 private:
  const std::string& bytes;
  size_t at = 0;
};

// The file's whole blocks from start on, deciphered independently of the layer.
std::string ReferencePlain(const std::string& file, int64_t start) {
  if (static_cast<int64_t>(file.size()) <= start) return std::string();
  const size_t whole = (file.size() - static_cast<size_t>(start)) / 16 * 16;
  std::string plain(whole, '\0');
  TwofishKey key;
  TwofishMakeKey(&key, eTwofishDecrypt, 128, kFuzzKey);
  TwofishCipher cipher;
  TwofishCipherInit(&cipher, eTwofishModeCodebook, nullptr);
  if (whole > 0)
    TwofishBlockDecrypt(&cipher, &key, reinterpret_cast<const uint8_t*>(file.data()) + start,
                        static_cast<int>(whole * 8), reinterpret_cast<uint8_t*>(plain.data()));
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  std::string file = parts[0];
  const int64_t start = file.empty() ? 0 : static_cast<uint8_t>(file[0]) % 64;
  const std::string plain = ReferencePlain(file, start);
  const int64_t plainEnd = start + static_cast<int64_t>(plain.size());

  auto* inner = new ZevFieldStream;
  // A memory file needs a block even for no bytes.
  char none = 0;
  fuzz::Check(inner->OpenMemory(file.empty() ? &none : file.data(), static_cast<int64_t>(file.size())),
              "a memory block did not open");
  inner->Seek(start, 0);
  ZevEncryptedFileStream layer(kFuzzKey, start, inner, ZevFieldStream::eRead, true);
  fuzz::Check(layer.GetLastBlock() == static_cast<int64_t>(plain.size() / 16) - 1, "blocks miscounted");

  int64_t position = layer.Tell();
  Script script(parts[1]);
  std::vector<char> buffer(256);
  while (!script.Done()) {
    switch (script.Byte() % 5) {
      case 0:
        layer.Seek(script.Signed16() + start, 0);
        break;
      case 1:
        layer.Seek(static_cast<int8_t>(script.Byte()), 1);
        break;
      case 2:
        layer.Seek(static_cast<int8_t>(script.Byte()), 2);
        break;
      case 3: {
        const uint64_t wanted = script.Byte();
        const uint64_t got = layer.Read(buffer.data(), wanted);
        fuzz::Check(got <= wanted, "more bytes read than asked");
        if (got > 0) {
          fuzz::Check(position >= start && position + static_cast<int64_t>(got) <= plainEnd,
                      "bytes read outside the whole blocks");
          fuzz::Check(std::memcmp(buffer.data(), plain.data() + (position - start), got) == 0,
                      "bytes read differ from the deciphered file");
        }
        break;
      }
      default: {
        const int capacity = script.Byte() % 64;
        char* line = layer.ReadString(buffer.data(), capacity, false);
        if (line) fuzz::Check(std::strlen(line) < static_cast<size_t>(capacity), "a line longer than its room");
        break;
      }
    }
    const int64_t told = layer.Tell();
    fuzz::Check(told >= 0, "a negative position");
    position = told;
  }
  return 0;
}
