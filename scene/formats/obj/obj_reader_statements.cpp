// The statement loop of the OBJ reader.
#include "scene/core/zev_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/obj/obj_cut_statement.h"
#include "scene/formats/obj/obj_line_notes.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_free_form.h"
#include "scene/formats/obj/obj_line_reader.h"
#include "scene/formats/obj/obj_object_runs.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

// Converts a 1-based or negative OBJ index against the items read so far;
// -1 when out of range.
int ConvertObjIndex(int index, int count)
{
    if (index > 0 && index <= count)
        return index - 1;
    if (index < 0 && index >= -count)
        return count + index;
    return -1;
}

class ObjStatementReader {
public:
    ObjStatementReader(ObjFileReader& reader, ZevScene& scene) : mReader(reader), mScene(scene) {}

    bool Run();

private:
    bool HandleStatement();
    // Whether the current statement, on a last line without its line end,
    // was cut off with the file.
    bool IsCutStatement();
    bool Fail(const char* what);
    // An index of a face or a block that names no item of the kind: 0, no
    // number, or past either end of the count read so far.
    bool FailIndex(const char* what, const std::string& token, int index, int count, const char* item);
    // A curve or surface block the file's end cut off before its "end".
    bool FailUnended(const char* block, int line);
    // A curve or surface block begun on `line` that cannot be built.
    bool FailBlock(const char* block, int line, const std::string& why);
    void HandleUseMaterial(const char* rest);
    void HandleSmoothing(const char* rest);
    bool HandleGroup(const char* rest);
    // "o": in a file without groups, each object is a group of its name.
    void HandleObject(const char* rest);
    void HandleCurveType(const char* rest);
    bool HandleFace(char* rest);
    // A "curv", "curv2" or "surf" block: a B-spline or Bezier curve or
    // surface becomes a NURBS node; one of another type and a curve in
    // parameter space are said with their line. One naming a position the
    // file lacks, or whose knots do not fit it, refuses the read.
    bool HandleFreeForm(const char* keyword, char* rest);
    // The statements of a curve or surface block begun on `line`, up to its
    // "end": each "parm" handed to onParameter with its rest (a "parm" it
    // does not take, false, is said), comments passed, anything else the
    // block does not read said with its line. False when the file ends
    // first.
    bool ReadBlockBody(const char* block, int line, const std::function<bool(char*)>& onParameter);
    void SayBlockStatement(const char* block, int line);
    void ParseIndexTriple(const char* token, int& position, int& uv, int& normal) const;
    // The index triples of a face's text into mTriples.
    void ParseFaceTokens(char* rest);
    ObjGroup* CurrentGroup();

    ObjFileReader& mReader;
    ZevScene& mScene;
    ObjLineReader mLines;
    ZevString mGroupName = "default";
    ZevSurfaceMaterial* mMaterial = nullptr;
    ZevTexture* mTexture = nullptr;
    int mSmoothing = 0;
    int mCurveType = 0;
    bool mRational = false;
    int mDegreeU = 0;
    int mDegreeV = 0;
    int mStepU = 0;
    int mStepV = 0;
    // Values of the last "v" and "vt" statements: a cut last one has fewer.
    int mPositionValues = 0;
    int mUVValues = 0;
    ZevArray<char*> mTokens;
    ZevArray<int> mTriples;
    ZevArray<char> mWord;
    // The group and face list the last face went to, kept until "g" or
    // "s" changes them (faces come in long runs).
    ObjGroup* mCurrentGroup = nullptr;
    ZevArray<int>* mCurrentFaceList = nullptr;
    ObjLineNotes mLineNotes;
    // Until the first "g" the faces go to the objects "o" names; a file
    // with groups then reads as if it named none.
    bool mGroupSeen = false;
    bool mObjectsNamed = false;
    ObjObjectRuns mObjectRuns;
    // Curve and surface nodes made before the first "g", named after the
    // object they stood in.
    ZevArray<ZevNode*> mFreeFormNodesBeforeGroups;
};

