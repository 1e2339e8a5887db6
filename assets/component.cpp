#include "assets/component.h"

namespace Components {

void Component::Read(std::istream&) {}

void Component::Write(std::ostream&) const {}

void Component::Import(const JsonParser&) {}

JsonParser Component::Export() const { return JsonParser(JsonParser::kObject); }

void Component::ReadJsonText(std::istream& in) { Import(JsonParser(in)); }

void Component::WriteJsonText(std::ostream& out) const { Export().Write(out); }

}  // namespace Components
