/*
 * Keeps two flat lists of parameter elements, each beside a list of how many elements every scope
 * added, so that one Pop undoes exactly one Push. Look-ups scan from the end of a list, so an
 * inner scope's entry hides an outer one with the same sid or ref.
 */
#include "scene/formats/collada/collada_param_stack.h"

#include "scene/formats/collada/collada_support.h"

namespace {

int PushColladaChildren(xmlNode* element, const char* name, ZevArray<xmlNode*>& elements)
{
    // The list still holds the outer scopes' elements, so only its growth is this scope's share.
    const int before = elements.GetCount();
    ColladaSupport::CollectChildren(element, name, elements);
    return elements.GetCount() - before;
}

void PopColladaScope(ZevArray<xmlNode*>& elements, ZevArray<int>& counts)
{
    // A Pop without a matching Push changes nothing.
    if (counts.GetCount() == 0)
        return;
    int count = counts[counts.GetCount() - 1];
    counts.RemoveLast();
    while (count-- > 0 && elements.GetCount() > 0)
        elements.RemoveLast();
}

xmlNode* FindColladaParamFromLast(const ZevArray<xmlNode*>& elements, const char* attribute, const char* text)
{
    for (int i = elements.GetCount() - 1; i >= 0; --i) {
        if (ColladaSupport::AttributeEquals(elements[i], attribute, text))
            return elements[i];
    }
    return nullptr;
}

} // namespace

void ColladaParamStack::Push(xmlNode* element)
{
    // A count is stored even when it is 0; otherwise the next Pop would remove an outer scope's
    // elements.
    mNewParamCounts.Add(PushColladaChildren(element, "newparam", mNewParams));
    mSetParamCounts.Add(PushColladaChildren(element, "setparam", mSetParams));
}

void ColladaParamStack::Pop()
{
    PopColladaScope(mNewParams, mNewParamCounts);
    PopColladaScope(mSetParams, mSetParamCounts);
}

xmlNode* ColladaParamStack::FindNewParam(const char* sid) const
{
    return FindColladaParamFromLast(mNewParams, "sid", sid);
}

xmlNode* ColladaParamStack::FindSetParam(const char* ref) const
{
    return FindColladaParamFromLast(mSetParams, "ref", ref);
}

xmlNode* ColladaParamStack::GetSetParam(int index) const
{
    return index >= 0 && index < mSetParams.GetCount() ? mSetParams[index] : nullptr;
}