namespace {

// Splits text in place on runs of spaces (tabs stay inside tokens).
void SplitObjTokens(char* text, ZevArray<char*>& tokens)
{
    tokens.SetCount(0);
    char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        AppendObjValue(tokens, p);
        while (*p && *p != ' ')
            ++p;
        if (*p)
            *p++ = '\0';
    }
}

// Token t of a text split as SplitObjTokens splits it.
std::string ObjTokenAt(const char* text, int t)
{
    const char* p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        if (t-- == 0 || !*end)
            return std::string(p, end);
        p = end;
    }
}

// A plain decimal of 1 to 9 digits with an optional minus (no overflow
// possible); null for anything else.
inline const char* ScanPlainObjInt(const char* p, int& value)
{
    const bool negative = *p == '-';
    const char* digits = negative ? p + 1 : p;
    unsigned digit = static_cast<unsigned char>(*digits) - unsigned('0');
    if (digit > 9)
        return nullptr;
    // Longer runs are refused after the loop: 64 bits hold 19 digits, and
    // a wrapped value is never used.
    uint64_t magnitude = 0;
    const char* q = digits;
    do {
        magnitude = magnitude * 10 + digit;
        digit = static_cast<unsigned char>(*++q) - unsigned('0');
    } while (digit <= 9);
    if (q - digits > 9)
        return nullptr;
    value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return q;
}

// An index given as 0 or as something that is no number: it names no item,
// while an index left out (0 in a triple) means none was given.
constexpr int kObjBadIndex = INT_MIN;

inline int ObjGivenIndex(int value)
{
    return value == 0 ? kObjBadIndex : value;
}

// "p", "p/u", "p/u/n" or "p//n" in plain decimals, ended by a space or the
// text's end: what ParseIndexTriple reads from it, without looking twice.
// Null for any other form.
inline const char* ScanPlainObjTriple(const char* p, int& position, int& uv, int& normal)
{
    uv = normal = 0;
    p = ScanPlainObjInt(p, position);
    if (!p)
        return nullptr;
    position = ObjGivenIndex(position);
    if (*p == '/') {
        if (p[1] == '/') {
            p = ScanPlainObjInt(p + 2, normal);
            normal = ObjGivenIndex(normal);
        } else {
            p = ScanPlainObjInt(p + 1, uv);
            uv = ObjGivenIndex(uv);
            if (p && *p == '/') {
                p = ScanPlainObjInt(p + 1, normal);
                normal = ObjGivenIndex(normal);
            }
        }
        if (!p)
            return nullptr;
    }
    return *p == ' ' || *p == '\0' ? p : nullptr;
}

// The keywords of nearly every line, compared inline (one or two letters).
inline bool IsObjKeyword(const char* keyword, const char (&word)[2])
{
    return keyword[0] == word[0] && keyword[1] == '\0';
}
inline bool IsObjKeyword(const char* keyword, const char (&word)[3])
{
    return keyword[0] == word[0] && keyword[1] == word[1] && keyword[2] == '\0';
}

} // namespace

bool ObjStatementReader::Fail(const char* what)
{
    mReader.GetStatus().SetCode(ZevStatus::kUnknownError, "%s on line %d", what, mLines.GetLineNumber());
    return false;
}

bool ObjStatementReader::FailIndex(const char* what, const std::string& token, int index, int count,
                                   const char* item)
{
    char names[96];
    if (index == kObjBadIndex)
        std::snprintf(names, sizeof(names), "names no %s", item);
    else
        std::snprintf(names, sizeof(names), "names %s %d of the %d read so far", item, index, count);
    mReader.GetStatus().SetCode(ZevStatus::kUnknownError, "%s \"%s\" %s on line %d", what, token.c_str(), names,
                                mLines.GetLineNumber());
    return false;
}

