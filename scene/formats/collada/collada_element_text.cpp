/*
 * Gives parsers one element's text, pointing into the libxml2 tree when a single text node holds
 * it all and into an owned copy otherwise. Text in place is borrowed, so the tree must outlive
 * this object unchanged.
 */
#include "scene/formats/collada/collada_element_text.h"

#include <cstring>

namespace {

// The one text (or CDATA) node that is the element's whole content; null
// when the content is anything else.
const xmlNode* ColladaSingleTextChild(const xmlNode* element)
{
    const xmlNode* child = element->children;
    if (!child || child->next || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
        return nullptr;
    return child;
}

} // namespace

ColladaElementText::ColladaElementText(const xmlNode* element) { TakeTextOf(element); }

ColladaElementText::~ColladaElementText() { Release(); }

void ColladaElementText::Release()
{
    // xmlFree takes null, so text read in place needs no case of its own.
    xmlFree(mOwned);
    mOwned = nullptr;
    mText = nullptr;
    mCursor = nullptr;
    mLengthKnown = false;
}

void ColladaElementText::TakeTextOf(const xmlNode* element)
{
    Release();
    if (!element)
        return;
    if (const xmlNode* text = ColladaSingleTextChild(element)) {
        mText = reinterpret_cast<const char*>(text->content);
    } else if (element->children) {
        mOwned = xmlNodeGetContent(element);
        mText = reinterpret_cast<const char*>(mOwned);
    }
    mCursor = mText;
}

size_t ColladaElementText::GetLengthUpTo(size_t limit) const
{
    // A stopped count is not kept, since it may fall short: 10 bytes with limit 4 give 4.
    if (mLengthKnown)
        return mLength < limit ? mLength : limit;
    return mText ? strnlen(mText, limit) : 0;
}

size_t ColladaElementText::GetLength() const
{
    if (!mLengthKnown) {
        mLength = mText ? std::strlen(mText) : 0;
        mLengthKnown = true;
    }
    return mLength;
}
