#pragma once

// One COLLADA animation sampler between the document and animation curves:
// read from an "animation" element and written into curve keys (one
// component per curve, or a node's nine transform curves for matrices), or
// filled from a curve and written as an "animation" element.

#include "scene/formats/collada/collada_element_handle.h"
#include "scene/formats/collada/collada_interpolation_kinds.h"
#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_array.h"

class ColladaSourceData;
class ColladaSourceReadAhead;
class ZevAnimCurve;
class ZevAnimLayer;
class ZevNode;

class ColladaSamplerData : public ColladaElementHandle {
public:
    ColladaSamplerData();
    ~ColladaSamplerData() override;

    // The element (when given) becomes the handle's; its first channel's
    // sampler is read through the source map. False when a count in the
    // document does not match its array, or a tangent array is too short
    // for its keys. What an earlier read left is replaced; the storage of
    // the arrays is kept for the next sampler.
    bool ReadChannel(xmlNode* animation, const ColladaElementMap& sources);
    // Values parsed ahead are taken from here instead of parsing the
    // texts again (null, the default: every text is parsed here).
    void SetSourceReadAhead(ColladaSourceReadAhead* readAhead) { mReadAhead = readAhead; }
    int GetOutputStride() const { return mOutputStride; }
    int GetKeyCount() const { return mKeyCount; }
    // Component c of the outputs into the curve, values, slopes and chords
    // scaled by the factor. False for matrices, no keys, a null curve, an
    // unknown interpolation or a Hermite tangent stride other than the
    // output stride.
    bool ToCurve(ZevAnimCurve* curve, int component, double factor);
    // On (the default), keys whose attribute words equal a recent key's
    // are appended sharing its record; off, every key takes the general
    // path. The curves' keys, words and neighbour sharing are the same.
    void SetKeyAttributeSharing(bool on) { mShareKeyAttributes = on; }
    // On (the default), sharing keys whose times rise are gathered and
    // handed to the curve in one pass, holding the records adding them one
    // by one leaves; off, each key is added as it comes. The curves are the
    // same either way.
    void SetKeyGrouping(bool on) { mGroupKeys = on; }
    // float4x4 outputs into the node's translation, rotation and scaling
    // curves of the layer; translations scaled by the factor.
    bool ToTransformCurves(ZevNode* node, ZevAnimLayer* layer, double factor);
    // The keys of a curve, values divided by the divisor; Bezier keys
    // bring two-value tangents.
    bool FromCurve(ZevAnimCurve* curve, double divisor);
    // An "animation" under the parent driving target "/" channel.
    bool WriteAnimation(xmlNode* parent, const char* target, const char* channel);

private:
    // The wanted reals of the source into values, taken from the values
    // parsed ahead when there are any.
    bool ReadReals(const xmlNode* source, const ColladaSourceData& data, long long wanted, ZevArray<double>& values);
    bool ReadTangents(const xmlNode* sampler, const char* semantic, const ColladaElementMap& sources,
                      ZevArray<double>& values, int& stride);
    // The tangent value at the index, false when outside the array.
    static bool TangentAt(const ZevArray<double>& values, long long index, double& value);

    int mKeyCount = 0;
    ZevArray<double> mTimes;
    ZevArray<double> mOutputs;
    int mOutputStride = 0;
    ZevString* mInterpolations = nullptr;
    int mInterpolationStride = 0;
    // A read sampler's interpolation names as kinds, one byte per name
    // instead of a string each (documents carry one per key).
    ZevArray<unsigned char> mInterpolationKinds;
    // The kind of the index-th name, read or filled; LINEAR without names.
    // Asked once or twice per key: the kinds read are looked up here.
    int InterpolationKindAt(int index) const
    {
        const long long at = static_cast<long long>(index) * mInterpolationStride;
        if (mInterpolationKinds.GetCount() > 0)
            return at < mInterpolationKinds.GetCount() ? static_cast<int>(mInterpolationKinds[static_cast<int>(at)])
                                                       : static_cast<int>(kColladaLinear);
        return FilledInterpolationKindAt(at);
    }
    int FilledInterpolationKindAt(long long at) const;
    ZevArray<double> mInTangents;
    int mInTangentStride = 0;
    ZevArray<double> mOutTangents;
    int mOutTangentStride = 0;
    bool mShareKeyAttributes = true;
    bool mGroupKeys = true;
    ColladaSourceReadAhead* mReadAhead = nullptr;
};

namespace ColladaSupport {

// A "source" of n x stride values (or names) with its accessor; null for a
// null parent or null values.
xmlNode* AddAnimationFloatSource(xmlNode* parent, const char* id, const double* values, int count, int stride);
xmlNode* AddAnimationNameSource(xmlNode* parent, const char* id, const ZevString* names, int count, int stride);
const char* FloatParamType();
const char* NameParamType();
ZevString MakeUrl(const char* id);
// Adds the offset to every key of the node's translation curves X, Y, Z in
// every stack and layer of its scene.
void OffsetTranslationKeys(ZevNode* node, const double offset[3]);

} // namespace ColladaSupport
