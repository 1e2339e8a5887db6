/*
 * Reads an element's id and unit on demand into heap copies this object owns; SetElement drops
 * them when it moves to another element, so a pointer from GetUnit ends there too.
 */
#include "scene/formats/collada/collada_element_handle.h"

#include "scene/formats/collada/collada_support.h"

ColladaElementHandle::~ColladaElementHandle()
{
    delete mId;
    delete mUnit;
}

void ColladaElementHandle::SetElement(xmlNode* element)
{
    if (element == mElement)
        return;
    // The id and unit read belong to the element before.
    mElement = element;
    delete mId;
    mId = nullptr;
    delete mUnit;
    mUnit = nullptr;
    mUnitRead = false;
}

ZevString ColladaElementHandle::GetId()
{
    if (!mElement)
        return ZevString();
    if (!mId)
        mId = new ZevString(ColladaSupport::GetAttribute(mElement, "id"));
    return *mId;
}

const ZevSystemUnit* ColladaElementHandle::GetUnit()
{
    // Marked before the search, so an element without a unit is searched once: a null mUnit alone
    // cannot tell absent from unread.
    if (!mUnitRead && mElement) {
        mUnitRead = true;
        const xmlNode* unit = ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(mElement, "asset"), "unit");
        if (unit)
            mUnit = new ZevSystemUnit(ColladaSupport::ReadUnit(unit));
    }
    return mUnit;
}
