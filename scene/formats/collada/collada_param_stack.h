#pragma once

// The "newparam" and "setparam" elements in scope while an effect is read:
// each Push of an effect, profile or technique adds its own, each Pop
// removes them again, and look-ups find the innermost first.

#include "scene/core/zev_array.h"

#include <libxml/tree.h>

class ColladaParamStack {
public:
    ColladaParamStack() = default;
    ColladaParamStack(const ColladaParamStack&) = delete;
    ColladaParamStack& operator=(const ColladaParamStack&) = delete;

    void Push(xmlNode* element);
    void Pop();
    xmlNode* FindNewParam(const char* sid) const;
    xmlNode* FindSetParam(const char* ref) const;
    int GetSetParamCount() const { return mSetParams.GetCount(); }
    xmlNode* GetSetParam(int index) const;

private:
    ZevArray<xmlNode*> mNewParams;
    ZevArray<int> mNewParamCounts;
    ZevArray<xmlNode*> mSetParams;
    ZevArray<int> mSetParamCounts;
};
