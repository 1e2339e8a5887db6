#pragma once

// BioVision hierarchy-and-motion files: a tree of joints with offsets and
// channel lists, then one line of channel values per frame. The same object
// reads (hierarchy, then the scene and its motion) or writes (line writers).

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/motion/zev_motion_text_file.h"

#include <string>

class KFCurve;
class ZevMotionLineBlock;
class ZevAnimCurve;
class ZevAnimStack;
class ZevIOSettings;
class ZevManager;
class ZevNode;
class ZevScene;

// One ROOT, JOINT or End Site; allocated with ZevMalloc.
struct ZevBvhJoint {
    static constexpr int kMaxChannels = 6;

    ZevBvhJoint* parent = nullptr;
    // Not owned: the file's joint array owns every joint.
    ZevArray<ZevBvhJoint*> children;
    ZevString name;
    int channelCount = 0;
    // 0..2 X/Y/Z position, 3..5 X/Y/Z rotation, in file order.
    int channels[kMaxChannels] = {};
    bool endSite = false;
    ZevVector4 offset;
    ZevVector4 translation;
    ZevVector4 rotation;
    ZevVector4 previousRotation;
    ZevNode* node = nullptr;
    // Translation X, Y, Z then rotation X, Y, Z.
    ZevAnimCurve* curves[6] = {};
};

class ZevBvhFile : public ZevMotionTextFile {
public:
    // A joint name as the file holds it and its reader gives it back: a
    // carriage return, which would end the word, written as "_" (blanks,
    // tabs and line ends the writer refuses).
    static std::string NameAsWritten(const std::string& name);

    explicit ZevBvhFile(bool messagesEnabled = false);
    ~ZevBvhFile() override;

    void SetIOSettings(ZevIOSettings* settings) { mIOSettings = settings; }
    ZevIOSettings* GetIOSettings() const { return mIOSettings; }

    // Finds the motion header alone and publishes frame count and rate.
    bool ReadFrameInfo();
    // The whole hierarchy and the motion header; the cursor stays on the
    // header's last line.
    bool ReadHierarchy();

    // One limb node per joint under the parent node, curves in the take.
    bool BuildScene(ZevManager& manager, ZevScene& scene, ZevNode& parent, const char* takeName);
    // Keys every frame line; false when a line is short, or when frame
    // lines are missing at the end (fewer than "Frames:" announces: the
    // lines present are keyed and the report says how many).
    bool ReadMotion();

    void WriteJointHeader(const char* name, bool isRoot, const ZevVector4& offset, int level, bool noTranslation,
                          bool zxyOrder);
    void WriteJointEnd(int level);
    void WriteEndSite(const ZevVector4& offset, int level);
    void WriteMotionHeader(int frameCount, double frameTime);
    void BeginFrame() {}
    void WriteFrameValues(bool isRoot, const ZevVector4& translation, const ZevVector4& rotation,
                          bool noTranslation, bool zxyOrder);
    void EndFrame();

    // What a read took otherwise than the header says, said with its
    // success ("0 frames announced, 14 read"); empty when nothing was.
    const ZevString& GetReport() const { return mReport; }

    const ZevArray<ZevBvhJoint*>& GetJoints() const { return mJoints; }
    int GetChannelTotal() const { return mChannelTotal; }
    int GetFrameCount() const { return mFrameCount; }
    double GetFrameTime() const { return mFrameTime; }

    // Deepest joint nesting read; deeper files are refused.
    static constexpr int kMaxDepth = 256;

private:
    void ClearJoints();
    ZevBvhJoint* AddJoint(ZevBvhJoint* parent, bool endSite);
    bool ReadJointName(ZevBvhJoint& joint);
    bool ReadJointBody(ZevBvhJoint& joint, int depth);
    bool ReadChannels(ZevBvhJoint& joint);
    bool ReadEndSite(ZevBvhJoint& parent);
    bool ReadOffsetLine(ZevBvhJoint& joint);
    bool ReadMotionHeader();
    bool PublishFrameRate();
    void PrintOffset(const ZevVector4& offset, int level);
    void ApplyChannels(ZevBvhJoint& joint, const double* values) const;
    // The channels applied and the rotation made continuous with the
    // frame before; touches only the joint's own fields.
    void TurnJoint(ZevBvhJoint& joint, const double* values, int index) const;
    void KeyJoint(ZevBvhJoint& joint, int index, const ZevTime& time, const ZevVector4& translation,
                  const ZevVector4& rotation);
    // Reads each line's channel values into its row of values; the index
    // of the first line short of values or holding more than the channels
    // take (the line count when none is).
    int ReadFrameValues(const ZevMotionLineBlock& lines, double* values) const;
    void FinishJointCurves(ZevBvhJoint& joint);
    // Frames the rest of the file can hold at the least per line.
    int FramesThatFit() const;

    ZevIOSettings* mIOSettings = nullptr;
    // The take's stack, kept from BuildScene for the motion.
    ZevAnimStack* mStack = nullptr;
    ZevArray<ZevBvhJoint*> mJoints;
    int mChannelTotal = 0;
    // The frame lines present; "Frames:" as the file gives it.
    int mFrameCount = 0;
    int mAnnouncedFrames = 0;
    double mFrameTime = 0.0;
    // Joints whose CHANNELS count differs from the channels the line names
    // (the names are read), so the frame lines must hold what they name.
    bool mChannelsRenamed = false;
    ZevString mReport;
    void AddReport(const ZevString& text);
    // The first frame line holds exactly the values the channels name.
    bool FrameLinesFitTheChannels(const ZevMotionLineBlock& lines);
    // Refuses the frame line that stopped the frames, saying what it holds.
    bool RefuseFrameLine(const ZevMotionLineBlock& lines, int index, int frame);
};