bool ObjStatementReader::FailBlock(const char* block, int line, const std::string& why)
{
    mReader.GetStatus().SetCode(ZevStatus::kUnknownError, "%c%s begun on line %d: %s",
                                static_cast<char>(block[0] - 'a' + 'A'), block + 1, line, why.c_str());
    return false;
}

bool ObjStatementReader::FailUnended(const char* block, int line)
{
    mReader.GetStatus().SetCode(ZevStatus::kUnknownError, "Unexpected end of file inside the %s block begun on line %d",
                                block, line);
    return false;
}

ObjGroup* ObjStatementReader::CurrentGroup()
{
    if (mCurrentGroup)
        return mCurrentGroup;
    mCurrentFaceList = nullptr;
    auto* group = static_cast<ObjGroup*>(mReader.mGroups.Find(mGroupName.Buffer()));
    if (!group) {
        group = new ObjGroup();
        if (!mReader.mGroups.Add(mGroupName.Buffer(), group)) {
            delete group;
            return nullptr;
        }
        mReader.ReserveGroup(*group);
    }
    if (!mGroupSeen)
        mObjectRuns.Start(group);
    mCurrentGroup = group;
    return group;
}

namespace {

// One part of an index triple: 0 when the part is empty (no index given),
// kObjBadIndex when it holds no number or 0. end: past what was scanned.
int ScanObjIndexPart(const char* part, const char** end)
{
    *end = part;
    const char* p = part;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '/' || *p == '\0')
        return 0;
    int value = 0;
    if (!ObjScanInt(p, value, end))
        return kObjBadIndex;
    return ObjGivenIndex(value);
}

// Whether a face's corners name one position twice. Faces are mostly of
// three or four corners: each pair is compared; a long one is sorted.
bool NamesAPositionTwice(const int* positions, int count)
{
    constexpr int kCompared = 16;
    if (count <= kCompared) {
        for (int a = 1; a < count; ++a) {
            for (int b = 0; b < a; ++b) {
                if (positions[a] == positions[b])
                    return true;
            }
        }
        return false;
    }
    ZevArray<int> sorted;
    if (!sorted.SetCountForOverwrite(count))
        return false;
    int* first = sorted.GetArray();
    std::copy(positions, positions + count, first);
    std::sort(first, first + count);
    return std::adjacent_find(first, first + count) != first + count;
}

} // namespace

void ObjStatementReader::ParseIndexTriple(const char* token, int& position, int& uv, int& normal) const
{
    uv = normal = 0;
    // What a number scan passed holds no slash: the search goes on from there.
    const char* scanned = token;
    position = ScanObjIndexPart(token, &scanned);
    if (position == 0)
        position = kObjBadIndex;
    const char* slash = *scanned == '/' ? scanned : std::strchr(scanned, '/');
    if (!slash)
        return;
    if (slash[1] == '/') {
        normal = ScanObjIndexPart(slash + 2, &scanned);
        return;
    }
    uv = ScanObjIndexPart(slash + 1, &scanned);
    const char* second = *scanned == '/' ? scanned : std::strchr(scanned, '/');
    if (second)
        normal = ScanObjIndexPart(second + 1, &scanned);
}

void ObjStatementReader::ParseFaceTokens(char* rest)
{
    // One walk over the text: tokens are runs of anything but spaces, as
    // SplitObjTokens cuts them; a token of another form than plain
    // digits with slashes goes through ParseIndexTriple on its own.
    mTriples.SetCount(0);
    char* p = rest;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            return;
        const int at = mTriples.GetCount();
        if (!mTriples.SetCountForOverwrite(at + 3))
            return;
        int* triple = mTriples.GetArray() + at;
        if (const char* end = ScanPlainObjTriple(p, triple[0], triple[1], triple[2])) {
            p = const_cast<char*>(end);
            continue;
        }
        char* end = p;
        while (*end && *end != ' ')
            ++end;
        const char kept = *end;
        *end = '\0';
        ParseIndexTriple(p, triple[0], triple[1], triple[2]);
        *end = kept;
        p = end;
    }
}

