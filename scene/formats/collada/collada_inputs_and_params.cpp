// "input" elements, params and effect-parameter elements; the semantic to
// layer-element mapping and the input-source look-up of the reader.

#include "scene/formats/collada/collada_sources.h"

#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_layer_element.h"

namespace {

// Each number but the first gets a space in front, so three values give two spaces, with none at
// either end. An empty list gives an empty text.
ZevString ColladaNumbersText(std::initializer_list<double> values)
{
    ZevString text;
    for (double value : values) {
        if (!text.IsEmpty())
            text += ' ';
        text += ZevString(value);
    }
    return text;
}

// The param builders of this file all end here. A null type leaves the type attribute out, while
// the name is set in every case.
xmlNode* AddColladaNamedParam(xmlNode* parent, const char* name, const char* type, const char* text, int flow)
{
    xmlNode* param = ColladaSupport::NewChild(parent, "param", text);
    ColladaSupport::SetAttribute(param, "name", name);
    if (type)
        ColladaSupport::SetAttribute(param, "type", type);
    // A flow outside the known range leaves the param without a flow attribute.
    ColladaSupport::SetParamFlow(param, flow);
    return param;
}

// Element parameter holding an inner value element with the sid.
xmlNode* AddColladaEffectInner(xmlNode* parent, const char* parameter, const char* inner, const ZevString& text)
{
    xmlNode* element = ColladaSupport::NewChild(parent, parameter);
    xmlNode* value = ColladaSupport::NewChild(element, inner, text);
    // The sid goes on the inner value element, while the node returned is the outer one.
    // AddEffectBool and AddEffectValue differ: they put the sid on the parameter element itself.
    ColladaSupport::SetAttribute(value, "sid", parameter);
    return element;
}

// A null id leaves the input without a source attribute. Otherwise the "#" makes the id a
// reference within the same document: "pos" becomes "#pos".
void AddColladaReference(xmlNode* input, const char* sourceId)
{
    if (sourceId)
        ColladaSupport::SetAttribute(input, "source", ZevString("#") + sourceId);
}

} // namespace

xmlNode* ColladaSupport::AddDouble3Param(xmlNode* parent, const char* name, const ZevDouble3& value, int flow)
{
    return AddColladaNamedParam(parent, name, "float3",
                                ColladaNumbersText({value.mData[0], value.mData[1], value.mData[2]}), flow);
}

xmlNode* ColladaSupport::AddVector3Param(xmlNode* parent, const char* name, const ZevVector4& value, int flow)
{
    // The first three components are written to match the float3 type; the fourth is dropped.
    return AddColladaNamedParam(parent, name, "float3", ColladaNumbersText({value[0], value[1], value[2]}), flow);
}

xmlNode* ColladaSupport::AddFloatParam(xmlNode* parent, const char* name, double value, int flow)
{
    return AddColladaNamedParam(parent, name, "float", ZevString(value), flow);
}

xmlNode* ColladaSupport::AddBoolParam(xmlNode* parent, const char* name, bool value, int flow)
{
    // The value is written as an upper-case word, so whatever compares the text has to expect that
    // case.
    return AddColladaNamedParam(parent, name, "bool", value ? "TRUE" : "FALSE", flow);
}

xmlNode* ColladaSupport::AddParam(xmlNode* parent, const char* name, const char* type, const char* text, int flow)
{
    return AddColladaNamedParam(parent, name, type, text, flow);
}

void ColladaSupport::SetParamFlow(xmlNode* element, int flow)
{
    // The flow constant indexes this table directly, so the order of the names has to follow the
    // constants from kFlowIn to kFlowInOut. A new constant needs its name here and a wider range
    // check below.
    static const char* const kFlows[] = {"IN", "OUT", "INOUT"};
    if (flow >= kFlowIn && flow <= kFlowInOut)
        ColladaSupport::SetAttribute(element, "flow", kFlows[flow]);
}

xmlNode* ColladaSupport::AddEffectColor(xmlNode* parent, const char* parameter, double red, double green,
                                        double blue)
{
    // Alpha is fixed at 1.0, so the element still carries four numbers; AddEffectColor4 takes the
    // alpha from the caller.
    return AddColladaEffectInner(parent, parameter, "color", ColladaNumbersText({red, green, blue, 1.0}));
}

