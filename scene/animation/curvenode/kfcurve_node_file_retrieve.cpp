// Reading a curve-node tree from nested "Channel" fields.

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_string.h"

#include <cstring>

namespace {

// Real files nest a handful of levels; a file nesting deeper than this is
// refused before the reader's own stack could run out.
constexpr int kChannelNestingLimit = 256;
thread_local int tChannelNesting = 0;

class ChannelNestingGuard {
public:
    ChannelNestingGuard() { ++tChannelNesting; }
    ~ChannelNestingGuard() { --tChannelNesting; }
    ChannelNestingGuard(const ChannelNestingGuard&) = delete;
    ChannelNestingGuard& operator=(const ChannelNestingGuard&) = delete;
    bool TooDeep() const { return tChannelNesting > kChannelNestingLimit; }
};

bool IsKnownLayerType(int type)
{
    return type >= KFCurveNodeLayerType::Normal && type <= KFCurveNodeLayerType::Quaternion;
}

bool NameIs(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }
bool NameHas(const char* name, const char* part) { return std::strstr(name, part) != nullptr; }

// The child a "Channel" field of that name goes to: a short name selects
// by type, then the name (any case), then the name cut before a "(" with
// up to two blanks before it.
KFCurveNode* MatchChannelChild(const KFCurveNode& parent, const char* name)
{
    if (name[0] != '\0' && name[1] == '\0') {
        const KFCurveNodeType* type = nullptr;
        if (name[0] == 'R')
            type = KFCurveNodeTypes::LclRotation;
        else if (name[0] == 'S')
            type = KFCurveNodeTypes::LclScaling;
        else if (name[0] == 'T')
            type = KFCurveNodeTypes::LclTranslation;
        if (type) {
            if (KFCurveNode* child = parent.FindChildByType(type))
                return child;
        }
    }
    if (KFCurveNode* child = parent.GetChild(parent.FindChildIndexByName(name)))
        return child;
    const char* open = std::strchr(name, '(');
    if (!open)
        return nullptr;
    int length = static_cast<int>(open - name);
    for (int blanks = 0; blanks < 2 && length > 0 && name[length - 1] == ' '; ++blanks)
        --length;
    ZevString cut(name, static_cast<size_t>(length));
    return parent.GetChild(parent.FindChildIndexByName(cut.Buffer()));
}

} // namespace

void KFCurveNode::ZevRetrieveUserName(ZevFieldFile* file)
{
    if (!file)
        return;
    const char* userName = file->FieldReadNamedString("UserName", "");
    if (userName && userName[0] != '\0')
        SetUserName(userName);
}

void KFCurveNode::RetrieveLayerIdAndType(ZevFieldFile* file)
{
    mLayerId = file->FieldReadNamedInt("LayerID", 0);
    // A type no layer algebra knows is kept out: it would select nothing.
    const int type = file->FieldReadNamedInt("LayerType", 0);
    if (IsKnownLayerType(type))
        SetLayerType(type);
}

void KFCurveNode::RetrieveTimeWarp(ZevFieldFile* file)
{
    const int32_t id = file->FieldReadNamedInt("TimeWarpID", 0);
    if (id == 0)
        return;
    KFCurveNode* warp = KFCurveNodeTimeWarpRegistry::FindNode(id);
    if (!warp)
        return;
    // Files put the warp of a vector on its X, Y or Z channel. An inner node
    // of that name is a node of its own: handing its warp up would move it
    // one level on every store and read.
    const char* name = GetName();
    const bool channel = NameIs(name, "X") || NameIs(name, "Y") || NameIs(name, "Z");
    if (channel && GetChildCount() == 0 && mLayerId == 0 && mParent)
        mParent->SetTimeWarp(warp);
    else
        SetTimeWarp(warp);
}

void KFCurveNode::ApplyTransformFixUps(int sectionVersion)
{
    const char* name = GetName();
    const KFCurveNodeType* type = GetType();
    if (type == KFCurveNodeTypes::LclRotation || NameIs(name, "R")) {
        if (GetChildCount() == 3)
            mLayerType = KFCurveNodeLayerType::EulerRotation;
        else if (mLayerType == KFCurveNodeLayerType::EulerRotation)
            mLayerType = KFCurveNodeLayerType::Normal;
    }
    if (type == KFCurveNodeTypes::LclTranslation || NameIs(name, "T") || NameHas(name, "Translation"))
        mLayerType = KFCurveNodeLayerType::Additive;
    if (type == KFCurveNodeTypes::LclScaling || NameIs(name, "S") || NameHas(name, "Scaling"))
        mLayerType = KFCurveNodeLayerType::Multiplicative;
    if (sectionVersion == 4000 && mLayerType != 0) {
        const bool old = (type == KFCurveNodeTypes::LclRotation && NameHas(name, "R") && !NameIs(name, "R")) ||
                         (type == KFCurveNodeTypes::LclTranslation && NameHas(name, "T") && !NameIs(name, "T")) ||
                         (type == KFCurveNodeTypes::LclScaling && NameHas(name, "S") && !NameIs(name, "S"));
        if (old)
            mLayerType = KFCurveNodeLayerType::Normal;
    }
}