bool ObjStatementReader::HandleFace(char* rest)
{
    ObjGroup* group = CurrentGroup();
    if (!group)
        return true;
    ParseFaceTokens(rest);
    const int tokens = mTriples.GetCount() / 3;
    const int* triples = mTriples.GetArray();
    const int positions = mReader.mPositions.GetCount();
    const int uvs = mReader.mUVs.GetCount();
    const int normals = mReader.mNormals.GetCount();
    ObjFace face;
    face.firstVertex = group->positions.GetCount();
    face.material = mMaterial;
    face.texture = mTexture;
    face.hasTexture = mTexture != nullptr;
    face.smoothingGroup = mSmoothing;
    // An index given that names no item refuses the file: the face would
    // lose what it names. One left out ("1//3") is none.
    for (int t = 0; t < tokens; ++t) {
        const int* triple = triples + 3 * t;
        const int p = ConvertObjIndex(triple[0], positions);
        if (p < 0)
            return FailIndex("Face vertex", ObjTokenAt(rest, t), triple[0], positions, "position");
        const int u = triple[1] == 0 ? -1 : ConvertObjIndex(triple[1], uvs);
        if (u < 0 && triple[1] != 0)
            return FailIndex("Face vertex", ObjTokenAt(rest, t), triple[1], uvs, "texture coordinate");
        const int n = triple[2] == 0 ? -1 : ConvertObjIndex(triple[2], normals);
        if (n < 0 && triple[2] != 0)
            return FailIndex("Face vertex", ObjTokenAt(rest, t), triple[2], normals, "normal");
        face.allNormals = face.allNormals && n >= 0;
        face.allUVs = face.allUVs && u >= 0;
        group->AddVertex(p, u, n);
        ++face.vertexCount;
    }
    if (tokens < 3) {
        group->CutVertices(face.firstVertex);
        mLineNotes.Note(ObjLineProblem::kTooFewVertices, mLines.GetLineNumber());
        return true;
    }
    if (NamesAPositionTwice(group->positions.GetArray() + face.firstVertex, tokens))
        mLineNotes.Note(ObjLineProblem::kPositionAtSeveralCorners, mLines.GetLineNumber());
    ZevArray<int>* list = mCurrentFaceList;
    if (!list) {
        const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(face.smoothingGroup));
        list = static_cast<ZevArray<int>*>(group->facesBySmoothing.Find(key));
        if (!list) {
            list = new ZevArray<int>();
            // The first list usually takes every face of the group.
            if (group->facesBySmoothing.GetCount() == 0)
                list->Reserve(group->faces.GetCapacity());
            if (!group->facesBySmoothing.Add(key, list)) {
                delete list;
                return true;
            }
        }
        mCurrentFaceList = list;
    }
    const int faceIndex = group->faces.GetCount();
    AppendObjValue(group->faces, face);
    AppendObjValue(*list, faceIndex);
    if (!face.allNormals) {
        group->allNormals = false;
        group->normals.Clear();
    }
    if (!face.allUVs)
        group->allUVs = false;
    if (face.hasTexture)
        group->anyTextured = true;
    else
        group->allTextured = false;
    ++group->faceCount;
    return true;
}

