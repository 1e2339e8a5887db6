#include "scene/formats/collada/collada_sampler_data.h"

#include "scene/formats/collada/collada_interpolation_kinds.h"
#include "scene/formats/collada/collada_key_writer.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_source_read_ahead.h"
#include "scene/formats/collada/collada_sources.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_xml_text.h"
#include "scene/model/zev_node.h"

#include <cmath>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t kKeyConstant = 2;
constexpr uint32_t kKeyLinear = 4;
constexpr uint32_t kKeyCubic = 8;
constexpr uint32_t kTangentUser = 0x400;
constexpr uint32_t kWeightedRight = 0x1000000;
constexpr uint32_t kWeightedNextLeft = 0x2000000;
constexpr float kOneThird = 1.0f / 3.0f;
constexpr double kTangentEpsilon = 2.220446049250313e-16;

// The names of a text as kinds; false unless there are exactly wanted.
bool ParseColladaInterpolationKinds(const char* text, int wanted, ZevArray<unsigned char>& kinds)
{
    kinds.SetCount(0);
    if (!text || wanted < 0 || !kinds.SetCountForOverwrite(wanted))
        return false;
    if (!ColladaParseInterpolationKinds(text, wanted, wanted > 0 ? kinds.GetAt(0) : nullptr)) {
        kinds.SetCount(0);
        return false;
    }
    return true;
}

ZevString ColladaJoinNumbers(const double* values, long long count)
{
    ZevString text;
    for (long long i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += ZevString(values[i]);
    }
    return text;
}

xmlNode* AddColladaAnimationSource(xmlNode* parent, const char* id, const char* arrayType, const ZevString& text,
                                   int count, int stride, const char* paramType)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    const ZevString arrayId = ZevString(id) + "-array";
    ColladaSupport::AddArrayElement(source, arrayType, text, arrayId, count * stride);
    xmlNode* common = ColladaSupport::NewChild(source, "technique_common");
    xmlNode* accessor = ColladaSupport::NewChild(common, "accessor");
    ColladaSupport::SetAttribute(accessor, "source", ColladaSupport::MakeUrl(arrayId));
    ColladaSupport::SetAttribute(accessor, "count", ZevString(count));
    ColladaSupport::SetAttribute(accessor, "stride", ZevString(stride));
    for (int i = 0; i < stride; ++i) {
        xmlNode* param = ColladaSupport::NewChild(accessor, "param");
        ColladaSupport::SetAttribute(param, "type", paramType);
    }
    return source;
}

void AddColladaSamplerInput(xmlNode* sampler, const char* semantic, const ZevString& sourceId)
{
    xmlNode* input = ColladaSupport::NewChild(sampler, "input");
    ColladaSupport::SetAttribute(input, "semantic", semantic);
    ColladaSupport::SetAttribute(input, "source", ColladaSupport::MakeUrl(sourceId));
}

} // namespace

ColladaSamplerData::ColladaSamplerData() = default;

ColladaSamplerData::~ColladaSamplerData() { ColladaSupport::DeleteStringArray(mInterpolations); }

int ColladaSamplerData::FilledInterpolationKindAt(long long at) const
{
    if (!mInterpolations)
        return kColladaLinear;
    const ZevString& name = mInterpolations[at];
    return ColladaInterpolationKindOf(name.Buffer(), name.GetLength());
}

bool ColladaSamplerData::TangentAt(const ZevArray<double>& values, long long index, double& value)
{
    if (index < 0 || index >= values.GetCount())
        return false;
    value = values[static_cast<int>(index)];
    return true;
}

bool ColladaSamplerData::ReadReals(const xmlNode* source, const ColladaSourceData& data, long long wanted,
                                   ZevArray<double>& values)
{
    if (mReadAhead && wanted > 0 && wanted <= INT_MAX && mReadAhead->Take(source, static_cast<int>(wanted), values))
        return true;
    return ColladaSupport::ParseDoubleArray(data.GetText(), values, static_cast<int>(wanted));
}

