// Reads curve-node trees from "Channel" field trees built out of the input
// bytes, with every combination of the three read flags, into a new root
// and into an existing tree. Whatever the tree holds, reading ends (deep
// nesting is refused), only the documented failures reach the status, and
// what was read stores and reads back as the same tree (layer types and
// time warps settle after the first store).
//
// Input layout: byte 0 holds the form (bit 0 binary, bit 1 section
// version 4000, bit 2 a registry of time warps). Then records until the
// bytes end: a name byte (the name table below; 15 closes the open child
// block), a value-count byte (low 2 bits), that many values each led by a
// type byte (low 2 bits: a channel name from the table, an int, a float,
// a time; bit 7 opens the field's child block after the values) and its
// payload, little-endian, missing bytes read as 0.
#include "fuzz/support/field_tree_input.h"
#include "fuzz/support/fuzz_input.h"
#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_sorted_map.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const char* const kFieldNames[] = {"Channel", "LayerChannel", "UserName", "LayerID", "LayerType", "TimeWarpID",
                                   "Default", "KeyVer",       "KeyCount", "Key",     "Color",     "Channel",
                                   "Channel", "LayerChannel", "Default"};

const char* const kChannelNames[] = {"X", "Y", "Z", "W", "R", "T", "S", "", "Foo", "Foo  (2)", "foo (1)",
                                     "Lcl Rotation", "Lcl Translation", "Scaling", "r", "Transform"};

class ChannelFieldFile : public ZevMemoryFieldFile {
public:
    ChannelFieldFile(bool binary, int version) : ZevMemoryFieldFile(binary), mVersion(version) {}
    int GetCurrentSectionVersion() const override { return mVersion; }

private:
    int mVersion;
};

void WriteChannelValue(ZevMemoryFieldFile& file, fuzz::LittleEndianBytes& in, int kind)
{
    switch (kind) {
    case 0:
        file.FieldWriteString(kChannelNames[in.Byte() % 16]);
        break;
    case 1:
        file.FieldWriteInt(static_cast<int32_t>(static_cast<uint32_t>(in.Word(4))));
        break;
    case 2: {
        const uint32_t word = static_cast<uint32_t>(in.Word(4));
        float value;
        std::memcpy(&value, &word, sizeof value);
        file.FieldWriteFloat(value);
        break;
    }
    default:
        file.FieldWriteTime(ZevTime(static_cast<int64_t>(in.Byte()) * 1000));
        break;
    }
}

// Deeper than the reader enters, so the limit is met.
constexpr int kFuzzNestingRoom = 300;

