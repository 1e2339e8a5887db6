#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/json_parser.h"
#include "core/serialization.h"

class Entity;

namespace Components {

// Base of the asset components that entity managers hold. Binary storage
// (Read/Write) and the JSON form (Import/Export) default to nothing; each
// kind overrides what it keeps.
class Component : public ISerialization, public JSON {
 public:
  ~Component() override = default;

  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;
  void Import(const JsonParser& json) override;
  JsonParser Export() const override;

  // The kind's name: also the name of its type bit and of its storage folder.
  virtual std::string GetName() const = 0;

  int ownerId = 0;                  // stamped by Entity::AddComponent
  Entity* ownerEntity = nullptr;    // set when a manager reads the component

 protected:
  Component() = default;
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

  // The stored record of JSON-text kinds: the whole stream is one JSON object
  // (or nothing, read as an empty one). A text that is not one whole object
  // (cut short, say) would read as part of the component: `json` is then
  // left empty, the stream fails and the result is false.
  static bool ReadWholeJson(std::istream& in, JsonParser& json);
  void ReadJsonText(std::istream& in);
  void WriteJsonText(std::ostream& out) const;
};

}  // namespace Components