bool ColladaSamplerData::ReadTangents(const xmlNode* sampler, const char* semantic,
                                      const ColladaElementMap& sources, ZevArray<double>& values, int& stride)
{
    const xmlNode* source = ColladaSupport::FindInputSource(sampler, semantic, sources);
    if (!source)
        return true;
    const ColladaSourceData data(source, ColladaSourceKind::Reals);
    const long long wanted = data.CheckedValueCount();
    if (wanted < 0 || !ReadReals(source, data, wanted, values))
        return false;
    stride = data.stride;
    // Every key reads its tangent: the array must cover them all.
    return static_cast<long long>(mKeyCount) * stride <= values.GetCount();
}

bool ColladaSamplerData::ReadChannel(xmlNode* animation, const ColladaElementMap& sources)
{
    if (animation)
        SetElement(animation);
    mKeyCount = 0;
    mOutputStride = 0;
    mTimes.SetCount(0);
    mOutputs.SetCount(0);
    ColladaSupport::DeleteStringArray(mInterpolations);
    mInterpolations = nullptr;
    mInterpolationStride = 0;
    mInterpolationKinds.SetCount(0);
    mInTangents.SetCount(0);
    mOutTangents.SetCount(0);
    mInTangentStride = mOutTangentStride = 0;
    if (!mElement)
        return true;
    const xmlNode* channel = ColladaSupport::FindChildElement(mElement, "channel");
    const ZevString reference = channel ? ColladaSupport::GetSourceReference(channel) : ZevString();
    const xmlNode* sampler = ColladaSupport::FindChildByAttribute(mElement, "id", reference, "");
    const xmlNode* input = ColladaSupport::FindInputSource(sampler, "INPUT", sources);
    const xmlNode* output = ColladaSupport::FindInputSource(sampler, "OUTPUT", sources);
    if (!input || !output) {
        mKeyCount = 0;
        return true;
    }
    const ColladaSourceData times(input, ColladaSourceKind::Reals);
    const ColladaSourceData outputs(output, ColladaSourceKind::Reals);
    if (times.count < 0 || !ReadReals(input, times, times.count, mTimes))
        return false;
    for (int i = 0; i < mTimes.GetCount(); ++i) {
        if (!std::isfinite(mTimes[i]))
            return false;
    }
    mKeyCount = times.count;
    // The outputs hold one group of stride values per key.
    if (outputs.stride < 1 || outputs.count != mKeyCount)
        return false;
    const long long outputCount = outputs.CheckedValueCount();
    if (outputCount < 0 || !ReadReals(output, outputs, outputCount, mOutputs))
        return false;
    mOutputStride = outputs.stride;
    if (const xmlNode* interpolation = ColladaSupport::FindInputSource(sampler, "INTERPOLATION", sources)) {
        const ColladaSourceData names(interpolation, ColladaSourceKind::Names);
        const long long wanted = static_cast<long long>(names.stride) * mKeyCount;
        const long long available =
            wanted > 0 ? static_cast<long long>(names.GetLengthUpTo(static_cast<size_t>(2 * wanted))) : 0;
        if (names.stride < 1 || wanted > (available + 1) / 2)
            return false;
        mInterpolationStride = names.stride;
        const int count = static_cast<int>(wanted);
        if (!(mReadAhead && mReadAhead->TakeKinds(interpolation, count, mInterpolationKinds)) &&
            !ParseColladaInterpolationKinds(names.GetText(), count, mInterpolationKinds))
            return false;
    }
    return ReadTangents(sampler, "IN_TANGENT", sources, mInTangents, mInTangentStride) &&
           ReadTangents(sampler, "OUT_TANGENT", sources, mOutTangents, mOutTangentStride);
}

