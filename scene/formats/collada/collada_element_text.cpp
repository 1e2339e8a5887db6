#include "scene/formats/collada/collada_element_text.h"

ColladaElementText::ColladaElementText(const xmlNode* element) { TakeTextOf(element); }

ColladaElementText::~ColladaElementText() { xmlFree(mText); }

void ColladaElementText::TakeTextOf(const xmlNode* element)
{
    xmlFree(mText);
    mText = element ? reinterpret_cast<char*>(xmlNodeGetContent(element)) : nullptr;
    mCursor = mText;
}
