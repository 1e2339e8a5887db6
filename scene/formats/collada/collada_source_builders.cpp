// Building "source" elements: arrays, accessors and their params.

#include "scene/formats/collada/collada_sources.h"

#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_xml_text.h"

namespace {

void SetColladaIntAttribute(xmlNode* element, const char* name, int value)
{
    ColladaSupport::SetAttribute(element, name, ZevString(value));
}

// The suffix must match the id the array is written under: "pos" gives "#pos-array" for an array
// with the id "pos-array".
ZevString ColladaArrayReference(const char* id) { return ZevString("#") + id + "-array"; }

// The item lines become the text of a float array element.
template <typename Item, typename Component>
void AddColladaItemLines(xmlNode* parent, const char* id, const Item* items, int count, int components,
                         Component component)
{
    // Room for "-999.999999" and its separator per component, so that
    // coordinates in the hundreds do not grow (and copy) the text at its end;
    // room never written is never touched.
    ColladaTextBuilder text(1 + static_cast<size_t>(count) * components * 12);
    ColladaAppendItemLines(text, items, count, components, component);
    // The element is created without text and then receives the built text. Its count is in single
    // values, not items: 5 items of 3 components give 15.
    text.MoveIntoElement(ColladaSupport::AddArrayElement(parent, "float", nullptr, id, components * count));
}

// Only the first three components are written; the fourth of each ZevVector4 is left out, matching
// the stride of 3 in the X, Y, Z accessors.
void AddColladaVector3Lines(xmlNode* parent, const char* id, const ZevVector4* values, int count)
{
    AddColladaItemLines(parent, id, values, count, 3, [](const ZevVector4& v, int c) { return v[c]; });
}

void AddColladaVector2Lines(xmlNode* parent, const char* id, const ZevVector2* values, int count)
{
    AddColladaItemLines(parent, id, values, count, 2, [](const ZevVector2& v, int c) { return v[c]; });
}

// Adds one param per name, in the order of the components in the array. A null flow leaves that
// attribute out. The accessor is handed back so that callers can return the result directly.
xmlNode* AddColladaParams(xmlNode* accessor, std::initializer_list<const char*> names, const char* type,
                          const char* flow)
{
    for (const char* name : names) {
        xmlNode* param = ColladaSupport::NewChild(accessor, "param");
        ColladaSupport::SetAttribute(param, "name", name);
        ColladaSupport::SetAttribute(param, "type", type);
        if (flow)
            ColladaSupport::SetAttribute(param, "flow", flow);
    }
    return accessor;
}

// Here the count is in items, unlike the count of the array, which is in values. An array of 15
// values read with stride "3" has an accessor count of 5. The params are left to the caller.
xmlNode* AddColladaAccessorUnder(xmlNode* parent, const char* arrayReference, int count, const char* stride)
{
    xmlNode* accessor = ColladaSupport::NewChild(parent, "accessor");
    ColladaSupport::SetAttribute(accessor, "source", arrayReference);
    SetColladaIntAttribute(accessor, "count", count);
    ColladaSupport::SetAttribute(accessor, "stride", stride);
    return accessor;
}

// Sixteen entries of each matrix, written row by row in COLLADA order.
template <typename Matrix>
xmlNode* AddColladaMatrixSource(xmlNode* parent, const char* id, const ZevArray<Matrix>& matrices)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    ZevArray<double> flat;
    // Sized up front because the loops below store by index instead of appending.
    flat.SetCount(16 * matrices.GetCount());
    for (int i = 0; i < matrices.GetCount(); ++i) {
        for (int r = 0; r < 4; ++r) {
            // Row and column change places on the way: entry [3][0] goes to index 3, [3][1] to 7
            // and [3][2] to 11, so the fourth row of the matrix becomes the fourth column of the
            // written text.
            for (int c = 0; c < 4; ++c)
                flat[16 * i + 4 * c + r] = matrices[i][r].mData[c];
        }
    }
    // WriteDoubleArray breaks the line after 16 values, which puts each matrix on a line of its
    // own.
    ColladaSupport::WriteDoubleArray(source, ZevString(id) + "-array", flat);
    xmlNode* accessor = AddColladaAccessorUnder(ColladaSupport::NewChild(source, "technique_common"),
                                                ColladaArrayReference(id), matrices.GetCount(), "16");
    // A single param of type float4x4 stands for all 16 values of the stride, so there is no param
    // per entry.
    xmlNode* param = ColladaSupport::NewChild(accessor, "param");
    ColladaSupport::SetAttribute(param, "type", "float4x4");
    return source;
}

} // namespace

