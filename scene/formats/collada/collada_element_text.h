#pragma once

// The whole text content of one element with a read position that parsers
// move along. An element holding one text node is read in place (big
// arrays are not copied); any other content is copied and owned.

#include <cstddef>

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
    // Bytes of the text, counted once.
    size_t GetLength() const;
    // Bytes of the text, counted no further than limit: enough to tell
    // whether a claimed count fits without walking a large array twice.
    size_t GetLengthUpTo(size_t limit) const;
    const char*& Cursor() { return mCursor; }

protected:
    void TakeTextOf(const xmlNode* element);

    const char* mText = nullptr;
    const char* mCursor = nullptr;

private:
    void Release();

    xmlChar* mOwned = nullptr;
    mutable size_t mLength = 0;
    mutable bool mLengthKnown = false;
};
