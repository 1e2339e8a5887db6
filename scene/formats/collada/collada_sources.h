#pragma once

// COLLADA "source" elements, their arrays, accessors and params, "input"
// elements and the effect-parameter elements: the builders the writer
// uses, and the look-ups the reader uses.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_vector.h"

class ZevAffineMatrix;
class ZevMatrix;

// A colour as sources carry it.
struct ColladaColor {
    double red;
    double green;
    double blue;
    double alpha;
};

// The layer-element kind an input semantic fills and its component count.
struct ColladaLayerElementType {
    int type;
    int components;
};

namespace ColladaSupport {

// Flow values of params: 0 "IN", 1 "OUT", 2 "INOUT"; others write none.
enum ParamFlow { kFlowIn = 0, kFlowOut = 1, kFlowInOut = 2 };

// ---- arrays
ZevString GetArrayElementName(const char* valueType);
xmlNode* AddArrayElement(xmlNode* parent, const char* valueType, const char* text, const char* id, int count);
void WriteVector3Array(xmlNode* parent, const char* id, const ZevArray<ZevVector4>& values);
void WriteVector2Array(xmlNode* parent, const char* id, const ZevArray<ZevVector2>& values);
void WriteColorArray(xmlNode* parent, const char* id, const ZevArray<ColladaColor>& values);
void WriteDoubleArray(xmlNode* parent, const char* id, const ZevArray<double>& values);
void WriteNameArray(xmlNode* parent, const char* id, const ZevStringList& names);

// ---- sources (the array reference is "#" + id + "-array")
xmlNode* AddVector3Source(xmlNode* parent, const char* id, const ZevArray<ZevVector4>& values);
// The same from points held elsewhere (a mesh's own), without a copy.
xmlNode* AddVector3Source(xmlNode* parent, const char* id, const ZevVector4* values, int count);
xmlNode* AddVector2Source(xmlNode* parent, const char* id, const ZevArray<ZevVector2>& values);
xmlNode* AddVector2Source(xmlNode* parent, const char* id, const ZevVector2* values, int count);
xmlNode* AddColorSource(xmlNode* parent, const char* id, const ZevArray<ColladaColor>& values);
xmlNode* AddDoubleSource(xmlNode* parent, const char* id, const ZevStringList& paramNames,
                         const ZevArray<double>& values, bool common);
xmlNode* AddNameSource(xmlNode* parent, const char* id, const ZevStringList& names, const char* paramType,
                       bool common);
xmlNode* AddAffineMatrixSource(xmlNode* parent, const char* id, const ZevArray<ZevAffineMatrix>& matrices);
xmlNode* AddMatrixSource(xmlNode* parent, const char* id, const ZevArray<ZevMatrix>& matrices);
xmlNode* AddDoubleSourceWithTechnique(xmlNode* parent, const char* id, const char* paramName,
                                      const ZevArray<double>& values, int stride, const char* paramType,
                                      bool common);
xmlNode* AddColorSourceCommonProfile(xmlNode* source, const char* id, const ZevArray<ColladaColor>& values);

// ---- accessors and techniques
xmlNode* AddXYZAccessor(xmlNode* parent, const char* arrayReference, int count);
xmlNode* AddSTAccessor(xmlNode* parent, const char* arrayReference, int count);
xmlNode* AddColorAccessor(xmlNode* source, const char* id, const ZevArray<ColladaColor>& values);
// The accessor of four-component colours ("R", "G", "B", "A") alone.
xmlNode* AddRGBAAccessor(xmlNode* parent, const char* arrayReference, int count);
xmlNode* AddAccessor(xmlNode* parent, const char* arrayReference, int count, int stride, const char* paramName,
                     const char* paramType);
xmlNode* AddAccessorWithFlow(xmlNode* parent, const char* arrayReference, int count, int stride,
                             const char* paramName, const char* paramType);
xmlNode* AddXYZTechnique(xmlNode* parent, const char* profile, const char* arrayReference, int count);
xmlNode* AddSTTechnique(xmlNode* parent, const char* profile, const char* arrayReference, int count);
xmlNode* AddTechnique(xmlNode* parent, const char* profile);

// ---- params
xmlNode* AddDouble3Param(xmlNode* parent, const char* name, const ZevDouble3& value, int flow);
xmlNode* AddVector3Param(xmlNode* parent, const char* name, const ZevVector4& value, int flow);
xmlNode* AddFloatParam(xmlNode* parent, const char* name, double value, int flow);
xmlNode* AddBoolParam(xmlNode* parent, const char* name, bool value, int flow);
xmlNode* AddParam(xmlNode* parent, const char* name, const char* type, const char* text, int flow);
void SetParamFlow(xmlNode* element, int flow);

// ---- effect parameters (each returns the element named parameter)
xmlNode* AddEffectColor(xmlNode* parent, const char* parameter, double red, double green, double blue);
xmlNode* AddEffectColor4(xmlNode* parent, const char* parameter, double red, double green, double blue,
                         double alpha);
xmlNode* AddEffectFloat(xmlNode* parent, const char* parameter, double value);
xmlNode* AddEffectFloat3(xmlNode* parent, const char* parameter, double a, double b, double c);
xmlNode* AddEffectBool(xmlNode* parent, const char* parameter, bool value);
xmlNode* AddEffectValue(xmlNode* parent, const char* parameter, const char* innerName, const char* text);

// ---- inputs
xmlNode* AddInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset, int set);
xmlNode* AddIndexedInput(xmlNode* parent, const char* semantic, const char* sourceId, int index);
ColladaLayerElementType GetLayerElementType(const char* semantic);
// The source of the first child whose "semantic" equals the given one.
xmlNode* FindInputSource(const xmlNode* element, const char* semantic, const ColladaElementMap& sources);

} // namespace ColladaSupport