// The match is exact, and a null or unknown type gives an empty string. AddArrayElement relies on
// that to choose its fallback, so a new type needs its case here.
ZevString ColladaSupport::GetArrayElementName(const char* valueType)
{
    const ZevString type(valueType ? valueType : "");
    if (type == "float")
        return "float_array";
    if (type == "name")
        return "Name_array";
    if (type == "int")
        return "int_array";
    if (type == "bool")
        return "bool_array";
    if (type == "IDREF")
        return "IDREF_array";
    return ZevString();
}

// The count is written as given and not checked against the text, so the caller must pass the
// number of values. With a null text the element starts without content, for callers that move a
// built text into it afterwards.
xmlNode* ColladaSupport::AddArrayElement(xmlNode* parent, const char* valueType, const char* text, const char* id,
                                         int count)
{
    const ZevString name = GetArrayElementName(valueType);
    // A type without an element name of its own becomes a generic "array" element, and the type is
    // then kept in an attribute so that it is not lost.
    xmlNode* array = ColladaSupport::NewChild(parent, name.IsEmpty() ? "array" : name.Buffer(), text);
    if (name.IsEmpty())
        ColladaSupport::SetAttribute(array, "type", valueType ? valueType : "");
    ColladaSupport::SetAttribute(array, "id", id);
    SetColladaIntAttribute(array, "count", count);
    return array;
}

void ColladaSupport::WriteVector3Array(xmlNode* parent, const char* id, const ZevArray<ZevVector4>& values)
{
    AddColladaVector3Lines(parent, id, values.GetArray(), values.GetCount());
}

void ColladaSupport::WriteVector2Array(xmlNode* parent, const char* id, const ZevArray<ZevVector2>& values)
{
    AddColladaVector2Lines(parent, id, values.GetArray(), values.GetCount());
}

void ColladaSupport::WriteColorArray(xmlNode* parent, const char* id, const ZevArray<ColladaColor>& values)
{
    // The order red, green, blue, alpha must agree with the R, G, B, A params that the colour
    // accessors add.
    AddColladaItemLines(parent, id, values.GetArray(), values.GetCount(), 4, [](const ColladaColor& v, int c) {
        return c == 0 ? v.red : c == 1 ? v.green : c == 2 ? v.blue : v.alpha;
    });
}

void ColladaSupport::WriteDoubleArray(xmlNode* parent, const char* id, const ZevArray<double>& values)
{
    // The count is widened before the multiplication, as an int product would overflow above some
    // 214 million values. Ten characters per value is an estimate of the room needed, not a limit
    // on the length of a number.
    ColladaTextBuilder text(1 + static_cast<size_t>(values.GetCount()) * 10);
    text.Append('\n');
    for (int i = 0; i < values.GetCount(); ++i) {
        // Sixteen values to a line: 40 values make lines of 16, 16 and 8. The separator comes
        // before the value, so nothing trails the last one.
        text.Append(i % 16 == 0 ? '\n' : ' ');
        text.Append(values[i]);
    }
    text.MoveIntoElement(AddArrayElement(parent, "float", nullptr, id, values.GetCount()));
}

