#pragma once

// The reader's XML tree. libxml2 parses the file; the tree of a plain
// document (elements, attributes, text and comments inside the root
// element, namespaces declared) is built in a few large blocks instead of
// one allocation per node and freed in one step. Any other document (a
// document type, an entity reference, CDATA, a processing instruction, a
// comment outside the root, an undeclared prefix, an "xml:" name) is read
// by libxml2's own tree builder. Both trees hold the same nodes, names,
// texts and lines; only where their memory comes from differs.

#include <libxml/tree.h>

// The document xmlReadFile(fileName, nullptr, options) reads, or null
// where it reads none.
xmlDoc* ColladaReadXmlFile(const char* fileName, int options);

// Frees a document ColladaReadXmlFile read (null is nothing).
void ColladaFreeXmlDocument(xmlDoc* document);

// Unlinks a text or CDATA node from such a document and frees its text.
void ColladaFreeTextNode(xmlNode* text);

// True when the document's tree was built in blocks (the tests ask).
bool ColladaXmlTreeInBlocks(const xmlDoc* document);
