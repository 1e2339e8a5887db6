#pragma once

// Reading small XML documents that come from outside (translation tables,
// shader descriptions, presets) and typed attribute access. Whatever
// options a caller passes, the parser never reaches the network, loads or
// validates no DTD, expands no entity and prints nothing of its own. The
// document element a read returns belongs to a document the caller frees
// with FreeDocumentOf (or holds in an XmlDocumentHolder). Attribute reads
// never fail: a missing or unreadable value gives the caller's default, and
// numbers read the same whatever the locale.

#include "scene/core/zev_string.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

class XmlDocumentHelper {
public:
    // Answers whether the children of the node are visited.
    using WalkCallback = bool (*)(xmlNode* node, void* userData);

    // The document element, or null after printing "Error: Cannot read file
    // <path>" and a line end on standard output.
    static xmlNode* ReadFile(const char* path, int options = 0, xmlParserCtxt* context = nullptr);
    // The same over a zero-terminated text; null on failure, no message.
    static xmlNode* ReadString(const char* text, int options = 0, xmlParserCtxt* context = nullptr);
    // The same over bytes that need not end in zero.
    static xmlNode* ReadMemory(const char* data, size_t size, int options = 0, xmlParserCtxt* context = nullptr);
    static void FreeDocumentOf(xmlNode* node);
    static void FreeDocument(xmlDoc* document);

    // The node, then, when the callback agrees, every child node the same
    // way in document order. Entity references are never entered.
    static void Walk(xmlNode* node, WalkCallback callback, void* userData);
    // Child elements by name (byte-wise); null when none.
    static xmlNode* FindChild(const xmlNode* node, const char* name);
    static xmlNode* FindSelfOrChild(xmlNode* node, const char* name);
    static bool IsNamed(const xmlNode* node, const char* name);
    // Child elements in document order; null at the end.
    static xmlNode* FirstChildElement(const xmlNode* node);
    static xmlNode* NextElement(const xmlNode* node);

    static bool HasAttribute(const xmlNode* element, const char* name);
    // The default (or "" for null) when absent.
    static ZevString GetStringAttribute(const xmlNode* element, const char* name, const char* defaultText = nullptr);
    // Read as "%d" and "%f" read: leading blanks, then the longest number;
    // the default when absent or without a number.
    static int GetIntAttribute(const xmlNode* element, const char* name, int defaultValue);
    static float GetFloatAttribute(const xmlNode* element, const char* name, float defaultValue);
    static double GetDoubleAttribute(const xmlNode* element, const char* name, double defaultValue);
    // "true", "on", "yes", "enabled" and "false", "off", "no", "disabled"
    // in any case; anything else gives the default.
    static bool GetBoolAttribute(const xmlNode* element, const char* name, bool defaultValue);
    // Adds or replaces; false when libxml2 refuses.
    static bool SetAttribute(xmlNode* element, const char* name, const char* value);

    // "Error: ", the message, a line end, on standard output.
    static void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// Frees the document of the element it holds when it goes.
class XmlDocumentHolder {
public:
    explicit XmlDocumentHolder(xmlNode* root = nullptr) : mRoot(root) {}
    ~XmlDocumentHolder() { XmlDocumentHelper::FreeDocumentOf(mRoot); }
    XmlDocumentHolder(const XmlDocumentHolder&) = delete;
    XmlDocumentHolder& operator=(const XmlDocumentHolder&) = delete;
    xmlNode* Get() const { return mRoot; }

private:
    xmlNode* mRoot;
};
