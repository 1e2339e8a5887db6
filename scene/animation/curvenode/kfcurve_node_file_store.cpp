// Writing a curve-node tree as nested "Channel" fields.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_field_file.h"

#include <cstring>

namespace {

// "T", "R" or "S" for the local transform types, else the node's name.
const char* StoredChannelName(const KFCurveNode& node, bool shortNames)
{
    if (shortNames) {
        const KFCurveNodeType* type = node.GetType();
        if (type == KFCurveNodeTypes::LclTranslation)
            return "T";
        if (type == KFCurveNodeTypes::LclRotation)
            return "R";
        if (type == KFCurveNodeTypes::LclScaling)
            return "S";
    }
    return node.GetName();
}

} // namespace

// Writes the node as one field whose block nests everything under it, so each begin call here
// needs its matching end call in reverse order. A null file counts as success and writes nothing.
// Layers follow the children inside the same block.
bool KFCurveNode::ZevStore(ZevFieldFile* file, bool onlyDefaults, bool shortNames, bool omitUserNames,
                           const char* fieldName, bool writeColors, int keyVersion)
{
    if (!file)
        return true;
    file->FieldWriteBegin(fieldName ? fieldName : "Channel");
    file->FieldWriteString(StoredChannelName(*this, shortNames));
    file->FieldWriteBlockBegin();
    // The user name is written only where it differs from the node's name, so its absence from the
    // block means that both are equal or that the caller omitted it.
    if (!omitUserNames && std::strcmp(GetUserName(), GetName()) != 0)
        file->FieldWriteNamedString("UserName", GetUserName());
    int32_t timeWarpId = 0;
    if (mTimeWarp && KFCurveNodeTimeWarpRegistry::FindId(mTimeWarp, timeWarpId))
        file->FieldWriteNamedInt("TimeWarpID", timeWarpId);
    if (mCurve)
        mCurve->Store(file, onlyDefaults, writeColors, keyVersion);
    for (KFCurveNode* child : mChildren)
        child->ZevStore(file, onlyDefaults, shortNames, omitUserNames, "Channel", writeColors, keyVersion);
    if (mLayerId != 0)
        file->FieldWriteNamedInt("LayerID", mLayerId);
    if (mLayerType != 0)
        file->FieldWriteNamedInt("LayerType", mLayerType);
    // The next layer is stored inside this node's block, so a chain of ids 0, 1 and 2 nests two
    // LayerChannel fields deep. Layers are written without colours whatever writeColors says.
    if (!onlyDefaults && mNextLayer)
        mNextLayer->ZevStore(file, false, shortNames, omitUserNames, "LayerChannel", false, keyVersion);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
    return true;
}
