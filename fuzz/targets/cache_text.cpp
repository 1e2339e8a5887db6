// Text of the geometry-cache library from outside: any bytes go through the
// UTF-8 and locale conversions both ways (into buffers of exactly the size
// asked for, so the sanitizer sees any overrun) and through the path
// object's normalising, splitting and joining. Paths are only text here:
// nothing reaches the file system. The input's two parts (cut at the
// separator) are the two sides of a join.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "scene/formats/cache/cache_path.h"
#include "scene/formats/cache/cache_text_conversion.h"
#include "scene/formats/cache/cache_wide_string.h"

namespace {

std::u16string WideFromUtf8(const std::string& bytes, bool keepBom) {
  const int size = static_cast<int>(bytes.size());
  const int count = CacheUtf8ToWide(bytes.data(), size, nullptr, 0, keepBom);
  fuzz::Check(count >= 0 && static_cast<size_t>(count) <= bytes.size(), "more UTF-16 units than input bytes");
  std::vector<char16_t> out(static_cast<size_t>(count));
  if (count == 0) return std::u16string();
  fuzz::Check(CacheUtf8ToWide(bytes.data(), size, out.data(), count - 1, keepBom) == 0,
              "a UTF-8 conversion accepted a buffer below its count");
  fuzz::Check(CacheUtf8ToWide(bytes.data(), size, out.data(), count, keepBom) == count,
              "a UTF-8 conversion gave another count than it asked for");
  return std::u16string(out.data(), out.size());
}

std::string Utf8FromWide(const std::u16string& wide) {
  const int length = static_cast<int>(wide.size());
  const int count = CacheWideToUtf8(wide.data(), length, nullptr, 0);
  std::vector<char> out(static_cast<size_t>(count));
  if (count == 0) return std::string();
  fuzz::Check(CacheWideToUtf8(wide.data(), length, out.data(), count) == count,
              "a wide-to-UTF-8 conversion gave another count than it asked for");
  return std::string(out.data(), out.size());
}

void Utf8RoundTrip(const std::string& bytes) {
  const std::u16string wide = WideFromUtf8(bytes, bytes.size() % 2 == 0);
  // Decoded text is well-formed UTF-16, so it survives a round trip.
  fuzz::Check(WideFromUtf8(Utf8FromWide(wide), true) == wide, "decoded text changed through UTF-8");

  // The raw bytes as UTF-16 units, unpaired surrogates and all.
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  const std::string encoded = Utf8FromWide(units);
  fuzz::Check(Utf8FromWide(WideFromUtf8(encoded, true)) == encoded, "encoded text changed through UTF-16");
}

void LocaleRoundTrip(const std::string& bytes) {
  const std::string text(bytes.c_str());
  const int length = static_cast<int>(text.size());
  const int count = CacheLocaleToWide(text.c_str(), length, nullptr, 0);
  std::vector<char16_t> wide(static_cast<size_t>(count) + 1);
  const int stored = CacheLocaleToWide(text.c_str(), length, wide.data(), count + 1);
  fuzz::Check(stored >= 0 && stored <= count, "a locale conversion stored more than it counted");
  fuzz::Check(count == 0 || wide[static_cast<size_t>(stored)] == 0, "a locale conversion left no terminator");

  bool lossless = true;
  const int bytesNeeded = CacheWideToLocale(wide.data(), -1, nullptr, 0, &lossless);
  std::vector<char> narrow(static_cast<size_t>(bytesNeeded) + 1);
  const int written = CacheWideToLocale(wide.data(), -1, narrow.data(), bytesNeeded + 1, &lossless);
  fuzz::Check(written >= 0 && written <= bytesNeeded, "a wide-to-locale conversion wrote more than it counted");

  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  const int unitBytes = CacheWideToLocale(units.c_str(), -1, nullptr, 0, &lossless);
  std::vector<char> unitNarrow(static_cast<size_t>(unitBytes) + 1);
  CacheWideToLocale(units.c_str(), -1, unitNarrow.data(), unitBytes + 1, &lossless);
}

void PathOperations(const std::string& first, const std::string& second) {
  for (char16_t separator : {u'\\', u'/'}) {
    const CacheWideString text(first.c_str(), CacheWideString::kUtf8);
    const CachePath path(text, separator);
    const char16_t other = separator == u'\\' ? u'/' : u'\\';
    fuzz::Check(path.GetPath().Find(other) == CacheWideString::npos, "a normalised path kept the other separator");
    fuzz::Check(path.GetPath().Length() <= text.Length() + 1, "normalising made a path longer");
    const CacheWideStringList parts = path.GetComponents();
    fuzz::Check(parts.Count() == 5, "a path did not split into five components");
    fuzz::Check(path.GetFileName().Length() <= path.GetPath().Length(), "a file name longer than its path");
    (void)path.IsAbsolute();
    const CacheWideString joined =
        CachePath::JoinText(path.GetPath(), CacheWideString(second.c_str(), CacheWideString::kUtf8), separator);
    (void)CachePath(joined, separator).GetExtension();
  }
  (void)CachePath::Join(CacheWideString(first.c_str(), CacheWideString::kLocale),
                        CacheWideString(second.c_str(), CacheWideString::kLocale));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Long inputs add nothing but time: every step is linear or quadratic in them.
  if (size > 4096) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Utf8RoundTrip(bytes);
  LocaleRoundTrip(bytes);
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 2);
  PathOperations(parts[0], parts[1]);
  return 0;
}
