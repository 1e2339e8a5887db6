// "geometry" elements into meshes with layer elements and into lines. Every
// count is checked against the text that holds it before anything is
// allocated, and every index against the array it points into.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/formats/collada/collada_element_text.h"
#include "scene/formats/collada/collada_number_chunks.h"
#include "scene/formats/collada/collada_number_scan.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_sources.h"
#include "scene/formats/collada/collada_xml_tree.h"

#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

const char* const kCorrupted = "Corrupted data structure";

// An input's "offset" or "set": fallback when missing, -1 (outside every
// range, so said) when its text is not one whole number: read up to where
// the number stops, "1e308" would name offset 1.
int ColladaWholeInt(const char* text, int fallback)
{
    if (!text || !*text)
        return fallback;
    int value = fallback;
    const char* end = nullptr;
    if (!ColladaSupport::ParseInt(text, value, &end) || *ColladaNumberScan::SkipSpace(end) != '\0')
        return -1;
    return value;
}

int ColladaIntAttr(const xmlNode* element, const char* name, int fallback)
{
    // Most values are read where the document holds them, without a copy.
    const char* inPlace = nullptr;
    if (ColladaSupport::AttributeInPlace(element, name, inPlace))
        return ColladaWholeInt(inPlace, fallback);
    return ColladaWholeInt(ColladaSupport::GetAttribute(element, name).Buffer(), fallback);
}

// A copy that stopped short keeps what reading the text in order leaves
// over zeroed storage: the values before the stop (whole elements with
// their fills), zeros after. A text read in pieces on several threads may
// have placed later values too, depending on where it was cut.
void ColladaKeepReadInOrder(double* values, int elements, int written, int per, int width)
{
    const size_t kept = written > 0 ? static_cast<size_t>(written / per) * static_cast<size_t>(width) +
                                          static_cast<size_t>(written % per)
                                    : 0;
    std::fill(values + kept, values + static_cast<size_t>(elements) * static_cast<size_t>(width), 0.0);
}

// Fills a layer element's direct array (values of width doubles each) from
// a source; false when the source does not hold what it claims.
template <typename T>
bool ColladaFillDirect(ZevLayerElementArrayTemplate<T>& direct, const ColladaSourceData& data, int components,
                       int width)
{
    static_assert(sizeof(T) % sizeof(double) == 0, "layer values are doubles");
    if (data.CheckedValueCount() < 0 || data.stride < components)
        return false;
    // A complete copy writes every double (the fill completes each value),
    // so the values skip the zero fill; an incomplete one is zeroed below.
    direct.SetCountForOverwrite(data.count);
    if (data.count == 0)
        return true;
    T* values = direct.GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!values)
        return false;
    const int written = ColladaSupport::CopyReals(data.GetText(), data.GetLength(), reinterpret_cast<double*>(values),
                                                  static_cast<long long>(data.count) * width, 0, components,
                                                  data.stride, 0, components, width, 1.0);
    const bool complete = written == data.count * components;
    if (!complete)
        ColladaKeepReadInOrder(reinterpret_cast<double*>(values), data.count, written, components, width);
    direct.Release(&values);
    return complete;
}

// The index array one input of a primitive fills. In place, triangle
// lists and polygon lists write straight into it and the other primitives
// gather their indices in indices, appended to it before the next straight
// write and at the end. Otherwise every index is gathered and the last
// list of an array replaces its values at the end.
struct ColladaIndexList {
    int offset;
    ZevLayerElementArrayTemplate<int>* target;
    int directCount;
    ZevArray<int> indices;
    // The source's id, for what is said of an index past it.
    ZevString source;
};

// The gathered indices into the index array, after its values (append) or
// in their place; false when it cannot grow.
bool ColladaMoveIndices(ColladaIndexList& list, bool append)
{
    if (!list.target)
        return true;
    const int count = list.indices.GetCount();
    if (append && count == 0)
        return true;
    const int start = append ? list.target->GetCount() : 0;
    if (start < 0 || count > INT_MAX / 2 - start)
        return false;
    list.target->SetCountForOverwrite(start + count);
    if (count == 0)
        return true;
    int* values = list.target->GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!values || list.target->GetStorage()->GetCount() != start + count) {
        if (values)
            list.target->Release(&values);
        return false;
    }
    std::memcpy(values + start, list.indices.GetArray(), sizeof(int) * static_cast<size_t>(count));
    list.target->Release(&values);
    list.indices.Clear();
    return true;
}

// The arrays the tuples of a triangle list are spread into, by place in
// the tuple: the mesh's polygon vertices (past those it holds, counted
// once the polygons are added) and per listed input its index array (in
// place, locked while the columns hand out its places) or its gathered
// indices, each written from where it stood.
class ColladaTupleColumns {
public:
    ColladaTupleColumns(ZevMesh& mesh, int stride, int vertexOffset, ZevArray<ColladaIndexList*>& lists,
                        int firstList, bool inPlace)
        : mMesh(mesh), mStride(stride), mVertexOffset(vertexOffset), mLists(lists), mFirstList(firstList),
          mInPlace(inPlace)
    {
    }
    ~ColladaTupleColumns() { Unlock(); }
    ColladaTupleColumns(const ColladaTupleColumns&) = delete;
    ColladaTupleColumns& operator=(const ColladaTupleColumns&) = delete;

    // Where each list's values start; in place, gathered indices go to
    // their arrays first. False when they cannot.
    bool Begin()
    {
        for (int l = mFirstList; l < mLists.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            if (mInPlace && !ColladaMoveIndices(*list, true))
                return false;
            const int start = mInPlace ? list->target->GetCount() : list->indices.GetCount();
            if (start < 0 || mStarts.Add(start) < 0 || mValues.Add(nullptr) < 0)
                return false;
        }
        return true;
    }

    // Room for tuples tuples in every array; false when memory runs out.
    bool Reserve(long long tuples)
    {
        Unlock();
        if (tuples > INT_MAX / 2 || !mMesh.ReservePolygons(0, static_cast<int>(tuples)))
            return false;
        int held = 0;
        for (int l = mFirstList; l < mLists.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            const int start = mStarts[held];
            if (tuples > INT_MAX / 2 - start)
                return false;
            const int wanted = start + static_cast<int>(tuples);
            if (mInPlace) {
                list->target->SetCountForOverwrite(wanted);
                mValues[held] = list->target->GetLocked(ZevLayerElementArray::LockReadWrite);
                if (!mValues[held] || list->target->GetStorage()->GetCount() != wanted)
                    return false;
            } else {
                if (!list->indices.SetCountForOverwrite(wanted))
                    return false;
                mValues[held] = list->indices.GetArray();
            }
            ++held;
        }
        mRoom = tuples;
        if (!mColumns.SetCount(mStride))
            return false;
        for (int k = 0; k < mStride; ++k)
            mColumns[k] = nullptr;
        mColumns[mVertexOffset] = Points();
        held = 0;
        for (int l = mFirstList; l < mLists.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            if (!mColumns[list->offset])
                mColumns[list->offset] = mValues[held] + mStarts[held];
            ++held;
        }
        return true;
    }
    long long Room() const { return mRoom; }
    // Per place, the array its values go to (null: not kept).
    int* const* Columns() const { return mColumns.GetArray(); }

