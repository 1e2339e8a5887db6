#pragma once

// The whole text content of one element, owned, with a read position that
// parsers move along.

#include <libxml/tree.h>

class ColladaElementText {
public:
    ColladaElementText() = default;
    // No text for a null element or an element without content.
    explicit ColladaElementText(const xmlNode* element);
    virtual ~ColladaElementText();
    ColladaElementText(const ColladaElementText&) = delete;
    ColladaElementText& operator=(const ColladaElementText&) = delete;

    // Null when there is no text.
    const char* GetText() const { return mText; }
    const char*& Cursor() { return mCursor; }

protected:
    void TakeTextOf(const xmlNode* element);

    char* mText = nullptr;
    const char* mCursor = nullptr;
};