void BuildTree(ChannelFieldFile& file, const uint8_t* data, size_t size)
{
    fuzz::LittleEndianBytes in(data, size);
    in.Byte();
    int depth = fuzz::WriteFieldTree(file, in, kFieldNames, 3, kFuzzNestingRoom,
                                     [&](uint8_t type) { WriteChannelValue(file, in, type & 3); });
    while (depth-- > 0) {
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void CheckStatus(ZevFieldFile& file)
{
    const ZevStatus& status = file.GetStatus();
    fuzz::Check(!status.IsError() ||
                    (status.GetCode() == 1 && (std::strcmp(status.GetErrorText(), "Incomplete Animation data.") == 0 ||
                                               std::strcmp(status.GetErrorText(), "Corrupted animation data.") == 0)),
                status.GetErrorText());
}

// The trees match in names, layer ids, children and key counts; layer
// types and time warps only when asked.
bool SameTree(const KFCurveNode* a, const KFCurveNode* b, bool settled)
{
    for (; a && b; a = a->GetNextLayer(), b = b->GetNextLayer()) {
        if (std::strcmp(a->GetName(), b->GetName()) != 0 || std::strcmp(a->GetUserName(), b->GetUserName()) != 0 ||
            a->GetLayerId() != b->GetLayerId() ||
            (settled && (a->GetLayerType() != b->GetLayerType() || a->GetTimeWarp() != b->GetTimeWarp())) ||
            a->GetChildCount() != b->GetChildCount() ||
            (a->GetCurve() != nullptr) != (b->GetCurve() != nullptr))
            return false;
        if (a->GetCurve() && a->GetCurve()->KeyGetCount() != b->GetCurve()->KeyGetCount())
            return false;
        for (int i = 0; i < a->GetChildCount(); ++i) {
            if (!SameTree(a->GetChild(i), b->GetChild(i), settled))
                return false;
        }
    }
    return a == nullptr && b == nullptr;
}

KFCurveNode* StoreAndRetrieve(const KFCurveNode& node, int version, bool binary)
{
    ChannelFieldFile again(binary, version);
    const_cast<KFCurveNode&>(node).ZevStore(&again, false, false, false, "Channel", true, KFCurve::kKeyVersion);
    again.Rewind();
    KFCurveNode* copy = KFCurveNode::ZevRetrieveRoot(&again, false, true);
    fuzz::Check(copy != nullptr, "stored tree not read back");
    return copy;
}

// The stored tree reads back with the same shape. Layer types and time
// warps settle on the first store and stay from then on: a node whose block
// could not be entered was not fixed up, and a leaf "X", "Y" or "Z"
// passes the time warp it read to its parent (an inner one keeps it).
void CheckRoundTrip(const KFCurveNode& node, int version, bool binary)
{
    KFCurveNode* once = StoreAndRetrieve(node, version, binary);
    fuzz::Check(SameTree(&node, once, false), "tree changed through store and retrieve");
    KFCurveNode* twice = StoreAndRetrieve(*once, version, binary);
    fuzz::Check(SameTree(once, twice, true), "layer types or time warps changed through a second store and retrieve");
    KFCurveNode::Destroy(twice);
    KFCurveNode::Destroy(once);
}

struct ChannelFuzzSetUp {
    ChannelFuzzSetUp()
    {
        KFCurve::InitPools();
        for (int id = 1; id <= 3; ++id) {
            warps[id - 1] = KFCurveNode::Create("", KFCurveNodeTypes::TimeWarp);
            warps[id - 1]->AddLink();
            map.Add(KFCurveNodeTimeWarpRegistry::KeyOf(id), warps[id - 1]);
        }
    }
    KFCurveNode* warps[3] = {};
    ZevSortedPointerMap map;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ChannelFuzzSetUp setUp;
    if (size == 0)
        return 0;
    const bool binary = (data[0] & 1) != 0;
    const int version = (data[0] & 2) != 0 ? 4000 : 6100;
    KFCurveNodeTimeWarpRegistry::SetMap((data[0] & 4) != 0 ? &setUp.map : nullptr);

    for (int flags = 0; flags < 8; ++flags) {
        const bool onlyDefaults = (flags & 1) != 0;
        const bool createMissing = (flags & 2) != 0;
        const bool readColors = (flags & 4) != 0;

        ChannelFieldFile file(binary, version);
        BuildTree(file, data, size);
        file.Rewind();
        while (KFCurveNode* root = KFCurveNode::ZevRetrieveChild(&file, nullptr, onlyDefaults, true, readColors)) {
            CheckRoundTrip(*root, version, binary);
            KFCurveNode::Destroy(root);
        }
        CheckStatus(file);

        // Into an existing transform tree, as the ZEV 6 reader does.
        file.Rewind();
        KFCurveNode* model = KFCurveNode::Create("Transform", nullptr);
        model->AddChild(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "Lcl Rotation"));
        model->AddChild(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclTranslation, "Lcl Translation"));
        model->CreateCurves();
        while (model->ZevRetrieveSelf(&file, onlyDefaults, createMissing, readColors)) {
        }
        CheckStatus(file);
        KFCurveNode::Destroy(model);
    }
    KFCurveNodeTimeWarpRegistry::SetMap(nullptr);
    return 0;
}