    // Keeps the first tuples tuples: lists that share a place with an
    // earlier array copy it, all are cut to length.
    void Finish(int tuples)
    {
        int held = 0;
        for (int l = mFirstList; l < mLists.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            int* own = mValues[held] + mStarts[held];
            if (mColumns[list->offset] != own && tuples > 0)
                std::memcpy(own, mColumns[list->offset], sizeof(int) * static_cast<size_t>(tuples));
            ++held;
        }
        Unlock();
        held = 0;
        for (int l = mFirstList; l < mLists.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            if (mInPlace)
                list->target->SetCount(mStarts[held] + tuples);
            else
                list->indices.SetCount(mStarts[held] + tuples);
            ++held;
        }
    }
    // Where the next polygon vertex of the mesh goes.
    int* Points() { return mMesh.GetPolygonVertices() + mMesh.GetPolygonVertexCount(); }

private:
    void Unlock()
    {
        int held = 0;
        for (int l = mFirstList; l < mLists.GetCount() && held < mValues.GetCount(); ++l) {
            ColladaIndexList* list = mLists[l];
            if (!list->target)
                continue;
            if (mInPlace && mValues[held])
                list->target->Release(&mValues[held]);
            mValues[held++] = nullptr;
        }
    }

    ZevMesh& mMesh;
    int mStride;
    int mVertexOffset;
    ZevArray<ColladaIndexList*>& mLists;
    int mFirstList;
    bool mInPlace;
    // Per list with an array: where its values start, and its values while
    // they are handed out.
    ZevArray<int> mStarts;
    ZevArray<int*> mValues;
    ZevArray<int*> mColumns;
    long long mRoom = 0;
};

// The bounds every place of a tuple allows, [lows, highs).
struct ColladaTupleBounds {
    const long long* lows;
    const long long* highs;
};

// Reads the integers of a triangle list's "p" text, as the index reader
// would one after another up to the first word that is no integer, into
// columns; a large text in pieces on several threads. Gives the number of
// integers read, in firstBad the index of the first out of bounds (count
// when none) and in stop the first word that is no integer (null when the
// text holds none); -1 when memory runs out.
long long ReadColladaTupleText(const char* text, size_t length, int stride, const ColladaTupleBounds& bounds,
                               ColladaTupleColumns& columns, long long& firstBad, const char*& stop)
{
    using namespace ColladaNumberScan;
    firstBad = LLONG_MAX;
    stop = nullptr;
    // An empty list reserves its columns as any other: Finish hands them back.
    if (!text) {
        text = "";
        length = 0;
    }
    const char* limit = text + length;
    const TextChunks chunks = limit - text >= SplitBytes() ? SplitAtBlanks(text, limit, ChunkThreadsAvailable())
                                                         : SplitAtBlanks(text, limit, 1);
    long long firsts[kMostChunks + 1] = {};
    RunChunks(chunks.count,
              [&](int i) { firsts[i + 1] = CountWords(chunks.bounds[i], chunks.bounds[i + 1], limit); });
    for (int i = 0; i < chunks.count; ++i)
        firsts[i + 1] += firsts[i];
    if (!columns.Reserve(firsts[chunks.count] / stride + 1))
        return -1;
    struct Piece {
        long long stop = -1;
        const char* at = nullptr;
        long long bad = LLONG_MAX;
    } pieces[kMostChunks];
    RunChunks(chunks.count, [&](int i) {
        // Copies of what every number needs, kept in registers.
        int* const* const targets = columns.Columns();
        const long long* const lows = bounds.lows;
        const long long* const highs = bounds.highs;
        const int places = stride;
        const char* const end = limit;
        long long index = firsts[i];
        long long tuple = index / places;
        int place = static_cast<int>(index % places);
        long long bad = LLONG_MAX;
        const char* stoppedAt = nullptr;
        const bool through = ForEachWordStart(chunks.bounds[i], chunks.bounds[i + 1], end, [&](const char* start, int length) __attribute__((always_inline)) {
            int value;
            if (!ScanWordInt(start, length, end, value)) {
                stoppedAt = start;
                return false;
            }
            if ((value < lows[place] || value >= highs[place]) && bad == LLONG_MAX)
                bad = index;
            if (int* target = targets[place])
                target[tuple] = value;
            ++index;
            if (++place == places) {
                place = 0;
                ++tuple;
            }
            return true;
        });
        pieces[i].bad = bad;
        if (!through) {
            pieces[i].stop = index;
            pieces[i].at = stoppedAt;
        }
    });
    long long count = firsts[chunks.count];
    const char* rest = nullptr;
    for (int i = 0; i < chunks.count && !rest; ++i) {
        if (pieces[i].at) {
            count = pieces[i].stop;
            rest = pieces[i].at;
        }
    }
    // Only the integers before the first piece that stopped are as read.
    for (int i = 0; i < chunks.count; ++i) {
        if (pieces[i].bad < count && pieces[i].bad < firstBad)
            firstBad = pieces[i].bad;
    }
    // From the word that is no integer: one word after another, as the
    // index reader goes.
    if (rest) {
        int value;
        const char* at = rest;
        while (ScanIntBefore(at, limit, value, rest) && EndsWord(rest, limit)) {
            at = rest;
            const long long tuple = count / stride;
            const int place = static_cast<int>(count % stride);
            if (tuple >= columns.Room() && !columns.Reserve(2 * columns.Room()))
                return -1;
            if ((value < bounds.lows[place] || value >= bounds.highs[place]) && firstBad == LLONG_MAX)
                firstBad = count;
            if (int* target = columns.Columns()[place])
                target[tuple] = value;
            ++count;
        }
        at = SkipSpace(at);
        if (at < limit && *at)
            stop = at;
    }
    if (firstBad == LLONG_MAX)
        firstBad = count;
    return count;
}

// Appends count polygons whose sizes are given (or, when sameSize, all of
// sizes[0]: sizes then holds kColladaPolygonStep of them), in steps of
// many, over the points written past the mesh's polygon vertices (room the
// mesh reserved); false when the mesh cannot grow.
constexpr int kColladaPolygonStep = 4096;