bool ColladaSamplerData::ToCurve(ZevAnimCurve* curve, int c, double x)
{
    const int S = mOutputStride;
    if (S == 16 || !curve || mKeyCount == 0 || mTimes.GetCount() == 0 || mOutputs.GetCount() == 0 || c < 0 ||
        c >= S)
        return false;
    bool result = true;
    const ZevArray<double>& T = mTimes;
    const ZevArray<double>& O = mOutputs;
    const bool hasIn = mInTangents.GetCount() > 0;
    const bool hasOut = mOutTangents.GetCount() > 0;
    const long long inBase = mInTangentStride == 1 ? 0 : static_cast<long long>(mInTangentStride / S) * c;
    const long long outBase = mOutTangentStride == 1 ? 0 : static_cast<long long>(mOutTangentStride / S) * c;
    const bool inOneValue = mInTangentStride == 1 || mInTangentStride == S;
    const bool outOneValue = mOutTangentStride == 1 || mOutTangentStride == S;
    ColladaKeyWriter keys(curve, mKeyCount, mShareKeyAttributes, mGroupKeys);
    for (int i = 0; i < mKeyCount; ++i) {
        const double value = x * O[i * S + c];
        const int kind = InterpolationKindAt(i);
        if (kind == kColladaLinear) {
            keys.Plain(T[i], value, kKeyLinear);
            continue;
        }
        if (kind == kColladaStep) {
            keys.Step(T[i], value);
            continue;
        }
        const bool hermite = kind == kColladaHermite;
        if (!hermite && kind != kColladaBezier)
            result = false;
        if (!hasIn && !hasOut) {
            keys.Plain(T[i], value, kKeyCubic);
            continue;
        }
        const bool hasNext = i + 1 < mKeyCount;
        const double delta = hasNext ? T[i + 1] - T[i] : 0.0;
        // Keys at equal times have no slope between them.
        const bool span = hasNext && std::fabs(delta) > 0.0;
        const double chord = span ? x * (O[(i + 1) * S + c] - O[i * S + c]) / delta : 0.0;
        double rightSlope = 0.0, nextLeftSlope = 0.0;
        double rightWeight = kOneThird, nextLeftWeight = kOneThird;
        uint32_t flags = 0;
        if (hermite) {
            double tangent = 0.0;
            if (hasIn && hasNext) {
                if (mInTangentStride != S)
                    result = false;
                if (!TangentAt(mInTangents, static_cast<long long>(i + 1) * mInTangentStride + inBase, tangent))
                    result = false;
                nextLeftSlope = chord * tangent;
                flags |= kWeightedNextLeft;
            }
            if (hasOut && hasNext) {
                if (mOutTangentStride != S)
                    result = false;
                tangent = 0.0;
                if (!TangentAt(mOutTangents, static_cast<long long>(i) * S + c, tangent))
                    result = false;
                rightSlope = chord * tangent;
                flags |= kWeightedRight;
            }
            keys.Set(T[i], value, kKeyCubic, kTangentUser, static_cast<float>(rightSlope),
                     static_cast<float>(nextLeftSlope), flags, kOneThird, kOneThird);
            continue;
        }
        const bool nextLinear = hasNext && InterpolationKindAt(i + 1) == kColladaLinear;
        if (nextLinear) {
            nextLeftSlope = chord;
        } else if (hasIn && hasNext) {
            const long long at = static_cast<long long>(i + 1) * mInTangentStride + inBase;
            double pt = 0.0, pv = 0.0;
            if (inOneValue) {
                if (!TangentAt(mInTangents, at, pv))
                    result = false;
                nextLeftSlope = span ? x * pv / (delta / 3.0) : 0.0;
            } else {
                if (!TangentAt(mInTangents, at, pt) || !TangentAt(mInTangents, at + 1, pv))
                    result = false;
                const double dt = T[i + 1] - pt;
                if (std::fabs(dt) < kTangentEpsilon || !span) {
                    nextLeftSlope = 0.0;
                    nextLeftWeight = 0.0;
                } else {
                    nextLeftSlope = (O[(i + 1) * S + c] - pv) * x / dt;
                    nextLeftWeight = dt / delta;
                }
            }
            flags |= kWeightedNextLeft;
        }
        if (hasOut && hasNext) {
            const long long at = static_cast<long long>(i) * mOutTangentStride + outBase;
            double pt = 0.0, pv = 0.0;
            if (outOneValue) {
                if (!TangentAt(mOutTangents, at, pv))
                    result = false;
                rightSlope = span ? x * pv / (delta / 3.0) : 0.0;
            } else {
                if (!TangentAt(mOutTangents, at, pt) || !TangentAt(mOutTangents, at + 1, pv))
                    result = false;
                const double dt = pt - T[i];
                if (std::fabs(dt) < kTangentEpsilon || !span) {
                    rightSlope = 0.0;
                    rightWeight = 0.0;
                } else {
                    rightSlope = (pv - O[i * S + c]) * x / dt;
                    rightWeight = dt / delta;
                }
            }
            flags |= kWeightedRight;
        }
        keys.Set(T[i], value, kKeyCubic, kTangentUser, static_cast<float>(rightSlope),
                 static_cast<float>(nextLeftSlope), flags, static_cast<float>(rightWeight),
                 static_cast<float>(nextLeftWeight));
    }
    return result;
}

