#pragma once

// Where the BVH text itself puts every joint and end site at each frame
// (a forward kinematics of its own, not our reader), and how far a scene
// read from any file lies from that: the one measure of the skeleton
// round-trip tests. The shared walks and a small skeleton with what they
// lack are the sources.

#include "tests/scene/formats/motion/motion_scene_files.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/formats/motion/zev_motion_export_range.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace bvh_reference {

inline std::string ModelFile(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + relative;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the BVH text on its own

struct FkJoint {
    std::string name;
    int parent = -1;
    std::array<double, 3> offset{};
    std::vector<std::string> channels;
    int firstChannel = 0;
};

struct FkMotion {
    std::vector<FkJoint> joints; // end sites named after their joint + "_End"
    int frames = 0;
    double frameTime = 0.0;
    std::vector<std::vector<double>> values;
};

inline FkMotion ParseBvh(const std::string& text)
{
    FkMotion motion;
    std::istringstream in(text);
    std::string word;
    std::vector<int> open;
    int pending = -1;
    int channelTotal = 0;
    while (in >> word) {
        if (word == "ROOT" || word == "JOINT" || word == "End") {
            FkJoint joint;
            joint.parent = open.empty() ? -1 : open.back();
            if (word == "End") {
                in >> word; // "Site"
                joint.name = motion.joints[joint.parent].name + "_End";
            } else {
                in >> joint.name;
            }
            motion.joints.push_back(joint);
            pending = static_cast<int>(motion.joints.size()) - 1;
        } else if (word == "{") {
            open.push_back(pending);
        } else if (word == "}") {
            open.pop_back();
        } else if (word == "OFFSET") {
            for (double& value : motion.joints[open.back()].offset)
                in >> value;
        } else if (word == "CHANNELS") {
            int count = 0;
            in >> count;
            FkJoint& joint = motion.joints[open.back()];
            joint.firstChannel = channelTotal;
            channelTotal += count;
            joint.channels.resize(count);
            for (std::string& channel : joint.channels)
                in >> channel;
        } else if (word == "MOTION") {
            in >> word >> motion.frames >> word >> word >> motion.frameTime;
            motion.values.assign(motion.frames, std::vector<double>(channelTotal));
            for (std::vector<double>& frame : motion.values)
                for (double& value : frame)
                    in >> value;
            break;
        }
    }
    return motion;
}

using Matrix = std::array<std::array<double, 4>, 4>;

inline Matrix Identity()
{
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    return m;
}

inline Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

inline Matrix AxisRotation(char axis, double degrees)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    Matrix m = Identity();
    const int i = axis == 'X' ? 1 : axis == 'Y' ? 2 : 0;
    const int j = axis == 'X' ? 2 : axis == 'Y' ? 0 : 1;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}

// Each joint's and end site's position at the frame: the offset with its
// position channels in place of its components, the rotation channels
// applied in their listed order, below the parent.
inline std::vector<std::array<double, 3>> FkPositions(const FkMotion& motion, int frame)
{
    std::vector<Matrix> global(motion.joints.size());
    std::vector<std::array<double, 3>> positions(motion.joints.size());
    for (size_t i = 0; i < motion.joints.size(); ++i) {
        const FkJoint& joint = motion.joints[i];
        std::array<double, 3> translation = joint.offset;
        Matrix rotation = Identity();
        for (size_t c = 0; c < joint.channels.size(); ++c) {
            const std::string& channel = joint.channels[c];
            const double value = motion.values[frame][joint.firstChannel + c];
            const int axis = channel[0] - 'X';
            if (channel.find("position") != std::string::npos)
                translation[axis] = value;
            else
                rotation = Multiply(rotation, AxisRotation(channel[0], value));
        }
        Matrix local = rotation;
        for (int k = 0; k < 3; ++k)
            local[k][3] = translation[k];
        global[i] = joint.parent < 0 ? local : Multiply(global[joint.parent], local);
        positions[i] = {global[i][0][3], global[i][1][3], global[i][2][3]};
    }
    return positions;
}

// ---- scenes through the importer and exporter

