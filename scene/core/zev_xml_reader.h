#pragma once

// Reads XML documents that come from outside: never over the network,
// without loading or validating DTDs and without expanding entities. The
// reader owns its parser context and the document it read; the root and
// every node below it live until the next read, Free or destruction.
// Attribute reads never fail: a missing or unreadable value gives the
// caller's default. Numbers are read the same whatever the locale.

#include "scene/core/zev_string.h"

#include <libxml/tree.h>

#include <cstddef>

class ZevXmlReader {
public:
    ZevXmlReader();
    ~ZevXmlReader();
    ZevXmlReader(const ZevXmlReader&) = delete;
    ZevXmlReader& operator=(const ZevXmlReader&) = delete;

    // The root element, or null after printing "Error: Cannot read file
    // <name>" and a line end.
    xmlNode* ReadFile(const char* fileName);
    // The same over bytes in memory; name is used in the error line.
    xmlNode* ReadMemory(const char* data, size_t size, const char* name);
    void Free();

private:
    xmlNode* Finish(xmlDoc* document, const char* name);

    xmlParserCtxt* mContext = nullptr;
    xmlDoc* mDocument = nullptr;
};

// Byte-wise name test of an element node.
bool ZevXmlIsElement(const xmlNode* node, const char* name);
// Child elements in document order; null at the end.
xmlNode* ZevXmlFirstChildElement(const xmlNode* node);
xmlNode* ZevXmlNextElement(const xmlNode* node);

bool ZevXmlHasAttribute(const xmlNode* node, const char* name);
ZevString ZevXmlGetAttribute(const xmlNode* node, const char* name, const char* defaultText = "");
float ZevXmlGetAttributeFloat(const xmlNode* node, const char* name, float defaultValue);
int ZevXmlGetAttributeInt(const xmlNode* node, const char* name, int defaultValue);
// "true", "on", "yes", "enabled" and "false", "off", "no", "disabled" in
// any case; anything else gives the default.
bool ZevXmlGetAttributeBool(const xmlNode* node, const char* name, bool defaultValue);
