// A construct's stored record (an asset's "Construct" file): any bytes read
// into some requisites and a successor, or fail the stream when they are not
// one whole JSON object (leaving nothing read); what is written reads back
// and writes again unchanged.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "assets/asset_components.h"
#include "fuzz/support/fuzz_input.h"

namespace {

std::string Written(const Construct& construct) {
  std::ostringstream out;
  construct.Write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Construct construct;
  construct.Read(in);
  fuzz::Check(construct.requisites.size() <= size, "more requisites than the bytes could name");
  if (in.fail()) fuzz::Check(construct.requisites.empty(), "a refused record left requisites");

  const std::string bytes = Written(construct);
  std::istringstream again(bytes);
  Construct back;
  back.Read(again);
  fuzz::Check(!again.fail(), "a written construct is refused");
  fuzz::Check(back.requisites.size() == construct.requisites.size(), "requisites were lost on the way back");
  fuzz::Check(Written(back) == bytes, "a construct does not write back as read");
  return 0;
}
