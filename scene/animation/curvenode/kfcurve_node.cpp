// The curve-node object itself: construction and destruction, the child
// tree, names, lookups, curves, flags, callbacks and links.

#include "scene/animation/curvenode/kfcurve_node.h"

#include "scene/animation/kfcurve.h"
#include "scene/core/zev_alloc.h"

#include <cstring>
#include <new>

namespace {

// Keeps a tree of animation curve nodes in which a node can own a curve, hold children and link to
// a next layer and a time warp. Name, user name and type sit in a separately allocated record
// counted by its holders, so an instance shares its source's record. Children are deleted with
// their parent unless the by-reference flag is set, in which case they are only dropped from the
// list. Changes to curve, tag and time warp go through Notify, which gathers them in an optional
// callback record and delivers them at once or, while callbacks are disabled, when they are
// enabled again. Destruction tells the callbacks first, then gives up children, curve and links,
// and last the name record.
char AsciiLowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII only, whatever the locale; null reads as "".
int CompareNoCase(const char* a, const char* b)
{
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b ? b : "");
    // Testing only the left end is enough: if the right text ends first, its 0 differs from the
    // left character and stops the loop.
    while (*left && AsciiLowerCase(static_cast<char>(*left)) == AsciiLowerCase(static_cast<char>(*right))) {
        ++left;
        ++right;
    }
    // Negative, zero or positive like strcmp: "abc" against "ABD" stops at c and d and gives -1.
    // The unsigned casts put bytes above 127 after the ASCII ones.
    return static_cast<unsigned char>(AsciiLowerCase(static_cast<char>(*left))) -
           static_cast<unsigned char>(AsciiLowerCase(static_cast<char>(*right)));
}

bool IsExactly(const char* text, const char* word) { return text && std::strcmp(text, word) == 0; }

// The exact one-letter names stand for the local transform types.
bool MatchesShortName(const char* name, const KFCurveNode& child)
{
    // Case matters here: "t" does not stand for the translation type, though FindChild still
    // matches it against a node's own name.
    const KFCurveNodeType* type = child.GetType();
    return (IsExactly(name, "T") && type == KFCurveNodeTypes::LclTranslation) ||
           (IsExactly(name, "R") && type == KFCurveNodeTypes::LclRotation) ||
           (IsExactly(name, "S") && type == KFCurveNodeTypes::LclScaling);
}

// Each child in order, then its subtree, before the next child.
template <typename Match>
KFCurveNode* FindDepthFirst(const KFCurveNode& node, const Match& match)
{
    // The starting node itself is not tested, only what lies below it.
    for (int i = 0; i < node.GetChildCount(); ++i) {
        KFCurveNode* child = node.GetChild(i);
        if (match(*child))
            return child;
        if (KFCurveNode* below = FindDepthFirst(*child, match))
            return below;
    }
    return nullptr;
}

// The name search takes the first match in depth-first order, so a node merely named "T" wins over
// one of the translation type that comes later.
KFCurveNode* FindTransformNode(const KFCurveNode& root, const char* shortName, const KFCurveNodeType* type)
{
    KFCurveNode* node = root.FindChild(shortName);
    return node ? node : root.FindByTypeRecursive(type);
}

} // namespace

// ---- construction

void* KFCurveNode::operator new(size_t size) { return ZevMalloc(size); }
// Must stay paired with operator new above: the delete in Destroy hands the block back to the
// allocator it came from.
void KFCurveNode::operator delete(void* block) { ZevFree(block); }

// The new name record goes through TakeNameRecord like a shared one, so an instance can later hold
// it too and the last holder frees it.
KFCurveNode::KFCurveNode(const char* name, const char* userName, const KFCurveNodeType* type, int layerType,
                         int layerId)
{
    void* place = ZevMalloc(sizeof(KFCurveNodeNameRecord));
    KFCurveNodeNameRecord* record = new (place) KFCurveNodeNameRecord();
    record->name = name ? name : "";
    record->userName = userName ? userName : "";
    record->type = type;
    TakeNameRecord(record);
    SetLayerType(layerType);
    mLayerId = layerId;
}