// The farthest any joint or end site of the scene lies at any frame from
// where the BVH text puts it; rootName is the name the format gives the
// BVH root ("root" in an ASF file). The frames are those a motion writer
// would sample from the scene: its current take, else its keys. Infinity
// when a joint is missing or those are not the BVH's frames.
inline double WorstBvhDeviation(const FkMotion& motion, MotionScene& back, const char* rootName,
                                const std::string& what, std::string& where)
{
    const double missing = std::numeric_limits<double>::infinity();
    std::vector<ZevNode*> nodes;
    for (const FkJoint& joint : motion.joints) {
        const std::string name = joint.parent < 0 && rootName ? rootName : joint.name;
        nodes.push_back(back.scene->FindNodeByName(name.c_str()));
        if (!nodes.back()) {
            where = what + ": no " + name;
            return missing;
        }
    }
    const ZevMotionExportRange range = ZevGetMotionExportRange(nullptr, *back.scene, 0.0);
    if (range.count != motion.frames || std::fabs(range.step.GetSeconds() - motion.frameTime) > 1e-4) {
        std::ostringstream text;
        text << what << ": " << range.count << " frames of " << range.step.GetSeconds() << " s, not "
             << motion.frames << " of " << motion.frameTime;
        where = text.str();
        return missing;
    }
    double worst = 0.0;
    for (int frame = 0; frame < motion.frames; ++frame) {
        const std::vector<std::array<double, 3>> expected = FkPositions(motion, frame);
        const ZevTime time = range.start + range.step * frame;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const ZevVector4 got = nodes[i]->EvaluateGlobalTransform(time).GetTranslation();
            for (int axis = 0; axis < 3; ++axis) {
                const double error = std::fabs(got[axis] - expected[i][axis]);
                if (!(error <= worst)) {
                    worst = error;
                    std::ostringstream text;
                    text << what << ": " << motion.joints[i].name << " frame " << frame << " axis " << axis
                         << " expected " << expected[i][axis] << " got " << got[axis];
                    where = text.str();
                }
            }
        }
    }
    return worst;
}

// A small skeleton with what the shared files lack: a root whose rotations
// come before its positions, a joint with translation channels, one whose
// translation channels hold one value throughout (not its offset), rotation
// orders other than the root's, a joint whose children sit at different
// offsets, end sites off every axis.
inline std::string SmallBvh()
{
    std::ostringstream text;
    text << "HIERARCHY\nROOT Pelvis\n{\n OFFSET 1 2 3\n"
            " CHANNELS 6 Zrotation Xrotation Yrotation Xposition Yposition Zposition\n"
            " JOINT Chest\n {\n  OFFSET 0 10 0.5\n  CHANNELS 3 Yrotation Xrotation Zrotation\n"
            "  JOINT Neck\n  {\n   OFFSET 0 8 1\n   CHANNELS 6 Xposition Yposition Zposition Xrotation Yrotation "
            "Zrotation\n"
            "   End Site\n   {\n    OFFSET 0.5 4 -1\n   }\n  }\n"
            "  JOINT Arm\n  {\n   OFFSET 6 7 0\n   CHANNELS 3 Xrotation Zrotation Yrotation\n"
            "   End Site\n   {\n    OFFSET 9 -2 3\n   }\n  }\n }\n"
            " JOINT Leg\n {\n  OFFSET 3 -4 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation "
            "Xrotation\n"
            "  End Site\n  {\n   OFFSET 0 -20 2\n  }\n }\n}\n";
    const int frames = 12;
    text << "MOTION\nFrames: " << frames << "\nFrame Time: 0.04\n";
    for (int f = 0; f < frames; ++f) {
        const double t = f * 0.5;
        text << 10 * std::sin(t) << " " << 20 * std::cos(t) << " " << 5 * t << " " << 1 + f << " " << 30 - f << " "
             << -2 * f << " ";
        text << 15 * std::sin(t) << " " << 40 * std::sin(0.7 * t) << " " << -25 * std::cos(t) << " ";
        text << 0.2 * f << " " << 8 + 0.1 * f << " " << 1 - 0.05 * f << " " << 30 * std::cos(t) << " " << 10 * t
             << " " << -20 << " ";
        text << "3 -4 0.5 " << 60 * std::sin(t) << " " << -45 << " " << 20 * f << " ";
        text << 170 - 30 * f << " " << 5 * std::sin(t) << " " << -80 * std::cos(0.3 * t) << "\n";
    }
    return text.str();
}