bool AppendColladaPolygons(ZevMesh& mesh, const int* sizes, bool sameSize, int count, int material)
{
    for (int done = 0; done < count;) {
        const int step = count - done < kColladaPolygonStep ? count - done : kColladaPolygonStep;
        const int* stepSizes = sameSize ? sizes : sizes + done;
        // The points are in place already: AddPolygons leaves them as they are.
        if (mesh.AddPolygons(stepSizes, step, material, -1, -1) < 0)
            return false;
        done += step;
    }
    return true;
}

// Whether no primitive fills one layer element from two of its inputs (then
// its last input would replace what the others gave): the index arrays
// can then be filled in place. Only semantics in common count, when given.
bool ColladaEachElementOncePerPrimitive(const ZevArray<xmlNode*>& primitives, const ColladaNameSet* common)
{
    for (xmlNode* primitive : primitives) {
        ZevArray<long long> elements;
        for (xmlNode* input = ColladaSupport::FindChildElement(primitive, "input"); input;
             input = ColladaSupport::FindChildElement(primitive, "input", input)) {
            const ZevString semantic = ColladaSupport::GetAttribute(input, "semantic");
            if (semantic == "VERTEX" || (common && !common->Find(semantic)))
                continue;
            const int type = ColladaSupport::GetLayerElementType(semantic).type;
            if (type == 0)
                continue;
            const long long element = static_cast<long long>(ColladaIntAttr(input, "set", 0)) * 64 + type;
            if (elements.Find(element) >= 0)
                return false;
            elements.Add(element);
        }
    }
    return true;
}

// The points a polygon may name: those the positions and every value of
// layer 0 given per point ("vertices" inputs) reach; in `by` the semantic
// of the input that gives fewest (null for the positions).
int ColladaPointsWithValues(ZevMesh& mesh, int controlPoints, const char*& by)
{
    by = nullptr;
    ZevLayer* layer = mesh.GetLayer(0);
    if (!layer)
        return controlPoints;
    int points = controlPoints;
    auto bound = [&](ZevLayerElement* element, int values, const char* semantic) {
        if (element && element->GetMappingMode() == ZevLayerElement::ByControlPoint &&
            element->GetReferenceMode() == ZevLayerElement::Direct && values < points) {
            points = values;
            by = semantic;
        }
    };
    if (ZevLayerElementNormal* normals = layer->GetNormals())
        bound(normals, normals->GetDirectArray().GetCount(), "NORMAL");
    if (ZevLayerElementUV* uvs = layer->GetUVs(ZevLayerElement::TextureDiffuse))
        bound(uvs, uvs->GetDirectArray().GetCount(), "TEXCOORD");
    if (ZevLayerElementVertexColor* colors = layer->GetVertexColors())
        bound(colors, colors->GetDirectArray().GetCount(), "COLOR");
    return points;
}

// "the 4 points", "the 2 points with a TEXCOORD of <vertices>", "the 1
// value of source "nrm"": what the indices of a place of a tuple name.
ZevString ColladaPointsNamed(long long points, const char* by)
{
    ZevString text = ZevString("the ") + ZevString(static_cast<int>(points)) + (points == 1 ? " point" : " points");
    if (by)
        text += ZevString(" with a ") + by + " of <vertices>";
    return text;
}

ZevString ColladaValuesNamed(long long values, const ZevString& source)
{
    return ZevString("the ") + ZevString(static_cast<int>(values)) + (values == 1 ? " value" : " values") +
           " of source \"" + source + "\"";
}

// 'triangles: <input> at line 7 has offset="2000", outside 0 to 1024'.
ZevString ColladaInputOutside(const xmlNode* primitive, const xmlNode* input, const char* attribute,
                              const char* allowed)
{
    const ZevString value = ColladaSupport::GetAttribute(input, attribute);
    return ColladaListLosses::Label(primitive) + ": <input> at line " +
           ZevString(static_cast<int>(ColladaSupport::LineOf(input))) + " has " + attribute + "=\"" +
           ColladaListTally::Word(value.Buffer(), value.Buffer() + value.GetLength()) + "\", outside " + allowed;
}

// The word `n` (from 0) of a text, shortened for a message.
ZevString ColladaWordAt(const char* text, size_t length, long long n)
{
    const char* at = text ? text : "";
    const char* const limit = at + (text ? length : 0);
    for (;;) {
        at = ColladaNumberScan::SkipSpace(at);
        if (at >= limit || !*at)
            return ZevString();
        if (n-- == 0)
            return ColladaListTally::Word(at, limit);
        while (at < limit && *at && !ColladaNumberScan::IsSpace(*at))
            ++at;
    }
}

// Frees the text content of an element that is read and never needed again.
void ColladaReleaseText(xmlNode* element)
{
    xmlNode* child = element->children;
    while (child) {
        xmlNode* next = child->next;
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            ColladaFreeTextNode(child);
        child = next;
    }
}

// Indices parsed in one go before they are checked.
constexpr int kIndexBatch = 1 << 15;

// A tuple reader over the integers of a "p" text.
class ColladaIndexReader {
public:
    // The text's terminating zero lies length bytes after its start.
    ColladaIndexReader(const char* text, size_t length) : mCursor(text ? text : ""), mLimit(mCursor + (text ? length : 0))
    {
    }
    explicit ColladaIndexReader(const ColladaElementText& text)
        : ColladaIndexReader(text.GetText(), text.GetText() ? text.GetLength() : 0)
    {
    }
    // False at the end or at a word that is no integer and nothing more
    // ("3.5" is none); the cursor stays before it.
    bool Next(int& value)
    {
        const char* end = mCursor;
        if (!ColladaNumberScan::ScanIntBefore(mCursor, mLimit, value, end) ||
            !ColladaNumberScan::EndsWord(end, mLimit))
            return false;
        mCursor = end;
        return true;
    }
    // Up to count integers into values, stopping where Next would fail;
    // the number read.
    int NextMany(int* values, int count)
    {
        int read = 0;
        while (read < count && Next(values[read]))
            ++read;
        return read;
    }
    // The word where reading stopped when it is no integer; empty at the end.
    ZevString StopWord() const
    {
        const char* at = ColladaNumberScan::SkipSpace(mCursor);
        return at < mLimit && *at ? ColladaListTally::Word(at, mLimit) : ZevString();
    }

private:
    const char* mCursor;
    const char* mLimit;
};

} // namespace

