#pragma once

// Pre-order, depth-first visit of a libxml2 node and everything below it.

#include <libxml/tree.h>

// Answers whether the children of the node are visited.
using ZevXmlVisitor = bool (*)(xmlNode* node, void* userData);

// Visits the node, then (when the visitor agrees) each child the same way.
// Entity references are visited but never entered: their children belong
// to the entity declaration, not to the document.
void ZevXmlWalk(xmlNode* node, ZevXmlVisitor visit, void* userData);