bool ColladaSamplerData::ToTransformCurves(ZevNode* node, ZevAnimLayer* layer, double x)
{
    if (mOutputStride != 16)
        return false;
    if (mKeyCount == 0)
        return true;
    if (!node || !layer)
        return false;
    ZevProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    ZevAnimCurve* curves[9] = {};
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < 3; ++k) {
            curves[3 * p + k] = properties[p]->GetCurve(layer, properties[p]->GetName(), kChannels[k], true);
            if (!curves[3 * p + k])
                return false;
        }
    }
    const bool share = mShareKeyAttributes;
    const bool group = mGroupKeys;
    ColladaKeyWriter writers[9] = {
        {curves[0], mKeyCount, share, group}, {curves[1], mKeyCount, share, group},
        {curves[2], mKeyCount, share, group}, {curves[3], mKeyCount, share, group},
        {curves[4], mKeyCount, share, group}, {curves[5], mKeyCount, share, group},
        {curves[6], mKeyCount, share, group}, {curves[7], mKeyCount, share, group},
        {curves[8], mKeyCount, share, group}};
    for (int i = 0; i < mKeyCount; ++i) {
        ZevAffineMatrix matrix;
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col)
                matrix[col].mData[r] = mOutputs[16 * i + 4 * r + col];
        }
        const ZevVector4 t = matrix.GetTranslation();
        const ZevVector4 r = matrix.GetRotation();
        const ZevVector4 s = matrix.GetScaling();
        const double values[9] = {t[0] * x, t[1] * x, t[2] * x, r[0], r[1], r[2], s[0], s[1], s[2]};
        for (int k = 0; k < 9; ++k)
            writers[k].Plain(mTimes[i], values[k], kKeyLinear);
    }
    return true;
}

bool ColladaSamplerData::FromCurve(ZevAnimCurve* curve, double d)
{
    const int n = curve ? curve->KeyGetCount() : 0;
    mKeyCount = n;
    mOutputStride = 1;
    mInterpolationStride = 1;
    mTimes.SetCount(n);
    mOutputs.SetCount(n);
    ColladaSupport::DeleteStringArray(mInterpolations);
    mInterpolationKinds.Clear();
    mInterpolations = ColladaSupport::NewStringArray(n);
    bool bezier = false;
    for (int k = 0; k < n; ++k) {
        mTimes[k] = curve->KeyGetTime(k).GetSeconds();
        mOutputs[k] = curve->KeyGetValue(k) / d;
        const uint32_t interpolation = curve->KeyGetInterpolation(k);
        if (mInterpolations)
            mInterpolations[k] = interpolation == kKeyConstant ? "STEP"
                                 : interpolation == kKeyLinear ? "LINEAR"
                                 : interpolation == kKeyCubic  ? "BEZIER"
                                                               : "";
        bezier = bezier || interpolation == kKeyCubic;
    }
    mInTangents.Clear();
    mOutTangents.Clear();
    mInTangentStride = mOutTangentStride = 0;
    if (bezier) {
        mInTangentStride = mOutTangentStride = 2;
        mInTangents.SetCount(2 * n);
        mOutTangents.SetCount(2 * n);
        for (int k = 0; k < n; ++k) {
            const double v = mOutputs[k];
            if (k > 0) {
                const double delta = mTimes[k] - mTimes[k - 1];
                const double w = curve->KeyGetLeftTangentWeight(k);
                const double s = curve->KeyGetLeftDerivative(k) / d;
                mInTangents[2 * k] = mTimes[k] - w * delta;
                mInTangents[2 * k + 1] = v - s * delta * w;
            }
            if (k + 1 < n) {
                const double delta = mTimes[k + 1] - mTimes[k];
                const double w = curve->KeyGetRightTangentWeight(k);
                const double s = curve->KeyGetRightDerivative(k) / d;
                mOutTangents[2 * k] = mTimes[k] + w * delta;
                mOutTangents[2 * k + 1] = v + s * delta * w;
            }
        }
    }
    return true;
}