void ObjStatementReader::HandleUseMaterial(const char* rest)
{
    // One buffer for every "usemtl" line: files switching material per
    // face have as many of them as faces.
    if (!mWord.SetCountForOverwrite(static_cast<int>(std::strlen(rest)) + 1))
        return;
    ObjFirstWord(rest, mWord.GetArray(), mWord.GetCount());
    const char* name = mWord.GetArray();
    if (!*name)
        return;
    int index = -1;
    auto* material = static_cast<ZevSurfaceMaterial*>(mReader.mMaterials.Find(name, &index));
    ZevTexture* texture = nullptr;
    if (material) {
        texture = static_cast<ZevTexture*>(mReader.mTextures.Find(name));
    } else {
        if (!mReader.ReadMaterial(name, &material, &texture)) {
            ZevString detail = ZevString("Unable to read material \"") + name + "\" in .mtl file\n";
            mReader.Notify(detail.Buffer());
            mReader.mLibraryLoaded = false;
            material = nullptr;
            texture = nullptr;
        }
        if (texture) {
            mReader.mTextured = true;
            if (material && material->GetClassId().Is(ZevSurfaceLambert::ClassId)) {
                auto* lambert = static_cast<ZevSurfaceLambert*>(material);
                const ZevDouble3 diffuse = lambert->Diffuse.Get();
                if (std::fabs(diffuse[0]) <= 1e-6 && std::fabs(diffuse[1]) <= 1e-6 && std::fabs(diffuse[2]) <= 1e-6)
                    lambert->Diffuse.Set(ZevDouble3(1.0, 1.0, 1.0));
            }
        }
        // A name met before without a material gets its entries replaced.
        if (index >= 0) {
            mReader.mMaterials.GetValueRef(index) = material;
            int textureIndex = -1;
            mReader.mTextures.Find(name, &textureIndex);
            if (textureIndex >= 0)
                mReader.mTextures.GetValueRef(textureIndex) = texture;
        } else {
            mReader.mMaterials.Add(name, material);
            mReader.mTextures.Add(name, texture);
        }
    }
    mMaterial = material;
    mTexture = texture;
}

bool ObjStatementReader::HandleGroup(const char* rest)
{
    mCurrentGroup = nullptr;
    mCurrentFaceList = nullptr;
    if (!mGroupSeen) {
        mGroupSeen = true;
        // Everything read so far stood in the group "default", curves and
        // surfaces named after it in turn.
        if (mObjectsNamed) {
            if (!mObjectRuns.MergeIntoDefault(mReader.mGroups))
                return Fail("No memory to gather the faces before the first group");
            mReader.mRenamer.Clear();
            for (ZevNode* node : mFreeFormNodesBeforeGroups) {
                ZevObjectName name("default");
                mReader.mRenamer.Rename(name);
                node->SetName(name.GetCurrentName());
            }
        }
        mFreeFormNodesBeforeGroups.Clear();
    }
    if (!*rest) {
        mGroupName = "default";
        return true;
    }
    mGroupName = rest;
    mGroupName.ReplaceAll(" ", "_");
    return true;
}

void ObjStatementReader::HandleObject(const char* rest)
{
    if (mGroupSeen)
        return;
    mObjectsNamed = true;
    mCurrentGroup = nullptr;
    mCurrentFaceList = nullptr;
    mGroupName = *rest ? rest : "default";
    // A named object is a node even when no face of it is read.
    if (*rest) {
        if (ObjGroup* group = CurrentGroup())
            group->named = true;
    }
}

void ObjStatementReader::HandleSmoothing(const char* rest)
{
    mCurrentFaceList = nullptr;
    // One value, a number or "off": more (a face or position whose keyword
    // became "s") are said, as is a value of neither kind.
    const char* after = rest;
    while (*after && *after != ' ' && *after != '\t')
        ++after;
    while (*after == ' ' || *after == '\t')
        ++after;
    int value = 0;
    char word[21];
    ObjFirstWord(rest, word, sizeof(word));
    if (ObjScanInt(rest, value)) {
        mSmoothing = value;
    } else if (std::strcmp(word, "off") == 0) {
        mSmoothing = 0;
    } else {
        mLineNotes.Note(ObjLineProblem::kSmoothingOfNoValue, mLines.GetLineNumber());
        return;
    }
    if (*after)
        mLineNotes.Note(ObjLineProblem::kSmoothingOfSeveralValues, mLines.GetLineNumber());
}

void ObjStatementReader::HandleCurveType(const char* rest)
{
    char first[21];
    char second[21];
    ObjFirstWord(rest, first, sizeof(first));
    const char* after = std::strstr(rest, first) + std::strlen(first);
    ObjFirstWord(after, second, sizeof(second));
    const char* type = first;
    if (std::strcmp(first, "rat") == 0) {
        mRational = true;
        type = second;
    }
    static const char* const kCurveTypes[] = {"bmatrix", "bezier", "bspline", "cardinal", "taylor"};
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(type, kCurveTypes[i]) == 0)
            mCurveType = i + 1;
    }
}