// Channels that barely move: the readers keep one that wanders within
// their constant-key tolerance as a curve of one key. The root's height
// (X moving, Z constant), a turn of the spine, and a neck whose position
// channels hold about one value that is not its offset; a leg that never
// turns.
inline std::string NearConstantBvh()
{
    std::ostringstream text;
    text << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
            " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
            " JOINT Spine\n {\n  OFFSET 0 10 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
            "  JOINT Neck\n  {\n   OFFSET 0 12 1\n"
            "   CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
            "   End Site\n   {\n    OFFSET 0 6 0\n   }\n  }\n"
            "  JOINT Arm\n  {\n   OFFSET 5 9 0\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
            "   End Site\n   {\n    OFFSET 8 0 0\n   }\n  }\n }\n"
            " JOINT Leg\n {\n  OFFSET 3 -4 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
            "  End Site\n  {\n   OFFSET 0 -40 2\n  }\n }\n}\n";
    const int frames = 30;
    text << "MOTION\nFrames: " << frames << "\nFrame Time: 0.0333333\n";
    text.precision(9);
    for (int f = 0; f < frames; ++f) {
        const double wander = 0.006 * std::sin(0.7 * f);
        text << 2.0 * f << " " << 95.54 + wander << " -16.39 0 0 " << 10 * std::sin(0.2 * f) << " ";
        text << 20 + wander << " 0 0 ";
        text << "0.3 " << 12.5 - wander << " 1 0 " << 15 * std::sin(0.3 * f) << " 0 ";
        text << 30 * std::sin(0.25 * f) << " -45 0 ";
        text << "5 -10 7\n";
    }
    return text.str();
}

struct BvhSource {
    const char* what;
    std::string path; // a shared file, or empty for one written here
    std::string (*text)() = nullptr;
    // Read and saved as ZEV with every channel that holds one value held by
    // a single key, beside a property that says otherwise.
    bool heldByKeysInZev = false;
};

inline std::vector<BvhSource> BvhSources()
{
    return {{"walk1", ModelFile("bvh/walk1.bvh")},
            {"cmu_12_01_walk", ModelFile("bvh/cmu_12_01_walk.bvh")},
            {"small", "", &SmallBvh}};
}

// The BVH sources and channels held still: one wandering within the
// readers' tolerance, and every still one held by a single key in a ZEV
// file.
inline std::vector<BvhSource> SkeletonSources()
{
    std::vector<BvhSource> sources = BvhSources();
    sources.push_back({"near", "", &NearConstantBvh});
    sources.push_back({"held zev", "", &NearConstantBvh, true});
    return sources;
}

// The source's text: a shared file's, or one written here.
inline std::string BvhSourceText(const BvhSource& source)
{
    return source.text ? source.text() : ReadText(source.path);
}

// Each channel of the node's translation, rotation and scaling that its
// take plays as one value (a curve of no key or one) is held by a single
// key of that value, and the property and the curve node's channel say
// another; a scaling without curves gets them, holding 1 against 1.5. The
// scene plays what it played.
inline void HoldChannelsBySingleKeys(ZevNode* node, ZevAnimLayer* layer)
{
    ZevProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    for (ZevProperty* property : properties) {
        const bool scaling = property == &node->LclScaling;
        ZevAnimCurveNode* curveNode = property->GetCurveNode(layer, scaling);
        if (!curveNode)
            continue;
        ZevDouble3 stated = property->Get<ZevDouble3>();
        for (unsigned int channel = 0; channel < 3; ++channel) {
            ZevAnimCurve* curve = curveNode->GetCurve(channel);
            if (!curve)
                curve = curveNode->CreateCurve(curveNode->GetName(), channel);
            if (!curve || curve->KeyGetCount() > 1)
                continue;
            const float played = scaling && curve->KeyGetCount() == 0 ? 1.0f : curve->Evaluate(ZevTime(0));
            curve->KeyModifyBegin();
            curve->KeyClear();
            const int key = curve->KeyAdd(ZevTime(0));
            curve->KeySet(key, ZevTime(0), played, KFCurveKeyFlag::Constant, 0u, 0.0f, 0.0f, 0u, 0.3333333f,
                          0.3333333f, 0.0f, 0.0f);
            curve->KeyModifyEnd();
            stated[channel] = scaling ? 1.5 : played + 37.5;
            curveNode->SetChannelValue(static_cast<int>(channel), stated[channel]);
        }
        property->Set(stated);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        HoldChannelsBySingleKeys(node->GetChild(i), layer);
}

// The source's file: a shared one, or one written into the folder; the
// held source as the ZEV file made from its text.
inline std::string BvhSourcePath(const BvhSource& source, const std::filesystem::path& folder)
{
    if (!source.text)
        return source.path;
    std::string stem;
    for (const char* c = source.what; *c; ++c)
        stem += *c == ' ' ? '_' : *c;
    const std::string path = (folder / (stem + ".bvh")).string();
    std::ofstream(path, std::ios::binary) << source.text();
    if (!source.heldByKeysInZev)
        return path;
    MotionScene scene;
    if (!scene.Load(path))
        return path;
    HoldChannelsBySingleKeys(scene.scene->GetRootNode(), scene.Layer());
    const std::string zev = (folder / (stem + ".zev")).string();
    return scene.Save(zev, true) ? zev : path;
}

} // namespace bvh_reference
