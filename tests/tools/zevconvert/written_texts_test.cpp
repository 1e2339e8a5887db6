// Every writer keeps the texts it is given, or says what it changed: a
// scene whose names, take, texture path and scene information hold "&",
// "<", ">", quotes, blanks, non-ASCII letters and control bytes goes
// through zevconvert to each writer, and zevimport --dump of the output
// shows each text the format holds as it was given, or the converter named
// it with the text written instead ("...: "<given>" as "<written>"", with
// control bytes and bytes that are no UTF-8 escaped as \xNN). A format
// that names the take it reads after its file says the take's name not
// written; one without motion says the animation not written. A line that
// names a node names it as given, never as a writer encodes it.
//
// Then the names alone, in sets of their own: names of 10,000 characters
// (two of which differ only in the last), names that clash once a writer
// has changed them (blanks, signs, letters only of non-ASCII), names
// that look like a writer's own escapes beside the names they would stand
// for, and names a reader would give otherwise (a TRC marker holding
// "Unnamed"). Each reads back as given, or as the name the converter said it
// wrote; no two objects of a kind read back under one name or an empty
// one, and the written file reads with nothing said.

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_time_span.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"
#include "scene/model/zev_take_info.h"
#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;

// What the texts hold: signs markup treats apart, quotes, a blank, a
// letter in UTF-8, the same letter as a Latin-1 byte and a control byte.
const std::string kOdd = std::string("&<>\"' \xC3\xA9\xE9\x01");

// The texts of the scene, each of its own kind. Node names come with or
// without their blanks: the skeleton formats refuse a blank in a name.
struct SceneTexts {
    explicit SceneTexts(bool blanks)
    {
        std::string odd = kOdd;
        if (!blanks)
            odd[odd.find(' ')] = '_';
        const char* space = blanks ? " " : "_";
        mesh = "box" + std::string(space) + odd;
        rootJoint = "hips" + std::string(space) + odd;
        tipJoint = "knee" + std::string(space) + odd;
        marker = "toe" + std::string(space) + odd;
        meshes = {mesh};
        materials = {material};
        joints = {rootJoint, tipJoint};
        markers = {marker};
    }
    std::string mesh;
    std::string rootJoint;
    std::string tipJoint;
    std::string marker;
    std::string material = "paint " + kOdd;
    // Every object of a kind: a quad per mesh, each with the material of
    // its place (the first textured), a chain of joints from the root
    // down, the markers.
    std::vector<std::string> meshes;
    std::vector<std::string> materials;
    std::vector<std::string> joints;
    std::vector<std::string> markers;
    std::string take = "walk " + kOdd;
    std::string title = "title " + kOdd;
    std::string author = "author " + kOdd;
    std::string comment = "comment " + kOdd;
    // A file's name: no slash, and a control byte is a name's like any other.
    std::string textureFile = "wood " + kOdd + ".png";
};

void KeyCurve(ZevAnimCurve* curve, float first, float last)
{
    curve->KeyModifyBegin();
    for (int frame = 0; frame < 3; ++frame) {
        ZevTime time;
        time.SetSeconds(frame / 30.0);
        const int key = curve->KeyAdd(time);
        curve->KeySetValue(key, first + (last - first) * frame / 2.0f);
    }
    curve->KeyModifyEnd();
}

ZevNode* AddNode(ZevScene& scene, ZevNode& parent, const std::string& name, ZevNodeAttribute* attribute)
{
    ZevNode* node = ZevNode::Create(&scene, name.c_str());
    node->SetNodeAttribute(attribute);
    parent.AddChild(node);
    return node;
}

