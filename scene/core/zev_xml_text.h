#pragma once

#include <libxml/xmlstring.h>

// libxml2 keeps text as unsigned bytes; ours is plain char.
inline const xmlChar* ZevXmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const char* ZevPlainText(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