xmlNode* ColladaSupport::AddEffectColor4(xmlNode* parent, const char* parameter, double red, double green,
                                         double blue, double alpha)
{
    return AddColladaEffectInner(parent, parameter, "color", ColladaNumbersText({red, green, blue, alpha}));
}

xmlNode* ColladaSupport::AddEffectFloat(xmlNode* parent, const char* parameter, double value)
{
    return AddColladaEffectInner(parent, parameter, "float", ZevString(value));
}

xmlNode* ColladaSupport::AddEffectFloat3(xmlNode* parent, const char* parameter, double a, double b, double c)
{
    return AddColladaEffectInner(parent, parameter, "float3", ColladaNumbersText({a, b, c}));
}

xmlNode* ColladaSupport::AddEffectBool(xmlNode* parent, const char* parameter, bool value)
{
    // The value is the text of the parameter element, and a child element named type follows it.
    // There is no inner value element as with the float and color parameters.
    xmlNode* element = ColladaSupport::NewChild(parent, parameter, value ? "TRUE" : "FALSE");
    ColladaSupport::SetAttribute(element, "sid", parameter);
    ColladaSupport::NewChild(element, "type", "bool");
    return element;
}

xmlNode* ColladaSupport::AddEffectValue(xmlNode* parent, const char* parameter, const char* innerName,
                                        const char* text)
{
    xmlNode* element = ColladaSupport::NewChild(parent, parameter, text);
    ColladaSupport::SetAttribute(element, "sid", parameter);
    // A null inner name leaves the parameter element with its text alone.
    if (innerName)
        ColladaSupport::NewChild(element, innerName, text);
    return element;
}

// For offset and set, -1 means that the attribute is left out. Zero is a real value and is
// written: offset 0 with set -1 gives an input with offset="0" and no set.
xmlNode* ColladaSupport::AddInput(xmlNode* parent, const char* semantic, const char* sourceId, int offset, int set)
{
    xmlNode* input = ColladaSupport::NewChild(parent, "input");
    ColladaSupport::SetAttribute(input, "semantic", semantic);
    if (offset != -1)
        ColladaSupport::SetAttribute(input, "offset", ZevString(offset));
    if (set != -1)
        ColladaSupport::SetAttribute(input, "set", ZevString(set));
    AddColladaReference(input, sourceId);
    return input;
}

// Works like AddInput, but writes its number as idx and has no set. Again -1 leaves the attribute
// out and 0 is written.
xmlNode* ColladaSupport::AddIndexedInput(xmlNode* parent, const char* semantic, const char* sourceId, int index)
{
    xmlNode* input = ColladaSupport::NewChild(parent, "input");
    ColladaSupport::SetAttribute(input, "semantic", semantic);
    if (index != -1)
        ColladaSupport::SetAttribute(input, "idx", ZevString(index));
    AddColladaReference(input, sourceId);
    return input;
}

// A null semantic is read as an empty name and ends at the last line, as does a name not listed:
// Unknown with 0. Callers can test for that pair before they rely on the number, which is 2 for UV
// and 3 for the other known types.
ColladaLayerElementType ColladaSupport::GetLayerElementType(const char* semantic)
{
    const ZevString name(semantic ? semantic : "");
    if (name == "NORMAL")
        return {ZevLayerElement::Normal, 3};
    if (name == "COLOR")
        return {ZevLayerElement::VertexColor, 3};
    if (name == "UV" || name == "TEXCOORD")
        return {ZevLayerElement::UV, 2};
    if (name == "TEXTANGENT")
        return {ZevLayerElement::Tangent, 3};
    if (name == "TEXBINORMAL")
        return {ZevLayerElement::Binormal, 3};
    return {ZevLayerElement::Unknown, 0};
}

// The look-up takes two steps: the input child with this semantic, then the element its source
// reference names in the map. Null comes back when either step finds nothing, so the result does
// not tell a missing input from a reference to an unknown id.
xmlNode* ColladaSupport::FindInputSource(const xmlNode* element, const char* semantic,
                                         const ColladaElementMap& sources)
{
    xmlNode* input = FindChildByAttribute(element, "semantic", semantic, "");
    if (!input)
        return nullptr;
    const auto* found = sources.Find(GetSourceReference(input));
    return found ? found->value : nullptr;
}