// A quad per mesh (the first textured), a chain of joints and the
// markers, all moving over one take, and the scene's information.
void BuildScene(ZevManager& manager, ZevScene& scene, const SceneTexts& texts, const std::string& texturePath)
{
    ZevNode& root = *scene.GetRootNode();
    std::vector<ZevSurfacePhong*> materials;
    for (const std::string& name : texts.materials)
        materials.push_back(ZevSurfacePhong::Create(&scene, name.c_str()));
    ZevFileTexture* texture = ZevFileTexture::Create(&scene, "wood");
    texture->SetFileName(texturePath.c_str());
    materials.front()->FindProperty(ZevSurfaceMaterial::sDiffuse).ConnectSrcObject(texture);
    for (size_t m = 0; m < texts.meshes.size(); ++m) {
        ZevMesh* mesh = ZevMesh::Create(&scene, "");
        mesh->InitControlPoints(4);
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
            mesh->GetControlPoints()[i] = ZevVector4(corners[i][0] + 2.0 * m, corners[i][1], 0, 1);
        mesh->BeginPolygon();
        for (int i = 0; i < 4; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        ZevNode* box = AddNode(scene, root, texts.meshes[m], mesh);
        mesh->InitMaterialIndices(ZevLayerElement::AllSame);
        mesh->AddMaterial(materials[m % materials.size()], 0, box, false);
    }

    std::vector<ZevNode*> joints;
    for (size_t j = 0; j < texts.joints.size(); ++j) {
        ZevSkeleton* joint = ZevSkeleton::Create(&manager, "");
        joint->SetSkeletonType(j == 0 ? ZevSkeleton::eRoot : ZevSkeleton::eLimbNode);
        joints.push_back(AddNode(scene, j == 0 ? root : *joints.back(), texts.joints[j], joint));
        if (j > 0)
            joints.back()->LclTranslation.Set(ZevDouble3(0, -4, 0));
    }
    std::vector<ZevNode*> markers;
    for (size_t k = 0; k < texts.markers.size(); ++k) {
        ZevMarker* marker = ZevMarker::Create(&scene, "");
        marker->SetType(ZevMarker::eOptical);
        markers.push_back(AddNode(scene, root, texts.markers[k], marker));
    }

    ZevAnimStack* stack = ZevAnimStack::Create(&scene, texts.take.c_str());
    ZevAnimLayer* layer = ZevAnimLayer::Create(&scene, "base");
    stack->ConnectMember(layer);
    scene.SetCurrentAnimationStack(stack);
    scene.ActiveAnimStackName.Set(ZevString(texts.take.c_str()));
    ZevTime stop;
    stop.SetSeconds(2 / 30.0);
    stack->LocalStop.Set(stop);
    stack->ReferenceStop.Set(stop);
    ZevTakeInfo take;
    take.mName = texts.take.c_str();
    take.mLocalTimeSpan.Set(ZevTime(0), stop);
    take.mReferenceTimeSpan.Set(ZevTime(0), stop);
    scene.SetTakeInfo(take);
    std::vector<ZevNode*> moving = markers;
    moving.push_back(joints.front());
    for (size_t n = 0; n < moving.size(); ++n) {
        KeyCurve(moving[n]->LclTranslation.GetCurve(layer, nullptr, "X", true), 0, 3);
        KeyCurve(moving[n]->LclTranslation.GetCurve(layer, nullptr, "Y", true), 10.0f + n, 12.0f + n);
        KeyCurve(moving[n]->LclTranslation.GetCurve(layer, nullptr, "Z", true), 1, 1);
    }
    for (size_t j = 1; j < joints.size(); ++j)
        KeyCurve(joints[j]->LclRotation.GetCurve(layer, nullptr, "X", true), 0, 45);

    ZevDocumentInfo* info = scene.GetDocumentInfo();
    info->mTitle = texts.title.c_str();
    info->mAuthor = texts.author.c_str();
    info->mComment = texts.comment.c_str();
}

// The scene as a binary ZEV file, the converter's input.
void WriteSource(const std::string& path, const SceneTexts& texts, const std::string& texturePath)
{
    ZevManager* manager = ZevManager::Create();
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    ZevScene* scene = ZevScene::Create(manager, "");
    BuildScene(*manager, *scene, texts, texturePath);
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    const int writer = manager->GetIOPluginRegistry()->FindWriterIdByDescription("ZEV binary (*.zev)");
    const bool written = exporter->Initialize(path.c_str(), writer, settings) && exporter->Export(scene, false);
    EXPECT_TRUE(written) << exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    manager->Destroy();
}

// The length of the UTF-8 sequence that starts at i; 0 when none does.
size_t Utf8SequenceAt(const std::string& text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// A text as the converter's notes quote it: a control byte, a quote, a
// backslash and a byte that is no UTF-8 as \xNN. Without the quoting, only
// the bytes no text shows as they are.
std::string Escaped(const std::string& text, bool quoting)
{
    std::string quoted;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (const size_t sequence = Utf8SequenceAt(text, i)) {
            quoted += text.substr(i, sequence);
            i += sequence - 1;
        } else if (byte < 0x20 || byte == 0x7F || byte >= 0x80 || (quoting && (byte == '"' || byte == '\\'))) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += text[i];
        }
    }
    return quoted;
}