bool ObjStatementReader::ReadBlockBody(const char* block, int line, const std::function<bool(char*)>& onParameter)
{
    while (mLines.ReadStatement()) {
        const char* keyword = mLines.GetKeyword();
        if (std::strcmp(keyword, "end") == 0)
            return true;
        if (keyword[0] == '#')
            continue;
        if (std::strcmp(keyword, "parm") == 0 && onParameter(mLines.GetRest()))
            continue;
        SayBlockStatement(block, line);
    }
    return false;
}

void ObjStatementReader::SayBlockStatement(const char* block, int line)
{
    // What the block does not take (a trimming loop, a keyword damaged) is
    // said, as outside the block.
    char where[96];
    std::snprintf(where, sizeof(where), " on line %d, inside the %s block begun on line %d\n", mLines.GetLineNumber(),
                  block, line);
    mReader.Notify((ZevString("Object not supported : ") + mLines.GetKeyword() + where).Buffer());
}

bool ObjStatementReader::HandleFreeForm(const char* keyword, char* rest)
{
    const bool surface = std::strcmp(keyword, "surf") == 0;
    // A curve in a surface's parameter space serves its trimming loops,
    // which the scene does not take.
    const bool parameterSpace = std::strcmp(keyword, "curv2") == 0;
    const char* block = surface ? "surface" : "curve";
    const int line = mLines.GetLineNumber();
    if (mCurveType == kObjNoType)
        return Fail(surface ? "Surface without a curve type" : "Curve without a curve type");
    ObjSurface form;
    form.type = mCurveType;
    form.rational = mRational;
    form.degreeU = mDegreeU;
    form.degreeV = surface ? mDegreeV : 0;
    form.material = mMaterial;
    form.texture = mTexture;
    const char* what = surface ? "Surface control point" : "Curve control point";
    if (!parameterSpace) {
        // The parameter range, then the control points.
        const int ranges = surface ? 4 : 2;
        SplitObjTokens(rest, mTokens);
        const int positions = mReader.mPositions.GetCount();
        for (int i = 0; i < mTokens.GetCount(); ++i) {
            if (i < ranges) {
                if (ObjScanDoubles(mTokens[i], &form.range[i], 1) != 1)
                    return Fail((std::string(surface ? "Surface" : "Curve") + " range value \"" + mTokens[i] +
                                 "\" is no number")
                                    .c_str());
                continue;
            }
            int position = 0;
            int uv = 0;
            int normal = 0;
            ParseIndexTriple(mTokens[i], position, uv, normal);
            const int p = ConvertObjIndex(position, positions);
            if (p < 0)
                return FailIndex(what, mTokens[i], position, positions, "position");
            form.controlPoints.Add(p);
        }
    }
    const bool read = !parameterSpace && IsObjFreeFormTypeRead(form.type);
    std::string unreadKnot;
    const bool ended = ReadBlockBody(block, line, [&](char* parameters) {
        SplitObjTokens(parameters, mTokens);
        const char axis = mTokens.GetCount() > 0 ? mTokens[0][0] : '\0';
        ZevArray<double>* knots = axis == 'u' ? &form.knotsU : axis == 'v' && surface ? &form.knotsV : nullptr;
        if (!knots)
            return false;
        for (int i = 1; read && i < mTokens.GetCount(); ++i) {
            double value = 0.0;
            if (ObjScanDoubles(mTokens[i], &value, 1) == 1)
                knots->Add(value);
            else if (unreadKnot.empty())
                unreadKnot = std::string("parameter \"") + mTokens[i] + "\" on line " +
                             std::to_string(mLines.GetLineNumber()) + " is no number";
        }
        return true;
    });
    // A block the file's end cut off before its "end" is no whole one.
    if (!ended)
        return FailUnended(block, line);
    char said[160];
    if (parameterSpace) {
        std::snprintf(said, sizeof(said), "Curve in parameter space (curv2) begun on line %d not read\n", line);
        mReader.Notify(said);
        return true;
    }
    if (!read) {
        std::snprintf(said, sizeof(said), "%s of type %s begun on line %d not read\n",
                      surface ? "Surface" : "Curve", ObjFreeFormTypeName(form.type), line);
        mReader.Notify(said);
        return true;
    }
    if (!unreadKnot.empty())
        return FailBlock(block, line, unreadKnot);
    const std::string misfit = FitObjFreeFormKnots(form, surface);
    if (!misfit.empty())
        return FailBlock(block, line, misfit);
    const std::string range = ObjFreeFormRangeLeftOut(form, surface);
    if (!range.empty()) {
        const std::string note = std::string(surface ? "Surface" : "Curve") + " begun on line " +
                                 std::to_string(line) + " read over all its knots: its parameter range " + range +
                                 " is not held\n";
        mReader.Notify(note.c_str());
    }
    ZevObjectName name(mGroupName.Buffer());
    mReader.mRenamer.Rename(name);
    ZevNode* node = ZevNode::Create(&mScene, name.GetCurrentName());
    if (!node)
        return Fail("Unable to create a node");
    ZevNodeAttribute* built = nullptr;
    if (surface)
        built = mReader.BuildSurfaceNurbs(&form, node);
    else
        built = mReader.BuildCurveNurbs(&form);
    if (!built) {
        node->Destroy();
        return FailBlock(block, line, "no memory to build it");
    }
    node->SetNodeAttribute(built);
    mScene.GetRootNode()->AddChild(node);
    if (!mGroupSeen)
        AppendObjValue(mFreeFormNodesBeforeGroups, node);
    return true;
}