ZevGeometry* ColladaFileReader::ReadGeometry(const ZevString& id, ZevStringList& symbols)
{
    ColladaLibraryEntry* entry = FindEntry(id);
    if (!entry || !entry->element || std::strcmp(ZevPlainText(entry->element->name), "geometry") != 0)
        return nullptr;
    if (entry->object)
        return entry->object->GetClassId().Is(ZevGeometry::ClassId) ? static_cast<ZevGeometry*>(entry->object)
                                                                    : nullptr;
    ZevGeometry* result = nullptr;
    double factor = 1.0;
    for (xmlNode* child = entry->element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = ZevPlainText(child->name);
        if (std::strcmp(name, "mesh") == 0) {
            entry->objects.Clear();
            result = ReadMesh(child, symbols, entry->objects);
        } else if (std::strcmp(name, "asset") == 0) {
            if (xmlNode* unit = ColladaSupport::FindChildElement(child, "unit"))
                factor = ColladaSupport::ReadUnit(unit).GetConversionFactorTo(
                    mSettings ? mSettings->GetSystemUnit() : ZevSystemUnit());
        } else {
            ReportWarning(ZevString("Unrecognized <geometry> element: ") + name);
        }
    }
    if (factor != 1.0 && result) {
        ZevVector4* points = result->GetControlPoints();
        for (int i = 0; points && i < result->GetControlPointsCount(); ++i) {
            points[i][0] *= factor;
            points[i][1] *= factor;
            points[i][2] *= factor;
        }
    }
    entry->object = result;
    return result;
}

ZevGeometry* ColladaFileReader::ReadMesh(xmlNode* meshElement, ZevStringList& symbols, ZevArray<ZevObject*>& objects)
{
    xmlNode* geometry = meshElement->parent;
    const ZevString id = ColladaSupport::GetAttribute(geometry, "id");
    const ZevString name = ColladaSupport::GetAttribute(geometry, "name");
    xmlNode* vertices = ColladaSupport::FindChildElement(meshElement, "vertices");
    ZevLine* lastLine = nullptr;
    mListLosses.Clear();
    for (const xmlNode* child = meshElement->children; child; child = child->next)
        mUnknownElements.Note(child);
    for (const char* kind : {"lines", "linestrips"}) {
        ZevArray<xmlNode*> elements;
        ColladaSupport::CollectChildren(meshElement, kind, elements);
        if (elements.GetCount() == 0)
            continue;
        const bool strips = std::strcmp(kind, "linestrips") == 0;
        ZevLine* line = ZevLine::Create(mScene, "");
        if (!line)
            continue;
        ColladaSupport::SetNameAndColladaId(line, name, id);
        if (!ReadVertices(vertices, line))
            continue;
        const int points = line->GetControlPointsCount();
        bool valid = true;
        // What makes the line unusable, said.
        ZevString damage;
        // A line that is not used leaves nothing out.
        const ColladaListLosses before = mListLosses;
        for (xmlNode* element : elements) {
            int vertexOffset = 0, stride = 1;
            for (xmlNode* input = ColladaSupport::FindChildElement(element, "input"); input;
                 input = ColladaSupport::FindChildElement(element, "input", input)) {
                const int offset = ColladaIntAttr(input, "offset", 0);
                if (offset < 0 || offset > 1024) {
                    damage = ColladaInputOutside(element, input, "offset", "0 to 1024");
                    valid = false;
                    break;
                }
                if (ColladaSupport::AttributeEquals(input, "semantic", "VERTEX"))
                    vertexOffset = offset;
                if (offset + 1 > stride)
                    stride = offset + 1;
            }
            ColladaListTally tally;
            tally.stride = stride;
            for (xmlNode* p = ColladaSupport::FindChildElement(element, "p"); p && valid;
                 p = ColladaSupport::FindChildElement(element, "p", p)) {
                const ZevString text = ColladaSupport::GetElementText(p);
                ColladaIndexReader reader(text.Buffer(), text.GetLength());
                // The point of every vertex the list holds, each checked.
                ZevArray<int> corners;
                long long values = 0;
                int value = 0, position = 0;
                while (reader.Next(value)) {
                    ++values;
                    if (position == vertexOffset) {
                        if (value < 0 || value >= points) {
                            damage = ColladaListLosses::Placed(element, p, "value", values,
                                                               ColladaWordAt(text.Buffer(), text.GetLength(),
                                                                             values - 1)) +
                                     " is outside " + ColladaPointsNamed(points, nullptr);
                            valid = false;
                            break;
                        }
                        corners.Add(value);
                    }
                    position = (position + 1) % stride;
                }
                if (!valid)
                    break;
                const ZevString stopWord = reader.StopWord();
                if (!stopWord.IsEmpty() && tally.notIndexAt == 0) {
                    tally.notIndexAt = values + 1;
                    tally.notIndexLine = ColladaSupport::LineOf(p);
                    tally.notIndexWord = stopWord;
                }
                // A vertex whose list ends inside it is no vertex.
                const int whole = static_cast<int>(values / stride);
                corners.SetCount(whole);
                // What a whole list would have held after the last value.
                const long long per = strips ? stride : 2LL * stride;
                const long long asked = (values + per - 1) / per * per;
                if (strips) {
                    if (whole >= 2) {
                        for (int corner : corners)
                            line->AddPointIndex(corner);
                        line->AddEndPoint(line->GetIndexArraySize() - 1);
                        ++tally.units;
                    }
                    if (stopWord.IsEmpty() && values > 0 && (values % stride != 0 || whole < 2))
                        tally.AddShort(values, asked > 2LL * stride ? asked : 2LL * stride);
                    continue;
                }
                // Segments that continue each other form one polyline.
                int lastAppended = -1;
                for (int c = 0; c + 1 < whole; c += 2) {
                    if (corners[c] != lastAppended) {
                        line->AddEndPoint(line->GetIndexArraySize() - 1);
                        line->AddPointIndex(corners[c]);
                    }
                    line->AddPointIndex(corners[c + 1]);
                    lastAppended = corners[c + 1];
                    ++tally.units;
                }
                if (stopWord.IsEmpty() && values % per != 0)
                    tally.AddShort(values, asked);
            }
            mListLosses.Note(element, tally);
        }
        if (!valid) {
            mListLosses = before;
            SayCorrupted(meshElement, damage);
            continue;
        }
        if (!strips)
            line->AddEndPoint(line->GetIndexArraySize() - 1);
        objects.Add(line);
        lastLine = line;
    }
    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return lastLine;
    ColladaSupport::SetNameAndColladaId(mesh, name, id);
    if (!mesh->GetLayer(0))
        mesh->CreateLayer();
    // Lists of a mesh that fails are not counted: the failure is said.
    const ColladaListLosses linesLost = mListLosses;
    const bool read = ReadVertices(vertices, mesh) && ReadPrimitives(meshElement, mesh, symbols);
    if (!read)
        mListLosses = linesLost;
    mListLosses.Say(*this, id);
    if (read && !(lastLine && mesh->GetPolygonCount() == 0)) {
        PadUVIndices(mesh);
        ReleaseMeshSources(meshElement);
        objects.InsertAt(0, reinterpret_cast<ZevObject* const*>(&mesh));
        return mesh;
    }
    return lastLine;
}