// An instance shares the source's name record instead of copying it, and takes over layer type,
// rotation order and candidate values. Children, curve and callbacks are not copied. A null source
// leaves a node without a record, which the name and type getters answer with "" and null.
KFCurveNode::KFCurveNode(KFCurveNode* source)
{
    if (!source)
        return;
    TakeNameRecord(source->mNameRecord);
    mInstanceSource = source;
    mLayerType = source->mLayerType;
    mRotationOrder = source->mRotationOrder;
    mQuaternionInterpolation = source->mQuaternionInterpolation;
    CopyCandidateFrom(*source);
}

KFCurveNode* KFCurveNode::CreateByTypeName(const char* name, const char* userName, const char* typeName,
                                           int layerType, int layerId)
{
    return new KFCurveNode(name, userName, KFCurveNodeType::Find(typeName), layerType, layerId);
}

KFCurveNode* KFCurveNode::Create(const char* name, const KFCurveNodeType* type, int layerType, int layerId)
{
    const char* userName = type == KFCurveNodeTypes::TimeWarp ? "" : name;
    return new KFCurveNode(name, userName, type, layerType, layerId);
}

KFCurveNode* KFCurveNode::CreateInstance(KFCurveNode* source) { return new KFCurveNode(source); }

// The type decides how the node's layers combine: the rotation types get EulerRotation, the
// scaling types Multiplicative, the rest Additive. The channel children are made without type or
// curve; CreateCurves can fill them in afterwards.
KFCurveNode* KFCurveNode::CreateWithChannels(const KFCurveNodeType* type, const char* name)
{
    int layerType = KFCurveNodeLayerType::Additive;
    if (type == KFCurveNodeTypes::Rotation || type == KFCurveNodeTypes::LclRotation ||
        type == KFCurveNodeTypes::MatrixRotation)
        layerType = KFCurveNodeLayerType::EulerRotation;
    else if (type == KFCurveNodeTypes::Scaling || type == KFCurveNodeTypes::LclScaling ||
             type == KFCurveNodeTypes::MatrixScaling || type == KFCurveNodeTypes::ScalingUV)
        layerType = KFCurveNodeLayerType::Multiplicative;
    KFCurveNode* node = Create(name, type, layerType, 0);
    const int channels = type ? type->GetChannelCount() : 0;
    // A type with fewer than two channels gets no children, so the node is a leaf and CreateCurves
    // gives the curve to the node itself.
    if (!node || channels < 2)
        return node;
    static constexpr const char* kChannelNames[] = {"X", "Y", "Z"};
    for (int i = 0; i < channels; ++i) {
        // Three channels become X, Y and Z; a fourth or later one is named with a single blank.
        const char* channelName = i < 3 ? kChannelNames[i] : " ";
        node->AddChild(new KFCurveNode(channelName, channelName, nullptr, 0, 0));
    }
    return node;
}

void KFCurveNode::Destroy(KFCurveNode* node) { delete node; }

KFCurveNode::~KFCurveNode()
{
    // Has to come first, while the callback record and the node's contents still exist for the
    // callbacks to look at.
    Notify(KFCurveNodeChange::Destroyed);
    if (mCallbacks) {
        mCallbacks->~KFCurveNodeCallbackRecord();
        ZevFree(mCallbacks);
        mCallbacks = nullptr;
    }
    Clear();
    // Reached with a parent when the node is deleted directly; unlinking keeps the parent from
    // holding a pointer to freed memory. DeleteChild has already cleared the parent of an owned
    // child, so nothing is searched then.
    if (mParent) {
        const int index = mParent->mChildren.Find(this);
        if (index >= 0)
            mParent->mChildren.RemoveAt(index);
    }
    ReleaseNameRecord(mNameRecord);
    mNameRecord = nullptr;
    mChildren.Clear();
}

// ---- children

void KFCurveNode::Clear()
{
    // Backwards, so that removing a child does not shift the indices still to be visited.
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        if (HasChildrenByReference())
            RemoveChild(i);
        else
            DeleteChild(i);
    }
    mChildren.Clear();
    if (mCurve) {
        mCurve->Destroy();
        mCurve = nullptr;
    }
    // Layers and time warp are counted links, not plain property: each is destroyed only if this
    // was its last link.
    ReleaseChain(mNextLayer);
    ReleaseChain(mTimeWarp);
    mBaseLayerNode = this;
}