bool ObjStatementReader::HandleStatement()
{
    const char* keyword = mLines.GetKeyword();
    char* rest = mLines.GetRest();
    if (keyword[0] == '#')
        return true;
    if (IsObjKeyword(keyword, "v")) {
        double values[4] = {0.0, 0.0, 0.0, 1.0};
        mPositionValues = ObjScanDoubles(rest, values, 4);
        if (mPositionValues < 3)
            return Fail("Too few numbers for a position");
        AppendObjValue(mReader.mPositions, ZevVector4(values[0], values[1], values[2], values[3]));
        return true;
    }
    if (IsObjKeyword(keyword, "vt")) {
        double values[3] = {0.0, 0.0, 0.0};
        mUVValues = ObjScanDoubles(rest, values, 3);
        if (mUVValues < 1)
            return Fail("Too few numbers for a texture coordinate");
        AppendObjValue(mReader.mUVs, ZevVector2(values[0], values[1]));
        return true;
    }
    if (IsObjKeyword(keyword, "vn")) {
        double values[3] = {0.0, 0.0, 0.0};
        if (ObjScanDoubles(rest, values, 3) < 3)
            return Fail("Too few numbers for a normal");
        AppendObjValue(mReader.mNormals, ZevVector4(values[0], values[1], values[2], 0.0));
        return true;
    }
    if (IsObjKeyword(keyword, "f"))
        return HandleFace(rest);
    if (std::strcmp(keyword, "vp") == 0) {
        double values[3] = {0.0, 0.0, 1.0};
        if (ObjScanDoubles(rest, values, 3) < 1)
            return Fail("Too few numbers for a parameter-space vertex");
        mReader.mParameterVertices.Add(ZevVector4(values[0], values[1], values[2], 0.0));
        return true;
    }
    if (std::strcmp(keyword, "g") == 0)
        return HandleGroup(rest);
    if (std::strcmp(keyword, "o") == 0) {
        HandleObject(rest);
        return true;
    }
    if (std::strcmp(keyword, "s") == 0) {
        HandleSmoothing(rest);
        return true;
    }
    if (std::strcmp(keyword, "usemtl") == 0) {
        HandleUseMaterial(rest);
        return true;
    }
    if (std::strcmp(keyword, "mtllib") == 0) {
        mReader.mLibraryLoaded = true;
        if (!mReader.LoadMaterialLibraries(rest)) {
            // Named, so that the one missing can be found.
            const ZevString detail = ZevString("Unable to load material library ") + ZevString(rest).Trim() + "\n";
            mReader.Notify(detail.Buffer());
            mReader.mLibraryLoaded = false;
        }
        return true;
    }
    if (std::strcmp(keyword, "mg") == 0 || std::strcmp(keyword, "bmat") == 0)
        return true;
    if (std::strcmp(keyword, "cstype") == 0) {
        HandleCurveType(rest);
        return true;
    }
    if (std::strcmp(keyword, "deg") == 0) {
        const char* end = rest;
        if (ObjScanInt(rest, mDegreeU, &end))
            ObjScanInt(end, mDegreeV);
        return true;
    }
    if (std::strcmp(keyword, "step") == 0) {
        const char* end = rest;
        if (ObjScanInt(rest, mStepU, &end))
            ObjScanInt(end, mStepV);
        return true;
    }
    if (std::strcmp(keyword, "curv") == 0 || std::strcmp(keyword, "curv2") == 0 || std::strcmp(keyword, "surf") == 0)
        return HandleFreeForm(keyword, rest);
    mLineNotes.NoteUnsupported(keyword, mLines.GetLineNumber());
    return true;
}