void ColladaFileReader::ReleaseMeshSources(xmlNode* meshElement)
{
    // The memory goes to the meshes read next, instead of waiting for the
    // whole document to be freed.
    if (!mSourceInputsKnown)
        return;
    ZevArray<xmlNode*> inputs;
    ColladaSupport::CollectDescendants(meshElement, "input", inputs);
    ZevArray<const char*> named;
    for (xmlNode* input : inputs) {
        const char* text = nullptr;
        if (!ColladaSupport::AttributeInPlace(input, "source", text))
            return;
        const char* hash = text ? std::strchr(text, '#') : nullptr;
        named.Add(hash ? hash + 1 : "");
    }
    for (xmlNode* source = ColladaSupport::FindChildElement(meshElement, "source"); source;
         source = ColladaSupport::FindChildElement(meshElement, "source", source)) {
        const char* id = nullptr;
        if (!ColladaSupport::AttributeInPlace(source, "id", id))
            continue;
        // Without an id only this mesh's own inputs could find it; with
        // one, it goes when every input naming it is this mesh's.
        if (id && *id) {
            int here = 0;
            for (const char* name : named)
                here += std::strcmp(name, id) == 0 ? 1 : 0;
            const auto everywhere = mSourceInputs.find(std::string_view(id));
            if (everywhere != mSourceInputs.end() && everywhere->second != here)
                continue;
        }
        if (xmlNode* array = ColladaSupport::FindChildElement(source, "float_array"))
            ColladaReleaseText(array);
    }
}

bool ColladaFileReader::ReadVertices(xmlNode* vertices, ZevGeometry* geometry)
{
    for (xmlNode* input = ColladaSupport::FindChildElement(vertices, "input"); input;
         input = ColladaSupport::FindChildElement(vertices, "input", input)) {
        const ZevString semantic = ColladaSupport::GetAttribute(input, "semantic");
        xmlNode* source = ColladaSupport::FindInputSource(vertices, semantic, mSources);
        if (!source) {
            mStatus->SetCode(3, "The <vertices> input \"%s\" has no source", semantic.Buffer());
            return false;
        }
        const ColladaSourceData data(source, ColladaSourceKind::Reals);
        bool copied = true;
        if (semantic == "POSITION") {
            if (data.CheckedValueCount() < 0 || data.stride < 3) {
                copied = false;
            } else {
                // A complete copy writes every double (w is the fill).
                geometry->InitControlPointsForOverwrite(data.count);
                ZevVector4* points = geometry->GetControlPoints();
                const int written = points && data.count > 0
                                        ? ColladaSupport::CopyReals(data.GetText(), data.GetLength(),
                                                                    reinterpret_cast<double*>(points), 4LL * data.count,
                                                                    0, 3, data.stride, 0, 3, 4, 1.0)
                                        : 0;
                copied = data.count == 0 || (points && written == 3 * data.count);
                if (!copied && points)
                    ColladaKeepReadInOrder(reinterpret_cast<double*>(points), data.count, written, 3, 4);
            }
        } else if (semantic == "NORMAL") {
            geometry->InitNormals(data.CheckedValueCount() < 0 ? 0 : data.count);
            ZevLayerElementNormal* normals = geometry->GetLayer(0) ? geometry->GetLayer(0)->GetNormals() : nullptr;
            copied = normals && ColladaFillDirect(normals->GetDirectArray(), data, 3, 4);
        } else if (semantic == "COLOR") {
            ZevLayer* layer = geometry->GetLayer(0) ? geometry->GetLayer(0) : geometry->GetLayer(geometry->CreateLayer());
            ZevLayerElementVertexColor* colors = layer ? layer->GetVertexColors() : nullptr;
            if (layer && !colors) {
                colors = ZevLayerElementVertexColor::Create(geometry, "");
                layer->SetVertexColors(colors);
            }
            if (colors) {
                colors->SetMappingMode(ZevLayerElement::ByControlPoint);
                colors->SetReferenceMode(ZevLayerElement::Direct);
            }
            copied = colors && (data.stride == 3 || data.stride == 4) &&
                     ColladaFillDirect(colors->GetDirectArray(), data, data.stride, 4);
        } else if (semantic == "TEXCOORD") {
            ZevLayer* layer = geometry->GetLayer(0) ? geometry->GetLayer(0) : geometry->GetLayer(geometry->CreateLayer());
            ZevLayerElementUV* uvs = layer ? layer->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
            if (layer && !uvs) {
                uvs = ZevLayerElementUV::Create(geometry, "");
                layer->SetUVs(uvs, ZevLayerElement::TextureDiffuse);
            }
            if (uvs) {
                uvs->SetMappingMode(ZevLayerElement::ByControlPoint);
                uvs->SetReferenceMode(ZevLayerElement::Direct);
            }
            copied = uvs && ColladaFillDirect(uvs->GetDirectArray(), data, 2, 2);
        } else {
            // The format lets "vertices" carry any semantic (TEXTANGENT ...).
            ReportWarning(semantic + " not supported in vertices element");
            continue;
        }
        if (!copied) {
            mStatus->SetCode(1, "%s", kCorrupted);
            return false;
        }
    }
    return true;
}