// Returns -1 when the child is refused: null, the node itself, or one of its ancestors.
int KFCurveNode::AddChild(KFCurveNode* child)
{
    if (!child || child == this)
        return -1;
    // An ancestor hung below its own descendant would close a loop, and the recursive searches
    // would never end.
    for (const KFCurveNode* up = mParent; up; up = up->mParent) {
        if (up == child)
            return -1;
    }
    // In by-reference mode the child keeps the parent it had, so its GetParent does not lead here.
    if (!HasChildrenByReference())
        child->SetParent(this);
    return mChildren.Add(child);
}

// Only unlinks; the child lives on and is the caller's to keep or destroy. An index without a
// child does nothing.
void KFCurveNode::RemoveChild(int index)
{
    KFCurveNode* child = GetChild(index);
    if (!child)
        return;
    if (!HasChildrenByReference())
        child->SetParent(nullptr);
    mChildren.RemoveAt(index);
}

void KFCurveNode::DeleteChild(int index)
{
    KFCurveNode* child = GetChild(index);
    if (!child)
        return;
    // Unlinked before it is destroyed, so that the child's destructor finds no parent to remove
    // itself from in owning mode.
    RemoveChild(index);
    Destroy(child);
}

// A node that is not a direct child is destroyed all the same; its own destructor then unlinks it
// from whatever parent it has.
void KFCurveNode::DeleteChildNode(KFCurveNode* child)
{
    const int index = GetChildIndex(child);
    if (index >= 0)
        DeleteChild(index);
    else
        Destroy(child);
}

int KFCurveNode::GetChildCount() const { return mChildren.GetCount(); }

KFCurveNode* KFCurveNode::GetChild(int index) const
{
    // Relies on GetAt giving null for an index outside the list; FindOrAddChild passes the -1 of a
    // failed search straight in.
    KFCurveNode* const* child = mChildren.GetAt(index);
    return child ? *child : nullptr;
}

bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const
{
    for (const KFCurveNode* child : mChildren) {
        if (child == node || (recursive && child->IsChild(node, true)))
            return true;
    }
    return false;
}

// Direct children only; FindByTypeRecursive searches the whole subtree.
KFCurveNode* KFCurveNode::FindChildByType(const KFCurveNodeType* type) const
{
    for (KFCurveNode* child : mChildren) {
        if (child->GetType() == type)
            return child;
    }
    return nullptr;
}

int KFCurveNode::GetChildIndex(const KFCurveNode* node) const
{
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        if (mChildren[i] == node)
            return i;
    }
    return -1;
}

// Direct children only, ignoring case, and without the one-letter type names that FindChild also
// accepts.
int KFCurveNode::FindChildIndexByName(const char* name) const
{
    for (int i = 0; i < mChildren.GetCount(); ++i) {
        if (CompareNoCase(mChildren[i]->GetName(), name) == 0)
            return i;
    }
    return -1;
}

void KFCurveNode::SetParent(KFCurveNode* parent) { mParent = parent; }
KFCurveNode* KFCurveNode::GetParent() const { return mParent; }

// Expects the list to be in case-blind name order already. A child goes before the first name that
// is not smaller, so "b" put into a, B, c lands at index 1, ahead of "B".
int KFCurveNode::InsertChildSorted(KFCurveNode* child)
{
    if (!child)
        return -1;
    int index = 0;
    while (index < mChildren.GetCount() && CompareNoCase(mChildren[index]->GetName(), child->GetName()) < 0)
        ++index;
    return mChildren.InsertAt(index, &child);
}

// ---- names and type

void KFCurveNode::TakeNameRecord(KFCurveNodeNameRecord* record)
{
    // Does not release the record held before; SetNameRecord does that first.
    mNameRecord = record;
    if (record)
        ++record->referenceCount;
}

void KFCurveNode::ReleaseNameRecord(KFCurveNodeNameRecord* record)
{
    // The record was built by placement new in a ZevMalloc block, so the last holder runs the
    // destructor by hand and then frees the block.
    if (record && --record->referenceCount <= 0) {
        record->~KFCurveNodeNameRecord();
        ZevFree(record);
    }
}

void KFCurveNode::SetNameRecord(KFCurveNodeNameRecord* record)
{
    // Without this check, releasing a record held only by this node would free it just before it
    // is taken again.
    if (record == mNameRecord)
        return;
    ReleaseNameRecord(mNameRecord);
    TakeNameRecord(record);
}

const char* KFCurveNode::GetName() const { return mNameRecord ? mNameRecord->name.Buffer() : ""; }
const char* KFCurveNode::GetUserName() const { return mNameRecord ? mNameRecord->userName.Buffer() : ""; }