bool ObjStatementReader::Run()
{
    mLines.Attach(mReader.mFile, false);
    if (mReader.mWholeFile) {
        mLines.StartFromWholeFile(mReader.mWholeFile, mReader.mWholeFileSize);
        mReader.mWholeFile = nullptr;
    } else if (!mLines.Rewind()) {
        return Fail("Unable to read the file");
    }
    bool read = true;
    while (read && mLines.ReadStatement()) {
        if (!mLines.IsStatementEnded() && IsCutStatement())
            read = Fail("Unexpected end of file inside a statement");
        else
            read = HandleStatement();
    }
    for (const std::string& words : mLineNotes.Words())
        mReader.Notify(words.c_str());
    return read;
}

bool ObjStatementReader::IsCutStatement()
{
    ObjItemsSoFar items;
    items.positions = mReader.mPositions.GetCount();
    items.uvs = mReader.mUVs.GetCount();
    items.normals = mReader.mNormals.GetCount();
    items.positionValues = mPositionValues;
    items.uvValues = mUVValues;
    return IsObjStatementCut(mLines.GetKeyword(), mLines.GetRest(), items);
}

bool ObjFileReader::Read(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!IsFileOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mScene = scene;
    ResetReadState();
    mReferenceNode = mIOSettings ? mIOSettings->GetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", true) : true;
    MeasureLineLength();
    // Capped: the counts come from the file.
    constexpr int kMostReserved = 1 << 24;
    mPositions.Reserve(mCounts.positions < kMostReserved ? mCounts.positions : kMostReserved);
    mUVs.Reserve(mCounts.uvs < kMostReserved ? mCounts.uvs : kMostReserved);
    mNormals.Reserve(mCounts.normals < kMostReserved ? mCounts.normals : kMostReserved);

    bool read;
    {
        ObjStatementReader statements(*this, *scene);
        read = statements.Run();
    }
    CloseMaterialLibraries();
    if (read && !BuildNodes(scene)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unable to build the scene nodes");
        read = false;
    }
    FreeGroups();
    // The meshes hold copies: the pools need not outlive the read (the
    // reader itself may be kept for the next file).
    mPositions.Clear();
    mUVs.Clear();
    mNormals.Clear();
    mParameterVertices.Clear();
    if (!read)
        return false;
    ZevMaterialConverter converter(mManager, nullptr);
    converter.ConnectTexturesToMaterials(scene);
    return true;
}