std::string InNote(const std::string& text)
{
    return "\"" + Escaped(text, true) + "\"";
}

// The inverse, for a quoted text of a note.
std::string FromNote(const std::string& quoted)
{
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 3 < quoted.size() && quoted[i + 1] == 'x') {
            text += static_cast<char>(std::stoi(quoted.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            text += quoted[i];
        }
    }
    return text;
}

// The text the converter says it wrote in place of the one given: the
// quoted text after "<given> as " on a line said; empty when none.
std::string SaidWrittenAs(const std::vector<std::string>& said, const std::string& given)
{
    const std::string lead = InNote(given) + " as \"";
    for (const std::string& line : said) {
        const size_t at = line.find(lead);
        if (at == std::string::npos)
            continue;
        const size_t start = at + lead.size() - 1;
        const size_t end = line.find('"', start + 1);
        if (end != std::string::npos)
            return FromNote(line.substr(start, end - start + 1));
    }
    return std::string();
}

// Where a kind of text stands in zevimport's dump: the line's start, and
// what stands before and after the text there.
struct Place {
    const char* lineStart;
    const char* before;
    const char* after;
};
const Place kNodePlace{"node ", "\"", "\" attribute"};
const Place kMaterialPlace{"material \"", "material \"", "\" class"};
const Place kTexturePlace{"texture ", "/", "\" alpha"};
const Place kTexturePlaceInFolder{"texture ", " file \"", "\" alpha"};
const Place kTakePlace{"stack \"", "stack \"", "\""};
const Place kTitlePlace{"document ", " title \"", "\""};
const Place kAuthorPlace{"document ", " author \"", "\""};
const Place kCommentPlace{"document ", " comment \"", "\""};

bool DumpHolds(const std::vector<std::string>& dump, const Place& place, const std::string& text)
{
    for (const std::string& line : dump) {
        if (line.rfind(place.lineStart, 0) == 0 &&
            line.find(place.before + text + place.after) != std::string::npos)
            return true;
    }
    return false;
}

// A text of the scene reads back as given, or the converter said what it
// wrote instead and that reads back: the text that reads back, empty
// when neither.
std::string ExpectKeptOrSaid(const std::vector<std::string>& dump, const std::vector<std::string>& said,
                             const std::vector<Place>& places, const std::string& given)
{
    const auto held = [&](const std::string& text) {
        for (const Place& place : places) {
            if (DumpHolds(dump, place, text))
                return true;
        }
        return false;
    };
    const std::string written = SaidWrittenAs(said, given);
    if (!written.empty()) {
        EXPECT_TRUE(held(written)) << InNote(given) << " said written as " << InNote(written)
                                   << ", which does not read back";
        return written;
    }
    EXPECT_TRUE(held(given)) << InNote(given) << " neither read back nor said renamed";
    return held(given) ? given : std::string();
}

// What a format holds of the scene's texts.
enum Held : unsigned {
    kMeshNames = 1,
    kMaterialNames = 2,
    kTextureFile = 4,
    kJointNames = 8,
    kMarkerNames = 16,
    kTakeName = 32,
    kSceneInformation = 64,
    kEverything = 127,
    // The take's name said not written: the format's reader names the take
    // after its file.
    kTakeNameSaidLeftOut = 128,
    // A format without motion: the animation said not written.
    kAnimationSaidLeftOut = 256,
};