void KFCurveNode::SetUserName(const char* userName)
{
    // Written into the shared record, so the source and the instances holding it see the new user
    // name too.
    if (mNameRecord)
        mNameRecord->userName = userName ? userName : "";
}

const KFCurveNodeType* KFCurveNode::GetType() const { return mNameRecord ? mNameRecord->type : nullptr; }

const char* KFCurveNode::GetTypeName() const
{
    const KFCurveNodeType* type = GetType();
    return type ? type->GetName() : "";
}

// ---- lookup

KFCurveNode* KFCurveNode::FindChild(const char* name) const
{
    // The first match in depth-first order wins, so a grandchild under the first child is found
    // before a matching second child.
    return FindDepthFirst(*this, [name](const KFCurveNode& child) {
        return CompareNoCase(child.GetName(), name) == 0 || MatchesShortName(name, child);
    });
}

KFCurveNode* KFCurveNode::FindByTypeRecursive(const KFCurveNodeType* type) const
{
    return FindDepthFirst(*this, [type](const KFCurveNode& child) { return child.GetType() == type; });
}

// Looks among the direct children only. A missing child is added without a type, and a curve
// already there is kept.
KFCurveNode* KFCurveNode::FindOrAddChild(const char* name, bool withCurve)
{
    KFCurveNode* child = GetChild(FindChildIndexByName(name));
    if (!child) {
        child = new KFCurveNode(name, name, nullptr, 0, 0);
        AddChild(child);
    }
    if (withCurve && !child->mCurve)
        child->SetCurve(KFCurve::Create(), true);
    return child;
}

// Each array needs room for three curves, in the order X, Y, Z; the nodes keep ownership of them.
// On false the arrays may be partly filled: if rotation is missing, the translation curves have
// already been written.
bool KFCurveNode::GetTRSCurves(KFCurve** translation, KFCurve** rotation, KFCurve** scaling) const
{
    struct Part {
        const char* shortName;
        const KFCurveNodeType* type;
        KFCurve** curves;
    };
    const Part parts[] = {{"T", KFCurveNodeTypes::LclTranslation, translation},
                          {"R", KFCurveNodeTypes::LclRotation, rotation},
                          {"S", KFCurveNodeTypes::LclScaling, scaling}};
    static constexpr const char* kAxes[] = {"X", "Y", "Z"};
    for (const Part& part : parts) {
        const KFCurveNode* node = FindTransformNode(*this, part.shortName, part.type);
        if (!node || !part.curves)
            return false;
        for (int axis = 0; axis < 3; ++axis) {
            const KFCurveNode* channel = node->FindChild(kAxes[axis]);
            if (!channel || !channel->mCurve)
                return false;
            part.curves[axis] = channel->mCurve;
        }
    }
    return true;
}

// ---- curves

KFCurve* KFCurveNode::SetCurve(KFCurve* curve, bool destroyOld)
{
    // Also protects the curve from destroyOld: setting the current one again must not destroy it.
    if (curve == mCurve)
        return nullptr;
    KFCurve* previous = mCurve;
    mCurve = curve;
    if (destroyOld && previous) {
        previous->Destroy();
        previous = nullptr;
    }
    Notify(KFCurveNodeChange::Curve);
    // The replaced curve now belongs to the caller; null when it was destroyed here or there was
    // none.
    return previous;
}

void KFCurveNode::ReplaceCurve(KFCurve* curve) { SetCurve(curve, true); }

void KFCurveNode::CreateCurves()
{
    // Only leaves get curves; a node with children passes the call down and gets none itself.
    if (mChildren.IsEmpty() && !mCurve)
        SetCurve(KFCurve::Create(), true);
    for (KFCurveNode* child : mChildren)
        child->CreateCurves();
}

bool KFCurveNode::HasAllCurves() const
{
    // Counts leaves only, as CreateCurves does: a curve on a node with children makes no
    // difference.
    if (mChildren.IsEmpty())
        return mCurve != nullptr;
    for (const KFCurveNode* child : mChildren) {
        if (!child->HasAllCurves())
            return false;
    }
    return true;
}

bool KFCurveNode::GetCurveColor(float* color) const
{
    if (!mCurve || !color)
        return false;
    mCurve->GetColor(color);
    return true;
}