// Names are separated by one blank or line break each, and the line breaks serve only to keep the
// text readable.
void ColladaSupport::WriteNameArray(xmlNode* parent, const char* id, const ZevStringList& names)
{
    ColladaTextBuilder text;
    size_t running = 0;
    for (int i = 0; i < names.GetCount(); ++i) {
        const ZevString name(names.GetStringAt(i));
        running += name.GetLength();
        // The sum counts letters without separators and includes the name about to be written.
        // With names of 30 letters it runs 30, 60, 90, so the third name opens a new line. The sum
        // then restarts at 0, without counting that name, so later lines hold three such names.
        if (running > 70) {
            text.Append('\n');
            running = 0;
        } else {
            text.Append(' ');
        }
        text.Append(name);
    }
    AddArrayElement(parent, "name", text.Text(), id, names.GetCount());
}

xmlNode* ColladaSupport::AddVector3Source(xmlNode* parent, const char* id, const ZevArray<ZevVector4>& values)
{
    return AddVector3Source(parent, id, values.GetArray(), values.GetCount());
}

// Builds the source in two steps, the array and then the accessor that refers to it. The values
// are only read, and count is the number of vectors. Returns the source, not the accessor.
xmlNode* ColladaSupport::AddVector3Source(xmlNode* parent, const char* id, const ZevVector4* values, int count)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    if (id)
        ColladaSupport::SetAttribute(source, "id", id);
    // Stands in for a null id, so that the array id and the reference to it can still be put
    // together from a string and agree with each other.
    const ZevString sourceId(id ? id : "");
    // The array goes in before technique_common, the order the COLLADA schema sets for the
    // children of a source.
    AddColladaVector3Lines(source, sourceId + "-array", values, count);
    AddXYZAccessor(source, ColladaArrayReference(sourceId), count);
    return source;
}

xmlNode* ColladaSupport::AddVector2Source(xmlNode* parent, const char* id, const ZevArray<ZevVector2>& values)
{
    return AddVector2Source(parent, id, values.GetArray(), values.GetCount());
}

// The two-component counterpart of AddVector3Source, with the same handling of a null id; its
// params are S and T, so it suits texture coordinates.
xmlNode* ColladaSupport::AddVector2Source(xmlNode* parent, const char* id, const ZevVector2* values, int count)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    if (id)
        ColladaSupport::SetAttribute(source, "id", id);
    const ZevString sourceId(id ? id : "");
    AddColladaVector2Lines(source, sourceId + "-array", values, count);
    AddSTAccessor(source, ColladaArrayReference(sourceId), count);
    return source;
}

// AddColorAccessor writes the array as well as the accessor, so no separate array call belongs
// here; adding one would give two arrays with the same id.
xmlNode* ColladaSupport::AddColorSource(xmlNode* parent, const char* id, const ZevArray<ColladaColor>& values)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    AddColorAccessor(source, id, values);
    return source;
}

// The number of param names decides how the flat values are grouped. Three names and 12 values
// give a count of 4 and a stride of 3; no names make each value an item of its own.
xmlNode* ColladaSupport::AddDoubleSource(xmlNode* parent, const char* id, const ZevStringList& paramNames,
                                         const ZevArray<double>& values, bool common)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    WriteDoubleArray(source, ZevString(id) + "-array", values);
    xmlNode* technique = ColladaSupport::NewChild(source, common ? "technique_common" : "technique");
    // A plain technique has to name its profile, while technique_common takes none.
    if (!common)
        ColladaSupport::SetAttribute(technique, "profile", "MAYA");
    const int k = paramNames.GetCount();
    xmlNode* accessor = ColladaSupport::NewChild(technique, "accessor");
    ColladaSupport::SetAttribute(accessor, "source", ColladaArrayReference(id));
    // The test for 0 also prevents a division by zero. The division rounds down, so values that do
    // not fill a last item are not counted by the accessor, though they are still in the array.
    SetColladaIntAttribute(accessor, "count", k == 0 ? values.GetCount() : values.GetCount() / k);
    // The stride is left out for one value per item, since COLLADA takes a missing stride as 1.
    if (k > 1)
        SetColladaIntAttribute(accessor, "stride", k);
    // Without names the accessor still gets one unnamed float param to describe its single value.
    if (k == 0)
        ColladaSupport::SetAttribute(ColladaSupport::NewChild(accessor, "param"), "type", "float");
    for (int i = 0; i < k; ++i) {
        xmlNode* param = ColladaSupport::NewChild(accessor, "param");
        const char* name = paramNames.GetStringAt(i);
        // An empty name only leaves the attribute out. The param itself stays, because each one
        // stands for a position within the stride.
        if (name && *name)
            ColladaSupport::SetAttribute(param, "name", name);
        ColladaSupport::SetAttribute(param, "type", "float");
    }
    return source;
}

