#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/mutation_random.h"
#include "fuzz/support/xml_shape.h"

namespace fuzz {

// Changes of an XML text that keep it well formed where it was, so the
// reader gets past its parser to the content (byte mutation rarely does).

// A leaf's text removed: "<p></p>", or "<p/>" when written short.
std::string EmptyElement(std::string_view text, const XmlElementSpan& element, bool writeShort);
// The element and everything inside it written once more right after it.
std::string RepeatElement(std::string_view text, const XmlElementSpan& element);
std::string DropElement(std::string_view text, const XmlElementSpan& element);
// The attribute removed with the blanks before it.
std::string DropAttribute(std::string_view text, const XmlAttributeSpan& attribute);
std::string SetAttribute(std::string_view text, const XmlAttributeSpan& attribute, std::string_view value);

// One structural change picked at random: a leaf emptied, its list of
// numbers cut, shortened, lengthened or one of them set to an edge value;
// an attribute (count, offset, stride, set ...) set to an edge value or to
// another value of its name, an id reference pointed elsewhere; an element
// (an <input>, say) repeated or dropped. None when the text has no element.
std::optional<std::string> MutateXmlStructure(std::string_view text, MutationRandom& random);

// An element of `from` put into `into`: in place of, or after, an element
// of the same name, else after any element. None when either has none.
std::optional<std::string> CrossXmlElements(std::string_view into, std::string_view from, MutationRandom& random);

}  // namespace fuzz