bool ColladaFileReader::ReadPrimitives(xmlNode* meshElement, ZevMesh* mesh, ZevStringList& symbols)
{
    ColladaNameSet kinds;
    kinds.Insert("polygons", true);
    kinds.Insert("polylist", true);
    kinds.Insert("triangles", true);
    kinds.Insert("trifans", true);
    kinds.Insert("tristrips", true);
    ZevArray<xmlNode*> primitives;
    ColladaSupport::CollectChildrenNamedIn(meshElement, kinds, primitives);
    if (primitives.GetCount() == 0)
        return true;
    // The lists say how many polygons they hold, whatever each "count"
    // says (compared when the lists are read); an empty list is none.
    // With several primitive elements, only the semantics all of them share.
    ColladaNameSet common;
    if (primitives.GetCount() > 1) {
        for (int i = 0; i < primitives.GetCount(); ++i) {
            ColladaNameSet here;
            for (xmlNode* input = ColladaSupport::FindChildElement(primitives[i], "input"); input;
                 input = ColladaSupport::FindChildElement(primitives[i], "input", input))
                here.Insert(ColladaSupport::GetAttribute(input, "semantic"), true);
            if (i == 0) {
                for (auto& item : here)
                    common.Insert(item.key, true);
            } else {
                ZevArray<ZevString*> gone;
                for (auto& item : common) {
                    if (!here.Find(item.key))
                        gone.Add(new ZevString(item.key));
                }
                for (ZevString* key : gone) {
                    common.RemoveKey(*key);
                    delete key;
                }
            }
        }
    }
    const int controlPoints = mesh->GetControlPointsCount();
    ZevLayer* layer0 = mesh->GetLayer(0);
    ZevLayerElementMaterial* materials = nullptr;
    if (symbols.GetCount() > 0 && layer0) {
        materials = layer0->GetMaterials();
        if (!materials) {
            materials = ZevLayerElementMaterial::Create(mesh, "");
            layer0->SetMaterials(materials);
        }
        if (materials) {
            materials->SetReferenceMode(ZevLayerElement::IndexToDirect);
            if (primitives.GetCount() == 1 || symbols.GetCount() == 1) {
                materials->SetMappingMode(ZevLayerElement::AllSame);
                materials->GetIndexArray().SetCount(1);
                materials->GetIndexArray().SetAt(0, 0);
            } else {
                materials->SetMappingMode(ZevLayerElement::ByPolygon);
                // Each polygon stores its index as it begins.
                materials->GetIndexArray().SetCount(0);
            }
        }
    }
    const bool inPlace = ColladaEachElementOncePerPrimitive(primitives, primitives.GetCount() > 1 ? &common : nullptr);
    bool valid = true;
    ZevArray<ColladaIndexList*> lists;
    // Damage, when said, is the geometry's corrupt data.
    auto failure = [&](const ZevString& damage) {
        // Index arrays are left as they were before: empty.
        for (ColladaIndexList* list : lists) {
            if (inPlace && list->target)
                list->target->SetCount(0);
            delete list;
        }
        if (!damage.IsEmpty())
            SayCorrupted(meshElement, damage);
        return false;
    };

    // The index lists of every layer element filled here, by element.
    for (xmlNode* primitive : primitives) {
        ColladaListTally tally;
        int material = -1;
        if (materials) {
            if (symbols.GetCount() > 1)
                material = symbols.Find(ColladaSupport::GetAttribute(primitive, "material"));
            if (material != -1 && materials->GetMappingMode() == ZevLayerElement::AllSame)
                materials->GetIndexArray().SetAt(0, material);
        }
        ZevArray<ColladaIndexList*> here;
        int stride = 1, vertexOffset = -1;
        for (xmlNode* input = ColladaSupport::FindChildElement(primitive, "input"); input;
             input = ColladaSupport::FindChildElement(primitive, "input", input)) {
            const int offset = ColladaIntAttr(input, "offset", 0);
            if (offset < 0 || offset > 1024) {
                for (ColladaIndexList* list : here)
                    lists.Add(list);
                return failure(ColladaInputOutside(primitive, input, "offset", "0 to 1024"));
            }
            if (offset + 1 > stride)
                stride = offset + 1;
            const ZevString semantic = ColladaSupport::GetAttribute(input, "semantic");
            if (semantic == "VERTEX") {
                vertexOffset = offset;
                continue;
            }
            auto* list = new ColladaIndexList{offset, nullptr, 0, {}, {}};
            here.Add(list);
            if (primitives.GetCount() > 1 && !common.Find(semantic))
                continue;
            const int set = ColladaIntAttr(input, "set", 0);
            const ColladaLayerElementType type = ColladaSupport::GetLayerElementType(semantic);
            if (type.type == 0)
                continue;
            if (set < 0 || set > 64) {
                for (ColladaIndexList* l : here)
                    lists.Add(l);
                return failure(ColladaInputOutside(primitive, input, "set", "0 to 64"));
            }
            while (mesh->GetLayerCount() <= set)
                mesh->CreateLayer();
            const ZevString reference = ColladaSupport::GetSourceReference(input);
            xmlNode* source = ColladaSupport::FindChildByAttribute(meshElement, "id", reference, "");
            if (!source) {
                ReportError(ZevString("source") + " \"" + reference + "\" not found as <" + "source" + "> for <input>");
                for (ColladaIndexList* l : here)
                    lists.Add(l);
                return failure(ZevString());
            }
            ZevLayer* layer = mesh->GetLayer(set);
            const ColladaSourceData data(source, ColladaSourceKind::Reals);
            bool filled = false;
            if (type.type == ZevLayerElement::UV) {
                ZevLayerElementUV* uvs = layer->GetUVs(ZevLayerElement::TextureDiffuse);
                if (!uvs) {
                    uvs = ZevLayerElementUV::Create(mesh, "");
                    layer->SetUVs(uvs, ZevLayerElement::TextureDiffuse);
                }
                if (uvs) {
                    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
                    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
                    filled = ColladaFillDirect(uvs->GetDirectArray(), data, 2, 2);
                    list->target = &uvs->GetIndexArray();
                }
            } else if (type.type == ZevLayerElement::VertexColor) {
                auto* colors = static_cast<ZevLayerElementVertexColor*>(layer->GetLayerElementOfType(type.type));
                if (!colors)
                    colors = static_cast<ZevLayerElementVertexColor*>(layer->CreateLayerElementOfType(type.type));
                if (colors) {
                    colors->SetMappingMode(ZevLayerElement::ByPolygonVertex);
                    colors->SetReferenceMode(ZevLayerElement::IndexToDirect);
                    filled = ColladaFillDirect(colors->GetDirectArray(), data, 3, 4);
                    list->target = &colors->GetIndexArray();
                }
            } else {
                auto* vectors = static_cast<ZevLayerElementTemplate<ZevVector4>*>(
                    layer->GetLayerElementOfType(type.type));
                if (!vectors)
                    vectors =
                        static_cast<ZevLayerElementTemplate<ZevVector4>*>(layer->CreateLayerElementOfType(type.type));
                if (vectors) {
                    vectors->SetMappingMode(ZevLayerElement::ByPolygonVertex);
                    vectors->SetReferenceMode(ZevLayerElement::IndexToDirect);
                    filled = ColladaFillDirect(vectors->GetDirectArray(), data, 3, 4);
                    list->target = &vectors->GetIndexArray();
                }
            }
            if (!filled) {
                for (ColladaIndexList* l : here)
                    lists.Add(l);
                return failure(ColladaListLosses::Label(primitive) + ": source \"" + reference + "\" of its " +
                               semantic + " input does not hold the values its accessor gives");
            }
            list->directCount = data.count;
            list->source = reference;
            // An earlier primitive may have filled the same element: its
            // indices come first, those in the array and those gathered.
            bool earlierFill = false;
            for (ColladaIndexList* earlier : lists) {
                if (earlier->target == list->target && earlier != list) {
                    if (list->indices.IsEmpty()) {
                        list->indices = std::move(earlier->indices);
                    } else {
                        for (int k = 0; k < earlier->indices.GetCount(); ++k)
                            list->indices.Add(earlier->indices[k]);
                    }
                    earlier->target = nullptr;
                    earlierFill = true;
                }
            }
            if (inPlace && !earlierFill)
                list->target->SetCount(0);
        }
        for (ColladaIndexList* list : here)
            lists.Add(list);
        if (vertexOffset < 0) {
            ReportError("No vertices defined in mesh ");
            return failure(ZevString());
        }
        // A polygon of a symbol that is not bound gets the first material.
        const int polygonMaterial = materials ? (material < 0 ? 0 : material) : -1;
        const ZevString kind(ZevPlainText(primitive->name));
        tally.stride = stride;
        const ColladaElementText vcountText(kind == "polylist" ? ColladaSupport::FindChildElement(primitive, "vcount")
                                                               : nullptr);
        ColladaIndexReader vcounts(vcountText);
        long long sizesRead = 0;
        const int firstList = lists.GetCount() - here.GetCount();
        ZevArray<int> tuples;
        // The indices allowed at each place of a tuple, [low, high): the
        // point and every listed array there bound it.
        ZevArray<long long> lows, highs;
        // Per place, what its bound counts, for what is said past it.
        ZevStringList bounds;
        if (!lows.SetCount(stride) || !highs.SetCount(stride))
            return failure(ZevString());
        for (int k = 0; k < stride; ++k)
            bounds.Add("");
        for (int k = 0; k < stride; ++k) {
            lows[k] = INT_MIN;
            highs[k] = static_cast<long long>(INT_MAX) + 1;
        }
        const char* pointsBy = nullptr;
        lows[vertexOffset] = 0;
        highs[vertexOffset] = ColladaPointsWithValues(*mesh, controlPoints, pointsBy);
        bounds.SetStringAt(vertexOffset, ColladaPointsNamed(highs[vertexOffset], pointsBy).Buffer());
        for (int l = firstList; l < lists.GetCount(); ++l) {
            const ColladaIndexList* list = lists[l];
            if (list->target && list->offset >= 0 && list->offset < stride) {
                lows[list->offset] = 0;
                if (list->directCount < highs[list->offset]) {
                    highs[list->offset] = list->directCount;
                    bounds.SetStringAt(list->offset, ColladaValuesNamed(list->directCount, list->source).Buffer());
                }
            }
        }
        // The first value of a "p" outside what its place names.
        ZevString outside;
        auto sayOutside = [&](const xmlNode* p, long long value, const ZevString& word) {
            if (outside.IsEmpty())
                outside = ColladaListLosses::Placed(primitive, p, "value", value + 1, word) + " is outside " +
                          bounds.GetStringAt(static_cast<int>(value % stride));
        };
        for (xmlNode* p = ColladaSupport::FindChildElement(primitive, "p"); p && valid;
             p = ColladaSupport::FindChildElement(primitive, "p", p)) {
            const ColladaElementText text(p);
            ColladaIndexReader reader(text);
            // Reads up to wanted whole tuples into the buffer, each index
            // checked against its array; the tuples read.
            auto readTuples = [&](int wanted) {
                tuples.SetCount(0);
                if (!valid)
                    return 0;
                const long long most = static_cast<long long>(wanted) * stride;
                const int values = static_cast<int>(most < kIndexBatch ? most : kIndexBatch);
                int read = 0;
                for (;;) {
                    // Whole tuples in batches, then checked in one pass.
                    const int at = tuples.GetCount();
                    long long room = most - at < values ? most - at : values;
                    if (room > INT_MAX - at)
                        room = INT_MAX - at;
                    if (room <= 0 || !tuples.SetCountForOverwrite(at + room)) {
                        if (room > 0)
                            valid = false;
                        break;
                    }
                    int* batch = tuples.GetArray() + at;
                    const int got = reader.NextMany(batch, static_cast<int>(room));
                    tuples.SetCount(at + got);
                    int k = at % stride;
                    for (int i = 0; i < got; ++i) {
                        if ((batch[i] < lows[k] || batch[i] >= highs[k]) && valid) {
                            sayOutside(p, at + i, ColladaWordAt(text.GetText(), text.GetLength(), at + i));
                            valid = false;
                        }
                        if (++k == stride)
                            k = 0;
                    }
                    read = (at + got) / stride;
                    if (!valid || got < room)
                        break;
                }
                return valid ? read : 0;
            };
            // One polygon vertex: the point and every listed index of the tuple.
            auto emit = [&](int tuple) {
                const int* values = tuples.GetAt(tuple * stride);
                mesh->AddPolygon(values[vertexOffset]);
                for (int l = firstList; l < lists.GetCount(); ++l) {
                    ColladaIndexList* list = lists[l];
                    if (list->target)
                        list->indices.Add(values[list->offset]);
                }
            };
            auto polygon = [&](std::initializer_list<int> corners) {
                mesh->BeginPolygon(polygonMaterial, -1, -1);
                for (int corner : corners)
                    emit(corner);
                mesh->EndPolygon();
            };
            if (kind == "triangles" || kind == "polylist") {
                // Every integer goes straight to its array; then the
                // polygons go into the mesh in steps of many.
                ColladaTupleColumns columns(*mesh, stride, vertexOffset, lists, firstList, inPlace);
                if (!columns.Begin()) {
                    valid = false;
                    break;
                }
                long long firstBad = 0;
                const char* stop = nullptr;
                const size_t length = text.GetText() ? text.GetLength() : 0;
                const long long read =
                    ReadColladaTupleText(text.GetText(), length, stride,
                                         ColladaTupleBounds{lows.GetArray(), highs.GetArray()}, columns, firstBad, stop);
                if (read < 0) {
                    valid = false;
                    break;
                }
                if (stop && tally.notIndexAt == 0) {
                    tally.notIndexAt = read + 1;
                    tally.notIndexLine = ColladaSupport::LineOf(p);
                    tally.notIndexWord = ColladaListTally::Word(stop, text.GetText() + length);
                }
                // Said below when a polygon takes it.
                const ZevString badWord = firstBad < read ? ColladaWordAt(text.GetText(), length, firstBad) : ZevString();
                // The text, often most of the document, is not needed again.
                ColladaReleaseText(p);
                const long long tuples = read / stride;
                // Tuples the polygons take, and the integers they ask for:
                // those are checked even where the text ends inside one.
                long long used = 0, asked = 0;
                ZevArray<int> sizes;
                if (kind == "triangles") {
                    used = tuples / 3 * 3;
                    asked = read;
                    const long long perPolygon = 3LL * stride;
                    if (!stop && read % perPolygon != 0)
                        tally.AddShort(read, (read / perPolygon + 1) * perPolygon);
                    tally.units += used / 3;
                } else {
                    int size = 0;
                    bool sized = true;
                    while (vcounts.Next(size)) {
                        ++sizesRead;
                        if (size < 0) {
                            if (outside.IsEmpty())
                                outside = ColladaListLosses::Placed(
                                              primitive, ColladaSupport::FindChildElement(primitive, "vcount"),
                                              "entry", sizesRead,
                                              ColladaWordAt(vcountText.GetText(), vcountText.GetLength(),
                                                            sizesRead - 1)) +
                                          " is no polygon size";
                            valid = false;
                            break;
                        }
                        const long long take = size < tuples - used ? size : tuples - used;
                        asked = asked + static_cast<long long>(size) * stride < read
                                    ? asked + static_cast<long long>(size) * stride
                                    : read;
                        // A polygon the list ends inside is left out whole.
                        if (take < size) {
                            if (!stop)
                                tally.AddShort(read, (used + size) * stride);
                            sized = false;
                            break;
                        }
                        if (take > 0 && sizes.Add(static_cast<int>(take)) < 0)
                            valid = false;
                        used += take;
                    }
                    if (sized && !stop)
                        tally.unsizedValues += read - used * stride;
                    tally.listedValues += read;
                    tally.units += sizes.GetCount();
                }
                if (valid && firstBad < asked)
                    sayOutside(p, firstBad, badWord);
                if (!valid || firstBad < asked) {
                    valid = false;
                    break;
                }
                if (kind == "triangles") {
                    const int triangles = static_cast<int>(used / 3);
                    valid = mesh->ReservePolygons(triangles, 0);
                    int threes[kColladaPolygonStep];
                    for (int& size : threes)
                        size = 3;
                    valid = valid && AppendColladaPolygons(*mesh, threes, true, triangles, polygonMaterial);
                } else {
                    valid = mesh->ReservePolygons(sizes.GetCount(), 0) &&
                            AppendColladaPolygons(*mesh, sizes.GetArray(), false, sizes.GetCount(), polygonMaterial);
                }
                columns.Finish(static_cast<int>(used));
            } else {
                const int count = readTuples(INT32_MAX);
                const long long values = tuples.GetCount();
                const ZevString stopWord = reader.StopWord();
                if (!stopWord.IsEmpty() && tally.notIndexAt == 0) {
                    tally.notIndexAt = values + 1;
                    tally.notIndexLine = ColladaSupport::LineOf(p);
                    tally.notIndexWord = stopWord;
                }
                // What the list would hold were its last vertex whole.
                const long long asked = (values + stride - 1) / stride * stride;
                const bool complete = stopWord.IsEmpty() && values % stride == 0;
                if (kind == "trifans" || kind == "tristrips") {
                    if (kind == "trifans") {
                        for (int t = 1; t + 1 < count; ++t)
                            polygon({0, t, t + 1});
                    } else {
                        for (int t = 0; t + 2 < count; ++t)
                            polygon(t % 2 == 0 ? std::initializer_list<int>{t, t + 1, t + 2}
                                               : std::initializer_list<int>{t + 1, t, t + 2});
                    }
                    if (values > 0)
                        ++tally.units;
                    if (stopWord.IsEmpty() && values > 0 && (!complete || count < 3))
                        tally.AddShort(values, asked > 3LL * stride ? asked : 3LL * stride);
                } else if (complete && count > 0) {
                    mesh->BeginPolygon(polygonMaterial, -1, -1);
                    for (int t = 0; t < count; ++t)
                        emit(t);
                    mesh->EndPolygon();
                    ++tally.units;
                } else if (stopWord.IsEmpty() && !complete) {
                    // One list is one polygon: without its last vertex it is another.
                    tally.AddShort(values, asked);
                }
            }
        }
        if (!valid)
            return failure(outside.IsEmpty() ? ColladaListLosses::Label(primitive) + ": its lists do not fit in memory"
                                             : outside);
        if (kind == "polylist") {
            // Sizes no list reached are polygons left out.
            int size = 0;
            while (vcounts.Next(size)) {
                ++sizesRead;
                if (size > 0 && tally.notIndexAt == 0)
                    tally.AddShort(0, static_cast<long long>(size) * stride);
            }
            const ZevString stopWord = vcounts.StopWord();
            if (!stopWord.IsEmpty()) {
                tally.notSizeAt = sizesRead + 1;
                tally.notSizeLine = ColladaSupport::LineOf(ColladaSupport::FindChildElement(primitive, "vcount"));
                tally.notSizeWord = stopWord;
            }
        } else if (kind == "polygons") {
            for (xmlNode* holed = ColladaSupport::FindChildElement(primitive, "ph"); holed;
                 holed = ColladaSupport::FindChildElement(primitive, "ph", holed))
                ++tally.holes;
        }
        mListLosses.Note(primitive, tally);
    }
    // Every index is read and checked: the "p" texts, most of a large
    // document, are dropped before the index lists are moved so that the
    // two never stand side by side.
    for (xmlNode* primitive : primitives) {
        for (xmlNode* p = ColladaSupport::FindChildElement(primitive, "p"); p;
             p = ColladaSupport::FindChildElement(primitive, "p", p))
            ColladaReleaseText(p);
    }
    bool moved = true;
    for (ColladaIndexList* list : lists) {
        moved = ColladaMoveIndices(*list, inPlace) && moved;
        list->indices.Clear();
    }
    for (ColladaIndexList* list : lists)
        delete list;
    // Normals of "vertices" whose count is not the points' are given per
    // polygon vertex: each polygon vertex needs one.
    ZevLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr;
    if (moved && normals && normals->GetMappingMode() == ZevLayerElement::ByPolygonVertex &&
        normals->GetReferenceMode() == ZevLayerElement::Direct &&
        normals->GetDirectArray().GetCount() < mesh->GetPolygonVertexCount()) {
        SayCorrupted(meshElement, ZevString("<vertices> gives ") + normals->GetDirectArray().GetCount() +
                                      " normals, neither one per point (" + controlPoints +
                                      ") nor one per polygon vertex (" + mesh->GetPolygonVertexCount() + ")");
        return false;
    }
    return moved;
}

void ColladaFileReader::SayCorrupted(const xmlNode* meshElement, const ZevString& damage)
{
    const ZevString text = "geometry \"" + ColladaSupport::GetAttribute(meshElement->parent, "id") + "\": " + damage;
    mStatus->SetCode(1, "%s: %s", kCorrupted, text.Buffer());
    ReportError(text);
}

void ColladaFileReader::PadUVIndices(ZevMesh* mesh)
{
    int polygonVertices = -1;
    for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        ZevLayer* layer = mesh->GetLayer(l);
        ZevLayerElementUV* uvs = layer ? layer->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
        if (!uvs || uvs->GetMappingMode() != ZevLayerElement::ByPolygonVertex)
            continue;
        // The reader's polygons take the polygon vertices one after
        // another: their sizes add up to the count.
        if (polygonVertices < 0)
            polygonVertices = mesh->GetPolygonVertexCount();
        ZevLayerElementArrayTemplate<int>& indices = uvs->GetIndexArray();
        const int count = indices.GetCount();
        if (count < polygonVertices) {
            indices.SetCount(polygonVertices);
            for (int i = count; i < polygonVertices; ++i)
                indices.SetAt(i, 0);
        }
    }
}