// Each name is an item of its own, so the accessor count equals the array count and no stride is
// written. The type of the one, unnamed param is the caller's choice.
xmlNode* ColladaSupport::AddNameSource(xmlNode* parent, const char* id, const ZevStringList& names,
                                       const char* paramType, bool common)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    WriteNameArray(source, ZevString(id) + "-array", names);
    xmlNode* technique = ColladaSupport::NewChild(source, common ? "technique_common" : "technique");
    if (!common)
        ColladaSupport::SetAttribute(technique, "profile", "MAYA");
    xmlNode* accessor = ColladaSupport::NewChild(technique, "accessor");
    ColladaSupport::SetAttribute(accessor, "source", ColladaArrayReference(id));
    SetColladaIntAttribute(accessor, "count", names.GetCount());
    ColladaSupport::SetAttribute(ColladaSupport::NewChild(accessor, "param"), "type", paramType);
    return source;
}

xmlNode* ColladaSupport::AddAffineMatrixSource(xmlNode* parent, const char* id,
                                               const ZevArray<ZevAffineMatrix>& matrices)
{
    // Both matrix classes go through the same template, which needs rows reached by index with
    // their entries in mData; the transposing is therefore the same for both.
    return AddColladaMatrixSource(parent, id, matrices);
}

xmlNode* ColladaSupport::AddMatrixSource(xmlNode* parent, const char* id, const ZevArray<ZevMatrix>& matrices)
{
    return AddColladaMatrixSource(parent, id, matrices);
}

xmlNode* ColladaSupport::AddDoubleSourceWithTechnique(xmlNode* parent, const char* id, const char* paramName,
                                                      const ZevArray<double>& values, int stride,
                                                      const char* paramType, bool common)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id);
    WriteDoubleArray(source, ZevString(id) + "-array", values);
    xmlNode* technique = ColladaSupport::NewChild(source, "technique");
    ColladaSupport::SetAttribute(technique, "profile", common ? "technique_common" : "MAYA");
    // A zero or negative stride is treated as 1, which keeps the division below valid. With 12
    // values, a stride of 4 gives 3 items and a stride of 0 gives 12.
    const int step = stride > 0 ? stride : 1;
    AddAccessorWithFlow(technique, ColladaArrayReference(id), values.GetCount() / step, step, paramName, paramType);
    return source;
}

// Fills a source that the caller has already created and returns that same element. The id is used
// for the array and the reference to it, but is not set on the source here.
xmlNode* ColladaSupport::AddColorSourceCommonProfile(xmlNode* source, const char* id,
                                                     const ZevArray<ColladaColor>& values)
{
    WriteColorArray(source, ZevString(id) + "-array", values);
    xmlNode* technique = ColladaSupport::NewChild(source, "technique");
    ColladaSupport::SetAttribute(technique, "profile", "COMMON");
    xmlNode* accessor = AddColladaAccessorUnder(technique, ColladaArrayReference(id), values.GetCount(), "4");
    // The flow is given as OUT here, whereas AddRGBAAccessor writes the same four params without
    // one.
    AddColladaParams(accessor, {"R", "G", "B", "A"}, "double", "OUT");
    return source;
}

// Creates the technique_common element itself, so the parent should be the source. The reference
// is written as given and must already carry its "#". Returns the accessor, not the technique.
xmlNode* ColladaSupport::AddXYZAccessor(xmlNode* parent, const char* arrayReference, int count)
{
    xmlNode* accessor = AddColladaAccessorUnder(ColladaSupport::NewChild(parent, "technique_common"), arrayReference, count, "3");
    return AddColladaParams(accessor, {"X", "Y", "Z"}, "float", nullptr);
}

