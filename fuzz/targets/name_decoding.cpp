// Object names read from files go through every name decoder and the ZEV 5
// renaming strategy: each ends, never reads past the name, never writes a
// NUL into it and never makes it longer; encoded names decode back. The
// input up to its first NUL is one name; its lines are the names of four
// nodes for the strategy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

namespace {

constexpr size_t kNodeCount = 4;

struct NodeScene {
  ZevScene* scene = nullptr;
  std::vector<ZevNode*> nodes;
};

// A scene of its own for each input, made after the input's InputObjects
// so it goes with it: the strategy renames the nodes and their attributes,
// names a kept scene would carry into the next input.
NodeScene MakeScene() {
  NodeScene built;
  built.scene = ZevScene::Create(fuzz::SceneManager(), "fuzz");
  for (size_t i = 0; i < kNodeCount; ++i) {
    ZevNode* node = ZevNode::Create(built.scene, "node");
    built.scene->GetRootNode()->AddChild(node);
    built.nodes.push_back(node);
  }
  return built;
}

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The marker's first occurrence in the text followed by it is the one
// appended: the name itself does not end where a marker would begin.
bool OnlyAppendedMarker(const std::string& text, const char* marker) {
  return (text + marker).find(marker) == text.size();
}

// The stored text must be exactly what the string reports: a NUL written
// into it would cut the reported length short of the block's text.
std::string Checked(const ZevString& name, const std::string& before, const char* decoder) {
  const char* buffer = name.Buffer();
  const std::string after(buffer, std::strlen(buffer));
  fuzz::Check(after.size() == name.GetLength(), std::string(decoder) + ": the length does not match the text");
  fuzz::Check(after.size() <= before.size(), std::string(decoder) + ": decoding made the name longer");
  return after;
}

std::string Decoded(bool (*decoder)(ZevString&), const std::string& text, const char* name) {
  ZevString value(text.c_str());
  const bool changed = decoder(value);
  const std::string after = Checked(value, text, name);
  fuzz::Check(changed || after == text, std::string(name) + ": an unchanged answer changed the name");
  return after;
}

void CheckSpecialCharacters(const std::string& text) {
  const std::string after = Decoded(ZevRenamingStrategy::DecodeSpecialChars, text, "DecodeSpecialChars");
  // The byte form takes nine characters for one byte, never a zero byte.
  if (Holds(text, "ZEVASC"))
    fuzz::Check((text.size() - after.size()) % 8 == 0, "a byte code was not replaced by exactly one byte");

  // Names without codes of their own come back from their encoding.
  if (Holds(text, "ZEVASC") || Holds(text, "ZEVCHR")) return;
  for (const bool firstCharacterTest : {true, false}) {
    ZevString encoded(text.c_str());
    ZevRenamingStrategy::EncodeSpecialChars(encoded, firstCharacterTest, "-_.");
    for (const char* c = encoded.Buffer(); *c; ++c) {
      const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                         std::strchr("-_.", *c) != nullptr;
      fuzz::Check(plain, "an encoded name holds a character outside the permitted set");
    }
    ZevRenamingStrategy::DecodeSpecialChars(encoded);
    fuzz::Check(text == encoded.Buffer(), "an encoded name does not decode back: " + text);
  }
}

void CheckDuplicates(const std::string& text) {
  Decoded(ZevRenamingStrategy::DecodeDuplicate, text, "DecodeDuplicate");
  if (!OnlyAppendedMarker(text, "_ncl1_")) return;
  ZevString counted(text.c_str());
  ZevRenamingStrategy::EncodeDuplicate(counted, static_cast<int>(text.size()));
  ZevRenamingStrategy::DecodeDuplicate(counted);
  fuzz::Check(text == counted.Buffer(), "a counted name does not decode back: " + text);
}

// Upper-case letters go out with a lower mask for the first 32 positions.
void CheckCaseMasks(const std::string& text) {
  Decoded(ZevRenamingStrategy::DecodeCaseInsensitive, text, "DecodeCaseInsensitive");
  if (Holds(text, "_ncl2_")) return;
  std::string shouted = text;
  uint32_t lower = 0;
  for (size_t i = 0; i < shouted.size() && i < 32; ++i) {
    if (shouted[i] >= 'a' && shouted[i] <= 'z') {
      shouted[i] = static_cast<char>(shouted[i] - 'a' + 'A');
      lower |= 1u << i;
    }
  }
  if (!OnlyAppendedMarker(shouted, "_ncl2_")) return;
  ZevString masked((shouted + "_ncl2_ul" + std::to_string(lower)).c_str());
  ZevRenamingStrategy::DecodeCaseInsensitive(masked);
  fuzz::Check(text == masked.Buffer(), "a case-masked name does not decode back: " + text);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(kNodeCount);
  size_t start = 0;
  for (size_t i = 0; i < kNodeCount; ++i) {
    const size_t end = i + 1 < kNodeCount ? text.find('\n', start) : std::string::npos;
    lines[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Names that neither hold the strategy's suffixes nor can run into them,
// and have no parenthesised end, come back after encoding and decoding.
void CheckStrategy(const std::string& text) {
  const NodeScene scene = MakeScene();
  const std::vector<std::string> names = Lines(text);
  bool plain = true;
  for (size_t i = 0; i < kNodeCount; ++i) {
    scene.nodes[i]->SetName(names[i].c_str());
    plain = plain && OnlyAppendedMarker(names[i], "_ncl1_") && !Holds(names[i] + "_ncl1_", "_ncl2_") &&
            !Holds(names[i], ")");
  }
  {
    ZevRenamingStrategyZev5 encoder;
    encoder.EncodeScene(scene.scene);
  }
  ZevRenamingStrategyZev5 decoder;
  decoder.DecodeScene(scene.scene);
  if (!plain) return;
  for (size_t i = 0; i < kNodeCount; ++i)
    fuzz::Check(names[i] == scene.nodes[i]->GetName(), "a node's name does not come back: " + names[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputObjects inputObjects;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // Names are C strings: the text ends at its first NUL.
  const std::string text = raw.substr(0, raw.find('\0'));
  CheckSpecialCharacters(text);
  CheckDuplicates(text);
  CheckCaseMasks(text);
  Checked(ZevRenamingStrategy::NoPrefixName(text.c_str()), text, "NoPrefixName");
  CheckStrategy(text);
  return 0;
}