void KFCurveNode::SetCurveColor(const float* color)
{
    if (mCurve && color)
        mCurve->SetColor(color);
}

// ---- flags

void KFCurveNode::SetTagged(bool value, bool intoChildren, bool intoLayers, int childIndex)
{
    // The layer chain is followed from here alone; the calls into children pass false, so layers
    // linked to the children are not tagged.
    if (intoLayers && mNextLayer)
        mNextLayer->SetTagged(value, intoChildren, intoLayers, childIndex);
    // -1 means this node, with its subtree if asked. Any other index tags only that child and
    // leaves this node's own flag alone.
    if (childIndex == -1) {
        mFlags = value ? (mFlags | kTaggedFlag) : (mFlags & ~kTaggedFlag);
        if (intoChildren) {
            for (KFCurveNode* child : mChildren)
                child->SetTagged(value, true, false, -1);
        }
    } else if (KFCurveNode* child = GetChild(childIndex)) {
        child->SetTagged(value, intoChildren, false, -1);
    }
    Notify(KFCurveNodeChange::Tag);
}

void KFCurveNode::SetChildrenByReference(bool value)
{
    // Affects later calls only: the parents of children already held are not adjusted, and Clear
    // goes by the flag's value at that moment.
    mFlags = value ? (mFlags | kChildrenByReferenceFlag) : (mFlags & ~kChildrenByReferenceFlag);
}

void KFCurveNode::SetLayersEnabled(bool value)
{
    mFlags = value ? (mFlags | kLayersEnabledFlag) : (mFlags & ~kLayersEnabledFlag);
    for (KFCurveNode* child : mChildren)
        child->SetLayersEnabled(value);
}

void KFCurveNode::SetPlainFlag(uint32_t bit, bool value)
{
    // Takes exactly one of the three bits: 0x02 is ignored, and so is a combination such as 0x11.
    if (bit != 0x01 && bit != 0x10 && bit != 0x20)
        return;
    mFlags = value ? (mFlags | bit) : (mFlags & ~bit);
}

bool KFCurveNode::GetPlainFlag(uint32_t bit) const
{
    return (bit == 0x01 || bit == 0x10 || bit == 0x20) && (mFlags & bit) != 0;
}

// ---- callbacks

void KFCurveNode::AddCallback(KFCurveNodeCallback function, void* userData)
{
    if (!mCallbacks)
        mCallbacks = new (ZevMalloc(sizeof(KFCurveNodeCallbackRecord))) KFCurveNodeCallbackRecord();
    // The two lists run in parallel: a function and its data share an index, so both must be added
    // to and removed from together.
    mCallbacks->functions.Add(function);
    mCallbacks->userData.Add(userData);
}

void KFCurveNode::RemoveCallback(KFCurveNodeCallback function, void* userData)
{
    if (!mCallbacks)
        return;
    // From the end, so of a pair registered twice only the later registration goes.
    for (int i = mCallbacks->functions.GetCount() - 1; i >= 0; --i) {
        if (mCallbacks->functions[i] == function && mCallbacks->userData[i] == userData) {
            mCallbacks->functions.RemoveAt(i);
            mCallbacks->userData.RemoveAt(i);
            break;
        }
    }
    // The record is freed with its last callback, which is why the loops that call callbacks
    // compare mCallbacks with their record after each call.
    if (mCallbacks->functions.IsEmpty()) {
        mCallbacks->~KFCurveNodeCallbackRecord();
        ZevFree(mCallbacks);
        mCallbacks = nullptr;
    }
}

void KFCurveNode::Notify(uint32_t flags)
{
    KFCurveNodeCallbackRecord* record = mCallbacks;
    if (!record)
        return;
    // Gathered even while callbacks are disabled, so that SetCallbacksEnabled can deliver them
    // later in one go.
    record->pendingFlags |= flags;
    ++record->pendingCount;
    ++mChangeCount;
    if (!record->enabled)
        return;
    // Last registered first; a callback may remove itself on the way.
    for (int i = record->functions.GetCount() - 1; i >= 0; --i) {
        // A callback may remove several entries: if the third of three removes itself and another,
        // index 1 is past the end and is skipped, and index 0 is still called.
        if (i < record->functions.GetCount())
            record->functions[i](this, record, record->userData[i]);
        // The last callback was removed during the call, so the record is freed and must not be
        // touched again.
        if (mCallbacks != record)
            return;
    }
    // Cleared only after the loop, so that the callbacks share the same gathered flags.
    ClearPendingChanges();
}

