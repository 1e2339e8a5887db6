#pragma once

// Builds an XML document element by element and saves it. A failed step
// marks the writer invalid; later steps still run but the result is known bad.

#include "scene/core/zev_array.h"

#include <libxml/tree.h>

// Saves a document indented in UTF-8, replacing the file at once (written
// beside it, then renamed over) so a failed save leaves the old one intact;
// it keeps the old file's permissions, a new file gets those the umask
// allows. True when bytes were written. Formatting is asked of this save
// only, never set process-wide.
bool ZevSaveXmlDocument(xmlDoc* document, const char* path);

// True for UTF-8 text of characters XML 1.0 can hold.
bool ZevIsXmlText(const char* text);

class ZevXmlWriter {
public:
    ZevXmlWriter();
    ~ZevXmlWriter();
    ZevXmlWriter(const ZevXmlWriter&) = delete;
    ZevXmlWriter& operator=(const ZevXmlWriter&) = delete;

    // Adds an element under the open one (or as the root) and opens it.
    bool BeginElement(const char* name);
    // Sets an attribute of the open element. Texts must be UTF-8 of
    // characters XML can hold (tab, line breaks and markup are escaped on
    // output; other control characters are not allowed): anything else
    // fails and marks the writer invalid, so nothing unreadable is saved.
    bool AddAttribute(const char* name, const char* value);
    // Adds a child element holding the text (escaped on output), left closed.
    bool AddElement(const char* name, const char* text);
    bool EndElement();
    bool IsValid() const { return mValid; }

    // Writes the document indented in UTF-8. The file is replaced at once
    // (written beside it, then renamed over), so a failed save leaves the
    // old one intact; it keeps the old file's permissions, and a new file
    // gets those the umask allows. True when bytes were written.
    bool Save(const char* path);

private:
    bool Fail();

    xmlDoc* mDocument;
    ZevArray<xmlNode*> mOpen;
    bool mValid;
};
