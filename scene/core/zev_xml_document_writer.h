#pragma once

// Builds an XML document element by element, with a stack of open
// elements, and saves it in UTF-8. The first element made becomes the
// document element; later ones go under the open element, or under the
// document element when none is open. A failed step makes the writer
// invalid for good: every later step returns false and Save writes nothing.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

#include <libxml/tree.h>

class ZevXmlLateTexts;

// Saves a document indented in UTF-8, replacing the file at once (written
// beside it, then renamed over) so a failed save leaves the old one intact;
// it keeps the old file's permissions, a new file gets those the umask
// allows. True when bytes were written. Formatting is asked of this save
// only, never set process-wide. Given late texts, each reference to one
// (zev_xml_late_text.h) is written as its text. The library's own messages
// are kept from the standard error: a failed save is the false result.
bool ZevSaveXmlDocument(xmlDoc* document, const char* path, ZevXmlLateTexts* lateTexts = nullptr);

// True for UTF-8 text of characters XML 1.0 can hold.
bool ZevIsXmlText(const char* text);

// What ZevXmlHoldableText changed of a text.
struct ZevXmlTextChanges {
    // Characters XML 1.0 has no place for, not even as a reference (the
    // control characters but tab, line feed and carriage return, U+FFFE,
    // U+FFFF), and the first of them.
    int unheld = 0;
    char32_t firstUnheld = 0;
    // Bytes of the sequences that are no UTF-8 (each sequence one U+FFFD),
    // and the first of them.
    int notUtf8 = 0;
    unsigned char firstNotUtf8 = 0;
    bool Any() const { return unheld > 0 || notUtf8 > 0; }
};

// The text with each character XML 1.0 cannot hold and each sequence that
// is no UTF-8 made U+FFFD; anything else is kept byte for byte. What was
// changed goes to `changes` when asked.
ZevString ZevXmlHoldableText(const char* text, ZevXmlTextChanges* changes = nullptr);
// True for an XML name (no space, no markup); libxml2 itself takes any
// bytes and would write a file nothing reads back.
bool ZevIsXmlName(const char* name);

class XmlDocumentWriter {
public:
    XmlDocumentWriter();
    ~XmlDocumentWriter();
    XmlDocumentWriter(const XmlDocumentWriter&) = delete;
    XmlDocumentWriter& operator=(const XmlDocumentWriter&) = delete;

    bool IsValid() const { return mValid; }
    // Makes an element and opens it.
    bool BeginElement(const char* name);
    // Closes the open element; with none open the writer becomes invalid.
    bool EndElement();
    // Makes an element holding the text (escaped on output), left closed.
    bool AddElement(const char* name, const char* text);
    // Texts must be UTF-8 of characters XML can hold; anything else makes
    // the writer invalid, so nothing unreadable is saved. Both need an
    // open element.
    bool AddText(const char* text);
    bool AddAttribute(const char* name, const char* value);
    // Makes an element of this document the document element while there
    // is none.
    bool SetRoot(xmlNode* element);
    xmlDoc* GetDocument() const { return mDocument; }

    // False when invalid or without a document element.
    bool Save(const char* path);

private:
    bool Fail();
    xmlNode* CreateElement(const char* name, const char* text);

    xmlDoc* mDocument;
    xmlNode* mRoot = nullptr;
    ZevArray<xmlNode*> mOpen;
    bool mValid;
};
