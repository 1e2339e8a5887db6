#pragma once

// A small document read whole from memory straight into the blocks of a
// tree (internal to the COLLADA reader), for the plainest form only:
// ASCII, UTF-8 declared or nothing, elements, attributes of plain values,
// texts without references and comments inside the root element, declared
// namespaces, fewer than 65,535 lines. Anything else is left to libxml2.

#include <libxml/tree.h>

#include <cstddef>

// Zero bytes the text must be followed by (beyond its size).
constexpr size_t kColladaScanPadding = 64;

// The tree libxml2 builds of the file fileName holding these bytes, read
// with options; null when the bytes hold any other form (libxml2 then
// reads the file). Freed with ColladaFreeXmlDocument.
xmlDoc* ColladaScanXmlText(const char* text, size_t size, const char* fileName, int options);