struct WriterRow {
    const char* output;
    const char* options;
    bool blanksInNodeNames;
    unsigned held;
};

// Whether a "not written: ..." line said names what.
bool SaidNotWritten(const std::vector<std::string>& said, const std::string& what)
{
    for (const std::string& line : said) {
        if (line.rfind("not written: ", 0) == 0 && line.find(what) != std::string::npos)
            return true;
    }
    return false;
}

// The scene of the texts through the row's writer: what the converter
// said of the output, and zevimport's dump of it, which must read with
// nothing said.
struct Conversion {
    ProgramRun run;
    ProgramRun read;
    std::vector<std::string> said;
    std::vector<std::string> dump;
};

Conversion Convert(const test_support::ScratchFolder& scratch, const WriterRow& row, const SceneTexts& texts)
{
    std::filesystem::create_directory(scratch / "in");
    program_test::WriteBytes(scratch / "in" / texts.textureFile, "pixels");
    WriteSource((scratch / "source.zev").string(), texts, (scratch / "in" / texts.textureFile).string());
    std::filesystem::create_directory(scratch / "out");
    const std::string output = std::string("out/") + row.output;
    Conversion conversion;
    conversion.run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                              std::string(row.options) + " source.zev " + output);
    EXPECT_EQ(conversion.run.exitCode, 0) << conversion.run.err;
    if (conversion.run.exitCode == 0 && std::filesystem::path(output).extension() == ".dae") {
        EXPECT_EQ(test_support::WrittenColladaProblems(scratch / output), "");
    }
    conversion.said = program_test::LinesSaidOf(conversion.run, "zevconvert", output);
    conversion.read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump " + output);
    EXPECT_EQ(conversion.read.exitCode, 0) << conversion.read.err;
    conversion.dump = Lines(conversion.read.out);
    EXPECT_FALSE(conversion.dump.empty());
    if (!conversion.dump.empty()) {
        EXPECT_EQ(conversion.dump.front(), "status 0 imported");
    }
    // Every line said is text: no control byte nor a byte that is no UTF-8.
    for (const std::string& line : conversion.said)
        EXPECT_EQ(Escaped(line, false), line);
    return conversion;
}

void ExpectTextsKept(const WriterRow& row)
{
    SCOPED_TRACE(std::string(row.output) + " " + row.options);
    test_support::ScratchFolder scratch;
    const SceneTexts texts(row.blanksInNodeNames);
    const Conversion conversion = Convert(scratch, row, texts);
    if (conversion.run.exitCode != 0 || conversion.dump.empty())
        return;
    const ProgramRun& run = conversion.run;
    const ProgramRun& read = conversion.read;
    const std::vector<std::string>& said = conversion.said;
    const std::vector<std::string>& dump = conversion.dump;

    if (row.held & kMeshNames)
        ExpectKeptOrSaid(dump, said, {kNodePlace}, texts.mesh);
    if (row.held & kMaterialNames)
        ExpectKeptOrSaid(dump, said, {kMaterialPlace}, texts.material);
    if (row.held & kTextureFile)
        ExpectKeptOrSaid(dump, said, {kTexturePlace, kTexturePlaceInFolder}, texts.textureFile);
    if (row.held & kJointNames) {
        ExpectKeptOrSaid(dump, said, {kNodePlace}, texts.rootJoint);
        ExpectKeptOrSaid(dump, said, {kNodePlace}, texts.tipJoint);
    }
    if (row.held & kMarkerNames)
        ExpectKeptOrSaid(dump, said, {kNodePlace}, texts.marker);
    if (row.held & kTakeName)
        ExpectKeptOrSaid(dump, said, {kTakePlace}, texts.take);
    if (row.held & kTakeNameSaidLeftOut) {
        EXPECT_TRUE(SaidNotWritten(said, "the take's name " + InNote(texts.take))) << run.err;
        // Said only of a name that is lost.
        EXPECT_FALSE(DumpHolds(dump, kTakePlace, texts.take)) << read.out;
    }
    if (row.held & kAnimationSaidLeftOut) {
        EXPECT_TRUE(SaidNotWritten(said, "the animation")) << run.err;
    }
    if (row.held & kSceneInformation) {
        ExpectKeptOrSaid(dump, said, {kTitlePlace}, texts.title);
        ExpectKeptOrSaid(dump, said, {kAuthorPlace}, texts.author);
        ExpectKeptOrSaid(dump, said, {kCommentPlace}, texts.comment);
    } else {
        EXPECT_TRUE(SaidNotWritten(said, "the scene information")) << run.err;
    }
    // A line that names a node names it as the scene gives it, quoted as
    // the notes quote texts, never as a writer encodes it for its file.
    const std::pair<const char*, const std::string*> nodeNames[] = {
        {"box", &texts.mesh}, {"hips", &texts.rootJoint}, {"knee", &texts.tipJoint}, {"toe", &texts.marker}};
    for (const std::string& line : said) {
        for (const auto& [stem, name] : nodeNames) {
            if (line.find(stem) != std::string::npos) {
                EXPECT_NE(line.find(InNote(*name)), std::string::npos) << line;
            }
        }
    }
}

