/*
 * Gives components do-nothing storage by default, plus shared helpers for kinds stored as JSON
 * text: ReadJsonText checks and parses the stream, then calls the kind's Import, and WriteJsonText
 * writes its Export.
 */
#include "assets/component.h"

#include <iterator>
#include <string>

#include "core/json_shape.h"

namespace Components {

void Component::Read(std::istream&) {}

void Component::Write(std::ostream&) const {}

void Component::Import(const JsonParser&) {}

JsonParser Component::Export() const { return JsonParser(JsonParser::kObject); }

bool Component::ReadWholeJson(std::istream& in, JsonParser& json) {
  const std::string text(std::istreambuf_iterator<char>(in), {});
  if (CheckJsonShape(text).kind == JsonShape::Kind::Broken) {
    in.setstate(std::ios::failbit);
    json = JsonParser();
    return false;
  }
  json = JsonParser(text);
  return true;
}

void Component::ReadJsonText(std::istream& in) {
  JsonParser json;
  // Broken text skips Import, so the component keeps its values.
  if (ReadWholeJson(in, json)) Import(json);
}

void Component::WriteJsonText(std::ostream& out) const { Export().Write(out); }

}  // namespace Components