void KFCurveNode::ZevRetrieveLayerInfo(ZevFieldFile* file, bool onlyDefaults)
{
    (void)onlyDefaults;
    if (!file)
        return;
    RetrieveLayerIdAndType(file);
    ZevRetrieveLayer(file, this, false);
    RetrieveTimeWarp(file);
    ApplyTransformFixUps(file->GetCurrentSectionVersion());
}

bool KFCurveNode::ZevRetrieve(ZevFieldFile* file, bool onlyDefaults, bool createMissingChildren, bool readColors)
{
    ChannelNestingGuard nesting;
    if (!file || nesting.TooDeep() || !file->FieldReadBlockBegin())
        return false;
    ZevRetrieveUserName(file);
    if (mCurve) {
        KFCurve::RetrieveInto(file, mCurve, onlyDefaults, readColors);
    } else if (KFCurve* curve = KFCurve::RetrieveNew(file, onlyDefaults, readColors)) {
        // Inner nodes keep no curve.
        if (GetChildCount() > 0)
            curve->Destroy();
        else
            SetCurve(curve, true);
    }
    RetrieveLayerIdAndType(file);
    while (ZevRetrieveChild(file, this, onlyDefaults, createMissingChildren, readColors)) {
    }
    ZevRetrieveLayer(file, this, onlyDefaults);
    RetrieveTimeWarp(file);
    file->FieldReadBlockEnd();
    ApplyTransformFixUps(file->GetCurrentSectionVersion());
    // A node's block may come again in its parent's, the reads merging: its
    // layers' children meet base children read after them only now, as
    // they would have in a file that gave the node one block.
    for (KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer) {
        for (int i = 0; i < layer->GetChildCount(); ++i)
            FollowBaseChild(*layer->GetChild(i), *layer);
    }
    return true;
}

KFCurveNode* KFCurveNode::ZevRetrieveChild(ZevFieldFile* file, KFCurveNode* parent, bool onlyDefaults,
                                           bool createMissingChildren, bool readColors)
{
    if (!file)
        return nullptr;
    KFCurveNode* target = nullptr;
    ZevString name;
    while (!target) {
        if (!file->FieldReadBegin("Channel"))
            return nullptr;
        name = file->FieldReadString();
        if (name.IsEmpty())
            file->GetStatus().SetCode(1, "Incomplete Animation data.");
        if (!parent) {
            target = new KFCurveNode(name.Buffer(), name.Buffer(), nullptr, 0, 0);
            break;
        }
        target = MatchChannelChild(*parent, name.Buffer());
        if (target)
            break;
        if (parent->GetCurve() || !createMissingChildren) {
            file->FieldReadEnd();
            readColors = false;
            continue;
        }
        target = new KFCurveNode(name.Buffer(), name.Buffer(), nullptr, 0, 0);
        parent->AddChild(target);
    }
    target->ZevRetrieve(file, onlyDefaults, createMissingChildren, readColors);
    file->FieldReadEnd();
    if (parent)
        FollowBaseChild(*target, *parent);
    return target;
}

void KFCurveNode::FollowBaseChild(KFCurveNode& child, KFCurveNode& layer)
{
    if (child.mLayerId < 1)
        return;
    KFCurveNode* base = layer.GetBaseLayerNode();
    KFCurveNode* baseChild = base ? base->GetChild(base->FindChildIndexByName(child.GetName())) : nullptr;
    if (!baseChild || baseChild == &child || child.mBaseLayerNode == baseChild)
        return;
    child.mBaseLayerNode = baseChild;
    // The child's own layers share its names: they take the base child's
    // with it, or a store would write them apart and the read back give
    // them the child's again.
    KFCurveNodeNameRecord* own = child.GetNameRecord();
    for (KFCurveNode* next = child.GetNextLayer(); next; next = next->GetNextLayer()) {
        if (next->GetNameRecord() == own)
            next->SetNameRecord(baseChild->GetNameRecord());
    }
    child.SetNameRecord(baseChild->GetNameRecord());
}

KFCurveNode* KFCurveNode::ZevRetrieveRoot(ZevFieldFile* file, bool onlyDefaults, bool readColors)
{
    return ZevRetrieveChild(file, nullptr, onlyDefaults, true, readColors);
}

KFCurveNode* KFCurveNode::ZevRetrieveLayer(ZevFieldFile* file, KFCurveNode* node, bool onlyDefaults)
{
    if (!file || !node || !file->FieldReadBegin("LayerChannel"))
        return nullptr;
    KFCurveNode* layer = new KFCurveNode(node);
    node->SetNextLayer(layer, true);
    // The chain's base is the node whose block holds the first layer, also
    // when a later block of the node comes after the node followed a base
    // child of its own (a layer's layer has its layer's base).
    layer->mBaseLayerNode = node->mInstanceSource ? node->mBaseLayerNode : node;
    layer->ZevRetrieve(file, onlyDefaults, true, false);
    file->FieldReadEnd();
    return layer;
}

bool KFCurveNode::ZevRetrieveSelf(ZevFieldFile* file, bool onlyDefaults, bool createMissingChildren,
                                  bool readColors)
{
    if (!file || !file->FieldReadBegin("Channel"))
        return false;
    ZevString name(file->FieldReadString());
    if (mNameRecord) {
        mNameRecord->name = name;
        mNameRecord->userName = name;
    }
    const bool read = ZevRetrieve(file, onlyDefaults, createMissingChildren, readColors);
    file->FieldReadEnd();
    return read;
}