// One row per writer and form; the markers only formats AOA and MCD hold
// no names and say so. The motion formats' readers name a take after its
// file ("skeleton", "markers").
const WriterRow kWriterRows[] = {
    {"scene.zev", "--form binary", true, kEverything},
    {"scene.zev", "--form ascii", true, kEverything},
    {"scene.zev", "--form encrypted", true, kEverything},
    {"scene.zev", "--file-version ZEV201100 --form ascii", true, kEverything},
    {"scene.zev", "--file-version ZEV201000 --form binary", true, kEverything},
    {"scene.zev", "--file-version ZEV201000 --form ascii", true, kEverything},
    {"scene.zev", "--file-version ZEV200611 --form ascii", true, kEverything},
    {"scene.obj", "", true, kMeshNames | kMaterialNames | kTextureFile | kAnimationSaidLeftOut},
    {"scene.dxf", "", true, kMeshNames | kAnimationSaidLeftOut},
    {"scene.dae", "--opt 'Export|AdvOptGrp|Collada|SingleMatrix=true'", true, kEverything},
    {"scene.dae", "--opt 'Export|AdvOptGrp|Collada|SingleMatrix=false'", true, kEverything},
    {"skeleton.bvh", "", false, kJointNames | kTakeNameSaidLeftOut},
    {"skeleton.htr", "", false, kJointNames | kTakeNameSaidLeftOut},
    {"skeleton.asf", "", false, kJointNames | kAnimationSaidLeftOut},
    {"skeleton.amc", "", false, kJointNames | kTakeNameSaidLeftOut},
    {"markers.trc", "", true, kMarkerNames | kTakeNameSaidLeftOut},
    {"markers.c3d", "", true, kMarkerNames | kTakeNameSaidLeftOut},
    {"markers.aoa", "", true, kTakeNameSaidLeftOut},
    {"markers.mcd", "", true, kTakeNameSaidLeftOut},
};

TEST(ZevconvertWrittenTexts, EachWriterKeepsItsTextsOrSaysWhatItWroteInstead)
{
    for (const WriterRow& row : kWriterRows)
        ExpectTextsKept(row);
}

// The names of one scene, kind by kind.
struct NameSet {
    const char* what;
    std::vector<std::string> meshes;
    std::vector<std::string> materials;
    std::vector<std::string> joints;
    std::vector<std::string> markers;
};

// 10,000 characters, the last one given.
std::string LongName(char letter, char last) { return std::string(9999, letter) + last; }

