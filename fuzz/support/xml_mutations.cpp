#include "fuzz/support/xml_mutations.h"

#include <vector>

namespace fuzz {
namespace {

std::string_view SpanText(std::string_view text, TextSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

bool IsBlankText(std::string_view text) { return WordSpans(text, {0, text.size()}).empty(); }

template <class Keep>
std::vector<const XmlElementSpan*> ElementsWhere(const XmlShape& shape, Keep keep) {
  std::vector<const XmlElementSpan*> found;
  for (const XmlElementSpan& element : shape.elements) {
    if (keep(element)) found.push_back(&element);
  }
  return found;
}

std::vector<std::string> ValuesOfAttributesNamed(std::string_view text, const XmlShape& shape,
                                                 std::string_view name) {
  std::vector<std::string> values;
  for (const XmlAttributeSpan& attribute : shape.attributes) {
    if (attribute.name == name) values.emplace_back(SpanText(text, attribute.value));
  }
  return values;
}

// A new value for the attribute: references ("#id") point at another id or
// at none, ids clash or change, anything else gets an edge value or the
// value another attribute of its name has.
std::string NewAttributeValue(std::string_view text, const XmlShape& shape, const XmlAttributeSpan& attribute,
                              MutationRandom& random) {
  const std::string current(SpanText(text, attribute.value));
  const std::vector<std::string> ids = ValuesOfAttributesNamed(text, shape, "id");
  if (!current.empty() && current[0] == '#') {
    if (!ids.empty() && random.OneIn(2)) return "#" + random.Pick(ids);
    return random.OneIn(2) ? current + "x" : "#";
  }
  if (attribute.name == "id" || attribute.name == "sid") {
    if (!ids.empty() && random.OneIn(2)) return random.Pick(ids);
    return current + "x";
  }
  const std::vector<std::string> others = ValuesOfAttributesNamed(text, shape, attribute.name);
  if (random.OneIn(3)) return random.Pick(others);
  return EdgeValue(current, random);
}

// Elements an element-wide change picks from: half the time only those
// without children (an <input>, a <p>), whose repeats stay small.
const XmlElementSpan* PickElement(const XmlShape& shape, MutationRandom& random) {
  std::vector<const XmlElementSpan*> candidates;
  if (random.OneIn(2)) candidates = ElementsWhere(shape, [](const XmlElementSpan& e) { return !e.hasChildElements; });
  if (candidates.empty()) candidates = ElementsWhere(shape, [](const XmlElementSpan&) { return true; });
  return candidates.empty() ? nullptr : random.Pick(candidates);
}

}  // namespace

std::string EmptyElement(std::string_view text, const XmlElementSpan& element, bool writeShort) {
  if (!writeShort) return ReplaceSpan(text, element.Content(), "");
  // The start tag without its '>', closed at once.
  const std::string shortTag = std::string(text.substr(element.begin, element.openEnd - 1 - element.begin)) + "/>";
  return ReplaceSpan(text, element.Whole(), shortTag);
}

std::string RepeatElement(std::string_view text, const XmlElementSpan& element) {
  return ReplaceSpan(text, {element.end, element.end}, SpanText(text, element.Whole()));
}

std::string DropElement(std::string_view text, const XmlElementSpan& element) {
  return ReplaceSpan(text, element.Whole(), "");
}

std::string DropAttribute(std::string_view text, const XmlAttributeSpan& attribute) {
  size_t begin = attribute.whole.begin;
  while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t' || text[begin - 1] == '\n')) --begin;
  return ReplaceSpan(text, {begin, attribute.whole.end}, "");
}

std::string SetAttribute(std::string_view text, const XmlAttributeSpan& attribute, std::string_view value) {
  return ReplaceSpan(text, attribute.value, value);
}

std::optional<std::string> MutateXmlStructure(std::string_view text, MutationRandom& random) {
  const XmlShape shape = ReadXmlShape(text);
  if (shape.elements.empty()) return std::nullopt;
  const auto filledLeaves = ElementsWhere(shape, [&](const XmlElementSpan& element) {
    return element.IsLeaf() && !element.selfClosing && !IsBlankText(SpanText(text, element.Content()));
  });
  switch (random.Below(8)) {
    case 0:
      if (filledLeaves.empty()) return std::nullopt;
      return EmptyElement(text, *random.Pick(filledLeaves), random.OneIn(2));
    case 1:
    case 2: {
      const auto leaves = ElementsWhere(shape, [](const XmlElementSpan& e) { return e.IsLeaf() && !e.selfClosing; });
      if (leaves.empty()) return std::nullopt;
      return MutateWordList(text, random.Pick(leaves)->Content(), 0, random);
    }
    case 3:
    case 4:
    case 5: {
      if (shape.attributes.empty()) return std::nullopt;
      const XmlAttributeSpan& attribute = random.Pick(shape.attributes);
      return SetAttribute(text, attribute, NewAttributeValue(text, shape, attribute, random));
    }
    case 6: {
      const XmlElementSpan* element = PickElement(shape, random);
      return RepeatElement(text, *element);
    }
    default: {
      if (random.OneIn(3) && !shape.attributes.empty())
        return DropAttribute(text, random.Pick(shape.attributes));
      return DropElement(text, *PickElement(shape, random));
    }
  }
}

std::optional<std::string> CrossXmlElements(std::string_view into, std::string_view from, MutationRandom& random) {
  const XmlShape intoShape = ReadXmlShape(into);
  const XmlShape fromShape = ReadXmlShape(from);
  if (intoShape.elements.empty() || fromShape.elements.empty()) return std::nullopt;
  // Not the root: a second root makes the document unreadable.
  const auto inner = ElementsWhere(fromShape, [](const XmlElementSpan& e) { return e.parent >= 0; });
  if (inner.empty()) return std::nullopt;
  const XmlElementSpan& moved = *random.Pick(inner);
  const std::string_view movedText = SpanText(from, moved.Whole());
  const auto namesakes = ElementsWhere(intoShape, [&](const XmlElementSpan& e) { return e.name == moved.name; });
  if (!namesakes.empty()) {
    const XmlElementSpan& place = *random.Pick(namesakes);
    if (random.OneIn(2)) return ReplaceSpan(into, place.Whole(), movedText);
    return ReplaceSpan(into, {place.end, place.end}, movedText);
  }
  const auto places = ElementsWhere(intoShape, [](const XmlElementSpan& e) { return e.parent >= 0; });
  if (places.empty()) return std::nullopt;
  const size_t at = random.Pick(places)->end;
  return ReplaceSpan(into, {at, at}, movedText);
}

}  // namespace fuzz