bool ColladaSamplerData::WriteAnimation(xmlNode* parent, const char* target, const char* channel)
{
    xmlNode* animation = ColladaSupport::NewChild(parent, "animation");
    const ZevString base = ZevString(target) + "-" + channel;
    const ZevString input = base + "-input", output = base + "-output", interpolation = base + "-interpolation";
    const ZevString inTangent = base + "-intan", outTangent = base + "-outtan";
    ColladaSupport::AddAnimationFloatSource(animation, input, mTimes.GetAt(0), mKeyCount, 1);
    ColladaSupport::AddAnimationFloatSource(animation, output, mOutputs.GetAt(0), mKeyCount, 1);
    ColladaSupport::AddAnimationNameSource(animation, interpolation, mInterpolations, mKeyCount, 1);
    const bool hasIn = mInTangents.GetCount() > 0, hasOut = mOutTangents.GetCount() > 0;
    if (hasIn)
        ColladaSupport::AddAnimationFloatSource(animation, inTangent, mInTangents.GetAt(0), mKeyCount, 2);
    if (hasOut)
        ColladaSupport::AddAnimationFloatSource(animation, outTangent, mOutTangents.GetAt(0), mKeyCount, 2);
    xmlNode* sampler = ColladaSupport::NewChild(animation, "sampler");
    ColladaSupport::SetAttribute(sampler, "id", base);
    AddColladaSamplerInput(sampler, "INPUT", input);
    AddColladaSamplerInput(sampler, "OUTPUT", output);
    AddColladaSamplerInput(sampler, "INTERPOLATION", interpolation);
    if (hasIn)
        AddColladaSamplerInput(sampler, "IN_TANGENT", inTangent);
    if (hasOut)
        AddColladaSamplerInput(sampler, "OUT_TANGENT", outTangent);
    xmlNode* channelElement = ColladaSupport::NewChild(animation, "channel");
    ColladaSupport::SetAttribute(channelElement, "source", ColladaSupport::MakeUrl(base));
    ColladaSupport::SetAttribute(channelElement, "target", ZevString(target) + "/" + channel);
    return true;
}

xmlNode* ColladaSupport::AddAnimationFloatSource(xmlNode* parent, const char* id, const double* values, int count,
                                                 int stride)
{
    if (!parent || (!values && count > 0))
        return nullptr;
    return AddColladaAnimationSource(parent, id, "float",
                                     ColladaJoinNumbers(values, static_cast<long long>(count) * stride), count,
                                     stride, FloatParamType());
}

xmlNode* ColladaSupport::AddAnimationNameSource(xmlNode* parent, const char* id, const ZevString* names, int count,
                                                int stride)
{
    if (!parent || (!names && count > 0))
        return nullptr;
    ZevString text;
    for (long long i = 0; i < static_cast<long long>(count) * stride; ++i) {
        if (i > 0)
            text += ' ';
        text += names[i];
    }
    return AddColladaAnimationSource(parent, id, "name", text, count, stride, NameParamType());
}

const char* ColladaSupport::FloatParamType() { return "float"; }

const char* ColladaSupport::NameParamType() { return "name"; }

ZevString ColladaSupport::MakeUrl(const char* id) { return ZevString("#") + (id ? id : ""); }

void ColladaSupport::OffsetTranslationKeys(ZevNode* node, const double offset[3])
{
    ZevObject* scene = node ? node->GetScene() : nullptr;
    if (!scene)
        return;
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    const ZevCriteria stackCriteria = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layerCriteria = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const int stacks = scene->GetRootProperty().GetSrcObjectCount(stackCriteria);
    for (int s = 0; s < stacks; ++s) {
        auto* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().GetSrcObject(stackCriteria, s));
        const int layers = stack ? stack->GetRootProperty().GetSrcObjectCount(layerCriteria) : 0;
        for (int l = 0; l < layers; ++l) {
            auto* layer = static_cast<ZevAnimLayer*>(stack->GetRootProperty().GetSrcObject(layerCriteria, l));
            for (int k = 0; k < 3; ++k) {
                ZevAnimCurve* curve =
                    node->LclTranslation.GetCurve(layer, node->LclTranslation.GetName(), kChannels[k], false);
                if (!curve)
                    continue;
                curve->KeyModifyBegin();
                for (int key = 0; key < curve->KeyGetCount(); ++key)
                    curve->KeyIncValue(key, static_cast<float>(offset[k]));
                curve->KeyModifyEnd();
            }
        }
    }
}