std::vector<NameSet> NameSets()
{
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string cafe = "caf\xC3\xA9";
    return {
        {"names of 10,000 characters",
         {LongName('m', 'a'), LongName('m', 'b')},
         {LongName('p', 'a'), LongName('p', 'b')},
         {LongName('j', 'a'), LongName('j', 'b')},
         {LongName('t', 'a'), LongName('t', 'b')}},
        {"names that clash once a writer changes them",
         {"box 1", "box_1", "a&b", "a<b", "a_b", cafe, "caf__", "c\x01" "d", "c_d"},
         {"paint 1", "paint_1", "p&q", "p<q", "p_q", "p\x01q"},
         {"a&b", "a<b", "a_b", "c,d", "c_d", "e(f)", "e_f_", "k\x01l", "k_l", chinese, japanese},
         {"toe 1", "toe_1", "toe\t1", chinese, japanese, "caf", cafe, "m\x01n", "m", "a\"b", "a_b"}},
        {"names that look like a writer's escapes",
         {"x_ncl1_1", "x", "fooZEVASC038bar", "foo&bar", "Box_ncl2_ul1", "box", "Box(1)", "Box"},
         {"m_ncl1_1", "m", "mZEVASC038n", "m&n", "Mat_ncl2_ul1", "mat", "mat(2)", "Mat"},
         {"j_ncl1_1", "j", "jZEVASC038k", "j&k", "Hip_ncl2_ul1", "hip", "hip(3)", "Hip"},
         {"t_ncl1_1", "t", "tZEVASC038u", "t&u", "Toe_ncl2_ul1", "toe", "toe(4)", "Toe"}},
        // A TRC reader names a marker holding "Unnamed" by its place.
        {"names a reader gives in its own way",
         {"Unnamed7", "*Unnamed_2"},
         {"Unnamed7", "*Unnamed_2"},
         {"Unnamed7", "*Unnamed_2"},
         {"Unnamed7", "*Unnamed_2", "*Unnamed_1", "unnamed7", "toeUnnamedUnnamed"}},
    };
}

// Each name of the kind reads back as given or as said, and no two of them
// (nor one of them and none) as one.
void ExpectEachKeptOrSaidApart(const Conversion& conversion, const std::vector<Place>& places,
                               const std::vector<std::string>& given)
{
    std::vector<std::string> readBack;
    for (const std::string& name : given) {
        const std::string back = ExpectKeptOrSaid(conversion.dump, conversion.said, places, name);
        EXPECT_FALSE(back.empty()) << InNote(name) << " reads back as no name";
        for (size_t i = 0; i < readBack.size(); ++i) {
            EXPECT_NE(back, readBack[i]) << InNote(given[i]) << " and " << InNote(name) << " read back as one";
        }
        readBack.push_back(back);
    }
}

void ExpectNamesKept(const WriterRow& row, const NameSet& set)
{
    SCOPED_TRACE(std::string(row.output) + " " + row.options + ": " + set.what);
    test_support::ScratchFolder scratch;
    SceneTexts texts(row.blanksInNodeNames);
    // The skeleton formats refuse a name with a blank.
    const auto fitted = [&row](std::vector<std::string> names) {
        for (std::string& name : names) {
            for (char& c : name) {
                if (!row.blanksInNodeNames && (c == ' ' || c == '\t'))
                    c = '_';
            }
        }
        return names;
    };
    texts.meshes = fitted(set.meshes);
    texts.materials = set.materials;
    texts.joints = fitted(set.joints);
    texts.markers = fitted(set.markers);
    const Conversion conversion = Convert(scratch, row, texts);
    if (conversion.run.exitCode != 0 || conversion.dump.empty())
        return;
    if (row.held & kMeshNames)
        ExpectEachKeptOrSaidApart(conversion, {kNodePlace}, texts.meshes);
    if (row.held & kMaterialNames)
        ExpectEachKeptOrSaidApart(conversion, {kMaterialPlace}, texts.materials);
    if (row.held & kJointNames)
        ExpectEachKeptOrSaidApart(conversion, {kNodePlace}, texts.joints);
    if (row.held & kMarkerNames)
        ExpectEachKeptOrSaidApart(conversion, {kNodePlace}, texts.markers);
}

TEST(ZevconvertWrittenTexts, EachWriterKeepsNamesApartAndSaysWhatItWroteInstead)
{
    const std::vector<NameSet> sets = NameSets();
    for (const WriterRow& row : kWriterRows) {
        for (const NameSet& set : sets)
            ExpectNamesKept(row, set);
    }
}

} // namespace