// Works like AddXYZAccessor with a stride of 2; the two params must stay in step with that stride.
xmlNode* ColladaSupport::AddSTAccessor(xmlNode* parent, const char* arrayReference, int count)
{
    xmlNode* accessor = AddColladaAccessorUnder(ColladaSupport::NewChild(parent, "technique_common"), arrayReference, count, "2");
    return AddColladaParams(accessor, {"S", "T"}, "float", nullptr);
}

// Writes the array first and then the accessor that points to it, both under the source. What
// comes back is the accessor, which is why AddColorSource keeps its own pointer to the source.
xmlNode* ColladaSupport::AddColorAccessor(xmlNode* source, const char* id, const ZevArray<ColladaColor>& values)
{
    WriteColorArray(source, ZevString(id) + "-array", values);
    return AddRGBAAccessor(source, ColladaArrayReference(id), values.GetCount());
}

// Adds only the accessor: the array under the reference must be written separately, with four
// values per item.
xmlNode* ColladaSupport::AddRGBAAccessor(xmlNode* parent, const char* arrayReference, int count)
{
    xmlNode* accessor = AddColladaAccessorUnder(ColladaSupport::NewChild(parent, "technique_common"), arrayReference,
                                                count, "4");
    return AddColladaParams(accessor, {"R", "G", "B", "A"}, "double", nullptr);
}

// Places the accessor directly under the parent, so the caller supplies the technique. One param
// is added whatever the stride, with its name left out when null or empty. As in AddDoubleSource,
// a stride of 1 is not written.
xmlNode* ColladaSupport::AddAccessor(xmlNode* parent, const char* arrayReference, int count, int stride,
                                     const char* paramName, const char* paramType)
{
    xmlNode* accessor = ColladaSupport::NewChild(parent, "accessor");
    ColladaSupport::SetAttribute(accessor, "source", arrayReference);
    SetColladaIntAttribute(accessor, "count", count);
    if (stride != 1)
        SetColladaIntAttribute(accessor, "stride", stride);
    xmlNode* param = ColladaSupport::NewChild(accessor, "param");
    if (paramName && *paramName)
        ColladaSupport::SetAttribute(param, "name", paramName);
    ColladaSupport::SetAttribute(param, "type", paramType);
    return accessor;
}

xmlNode* ColladaSupport::AddAccessorWithFlow(xmlNode* parent, const char* arrayReference, int count, int stride,
                                             const char* paramName, const char* paramType)
{
    xmlNode* accessor = AddAccessor(parent, arrayReference, count, stride, paramName, paramType);
    // AddAccessor has just made exactly one param, so the child found by name is that one. With
    // several params this lookup would not be enough to mark them all.
    SetParamFlow(FindChildElement(accessor, "param"), kFlowOut);
    return accessor;
}

// Unlike AddXYZAccessor, this puts the accessor under a technique with the given profile, marks
// the params as OUT and returns the technique, so that the caller can add more to it.
xmlNode* ColladaSupport::AddXYZTechnique(xmlNode* parent, const char* profile, const char* arrayReference, int count)
{
    xmlNode* technique = AddTechnique(parent, profile);
    AddColladaParams(AddColladaAccessorUnder(technique, arrayReference, count, "3"), {"X", "Y", "Z"}, "float", "OUT");
    return technique;
}

// The S, T form of AddXYZTechnique: count is again in items, here of two values each, and the
// technique is returned.
xmlNode* ColladaSupport::AddSTTechnique(xmlNode* parent, const char* profile, const char* arrayReference, int count)
{
    xmlNode* technique = AddTechnique(parent, profile);
    AddColladaParams(AddColladaAccessorUnder(technique, arrayReference, count, "2"), {"S", "T"}, "float", "OUT");
    return technique;
}

xmlNode* ColladaSupport::AddTechnique(xmlNode* parent, const char* profile)
{
    xmlNode* technique = ColladaSupport::NewChild(parent, "technique");
    ColladaSupport::SetAttribute(technique, "profile", profile);
    return technique;
}