bool KFCurveNode::SetCallbacksEnabled(bool value)
{
    KFCurveNodeCallbackRecord* record = mCallbacks;
    if (!record || record->enabled == value)
        return true;
    // Changes gathered while disabled are delivered now, in order of registration. The record
    // still counts as disabled meanwhile, so a change made by a callback does not start another
    // round of calls.
    if (value && record->pendingCount > 0) {
        for (int i = 0; i < record->functions.GetCount(); ++i) {
            record->functions[i](this, record, record->userData[i]);
            if (mCallbacks != record)
                return true;
        }
        ClearPendingChanges();
    }
    record->enabled = value;
    return true;
}

bool KFCurveNode::AreCallbacksEnabled() const { return !mCallbacks || mCallbacks->enabled; }

void KFCurveNode::ClearPendingChanges()
{
    if (!mCallbacks)
        return;
    mCallbacks->pendingFlags = 0;
    mCallbacks->pendingCount = 0;
    mCallbacks->reserved = 0;
}

// ---- links

void KFCurveNode::ReleaseLink(KFCurveNode* node)
{
    // Holders count themselves with AddLink; the one that takes the count below 1 destroys the
    // node.
    if (node && --node->mLinkCount < 1)
        Destroy(node);
}

void KFCurveNode::ReleaseChain(KFCurveNode*& link)
{
    KFCurveNode* node = link;
    // Emptied before the release, so that nothing running during the node's destruction can reach
    // it through this link.
    link = nullptr;
    ReleaseLink(node);
}

void KFCurveNode::SetTimeWarp(KFCurveNode* node)
{
    // Releasing first could destroy the very node that is about to be set.
    if (node == mTimeWarp)
        return;
    ReleaseChain(mTimeWarp);
    mTimeWarp = node;
    if (node)
        node->AddLink();
    Notify(KFCurveNodeChange::TimeWarp);
}

void KFCurveNode::SetInstanceSource(KFCurveNode* source)
{
    if (source == mInstanceSource)
        return;
    // The record held so far is released whether it was the node's own or
    // an earlier source's: each holder counts once.
    if (source)
        SetNameRecord(source->mNameRecord);
    // A plain pointer that is not counted as a link. Null clears it but leaves the shared name
    // record and the children's sources as they are.
    mInstanceSource = source;
    if (!source)
        return;
    // Children are paired by index up to the shorter list: with three here and two in the source,
    // the third keeps its source.
    const int count = GetChildCount() < source->GetChildCount() ? GetChildCount() : source->GetChildCount();
    for (int i = 0; i < count; ++i)
        GetChild(i)->SetInstanceSource(source->GetChild(i));
}

void KFCurveNode::SetSourceLink(KFCurveNode* node, bool recursive)
{
    // A link to itself is stored as none. With a null node only this node's link is cleared, even
    // when recursive.
    mSourceLink = node == this ? nullptr : node;
    if (!recursive || !node)
        return;
    const int count = GetChildCount() < node->GetChildCount() ? GetChildCount() : node->GetChildCount();
    for (int i = 0; i < count; ++i)
        GetChild(i)->SetSourceLink(node->GetChild(i), true);
}

KFCurveNode* KFCurveNode::GetLastSourceLink()
{
    // Two walkers at different speeds: a loop of links ends the walk
    // instead of hanging it.
    KFCurveNode* node = this;
    KFCurveNode* slow = this;
    bool moveSlow = false;
    while (node->mSourceLink) {
        node = node->mSourceLink;
        // Moves on every second step. With A and B linked to each other, the fast walker goes B,
        // A, B while the slow one goes A, B, B, and they meet at B after three steps. For a loop
        // the result is thus a node on it, not an end.
        if (moveSlow)
            slow = slow->mSourceLink;
        moveSlow = !moveSlow;
        if (node == slow)
            break;
    }
    return node;
}

void KFCurveNode::CopyCandidateFrom(const KFCurveNode& other)
{
    // Copies values only: no link to `other` is made and no callback is told.
    mCandidateState = other.mCandidateState;
    mCandidateKeyState = other.mCandidateKeyState;
    std::memcpy(mCandidateValues, other.mCandidateValues, sizeof(mCandidateValues));
    mCandidateTime = other.mCandidateTime;
}
