/*
 * Parses a BVH text file into a flat array of joints linked by parent and child pointers, and
 * prints the same layout line by line. ReadHierarchy descends from ROOT through the nested joints,
 * adding up their channels, then hands over to the motion header, which sets the frame count and
 * frame time and publishes the rate to the IO settings. ReadFrameInfo takes a shorter path: it
 * skips ahead to MOTION and leaves the joints alone. Readers share one cursor in the base class,
 * so each must leave it on the line its caller expects. A writer calls joint headers, end sites
 * and joint ends in nesting order, then the motion header, then the values of each frame.
 */
#include "scene/formats/motion/zev_bvh_file.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/io/zev_io_settings.h"

#include <cstdio>
#include <cmath>
#include <new>

namespace {

constexpr const char kBvhDelimiters[] = " \t\r\n";
constexpr const char kBvhCreateReferenceNode[] =
    "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode";

// MatchKeyword returns an index into the table it is given, and ReadJointBody compares that index
// with these values. Their order must therefore stay the order of its body table: "{" is 0,
// "OFFSET" 1, and so on to "}" at 5.
enum BvhJointBodyKeyword { kBvhOpen, kBvhOffset, kBvhChannels, kBvhJoint, kBvhEndSite, kBvhClose };

// Flattens tiny components to a plain zero before printing: -0.000004 comes out as 0, while
// 0.00002 is kept.
double BvhOffsetComponent(double value) { return std::fabs(value) <= 1e-5 ? 0.0 : value; }

} // namespace

ZevBvhFile::ZevBvhFile(bool messagesEnabled)
    : ZevMotionTextFile("BioVision", kBvhDelimiters, "", true, messagesEnabled)
{
}

ZevBvhFile::~ZevBvhFile()
{
    Close();
    ClearJoints();
}

// Collects notes in one string, so a second note follows the first after "; " and an empty report
// gains no separator.
void ZevBvhFile::AddReport(const ZevString& text)
{
    if (!mReport.IsEmpty())
        mReport += "; ";
    mReport += text;
}

// The joints were built by placement new in ZevMalloc memory, so each needs its destructor called
// and then ZevFree; a plain delete would not match. Children are only pointers into the same
// array, so no recursion is needed. The channel total goes back to zero with them, since it sums
// the joints held here.
void ZevBvhFile::ClearJoints()
{
    for (int i = 0; i < mJoints.GetCount(); ++i) {
        mJoints[i]->~ZevBvhJoint();
        ZevFree(mJoints[i]);
    }
    mJoints.Clear();
    mChannelTotal = 0;
}

// Returns null when memory runs out, before anything is linked. A new joint enters the array
// before its text is read, so a read that fails halfway still leaves it to ClearJoints. Parents
// are added before their children, which keeps the array in file order.
ZevBvhJoint* ZevBvhFile::AddJoint(ZevBvhJoint* parent, bool endSite)
{
    void* block = ZevMalloc(sizeof(ZevBvhJoint));
    if (!block)
        return nullptr;
    ZevBvhJoint* joint = new (block) ZevBvhJoint();
    joint->parent = parent;
    joint->endSite = endSite;
    mJoints.Add(joint);
    if (parent)
        parent->children.Add(joint);
    return joint;
}

std::string ZevBvhFile::NameAsWritten(const std::string& name)
{
    std::string written = name;
    for (char& c : written) {
        if (c == '\r')
            c = '_';
    }
    return written;
}

bool ZevBvhFile::ReadJointName(ZevBvhJoint& joint)
{
    return ReadWord(joint.name) && !joint.name.IsEmpty();
}

// Returns from inside the loop: true only through the motion header, false on any refusal. The
// report and the renamed flag start afresh with each call.
bool ZevBvhFile::ReadHierarchy()
{
    mReport.Clear();
    mChannelsRenamed = false;
    if (!Rewind())
        return Refuse("the file holds no line");
    ZevMotionKeyword sections[] = {{"HIERARCHY", 0}, {"MOTION", 0}, {"", 0}};
    ResetKeywordCounts(sections);
    for (;;) {
        if (IsEndOfFile())
            return Refuse("the file ends without a MOTION section");
        const int section = MatchKeyword(sections);
        if (section == 0) {
            ZevMotionKeyword root[] = {{"ROOT", 0}, {"", 0}};
            if (!NextLine() || MatchKeyword(root) != 0)
                return Refuse("ROOT expected after HIERARCHY");
            // A further HIERARCHY section replaces the joints of the one before, so the tree and
            // channel total are those of the last section read.
            ClearJoints();
            ZevBvhJoint* joint = AddJoint(nullptr, false);
            if (!joint)
                return false;
            if (!ReadJointName(*joint))
                return Refuse("ROOT without a name");
            if (!ReadJointBody(*joint, 0))
                return false;
            // Steps off the line of the root's closing brace. The result needs no test, because
            // the loop starts by checking for the end of the file.
            NextLine();
        } else if (section == 1) {
            if (!NextLine())
                return Refuse("the file ends after MOTION, before \"Frames:\"");
            return ReadMotionHeader();
        } else {
            return Refuse("HIERARCHY or MOTION expected");
        }
    }
}

bool ZevBvhFile::ReadOffsetLine(ZevBvhJoint& joint)
{
    ZevMotionKeyword offset[] = {{"OFFSET", 0}, {"", 0}};
    if (!NextLine())
        return Refuse("the file ends before the OFFSET of \"%s\"", joint.name.Buffer());
    if (MatchKeyword(offset) != 0)
        return Refuse("OFFSET of \"%s\" expected", joint.name.Buffer());
    joint.offset = ZevVector4(0.0, 0.0, 0.0, 0.0);
    if (!ReadVector(joint.offset))
        return Refuse("the OFFSET of \"%s\" holds no x, y and z", joint.name.Buffer());
    return true;
}

// Expects "{", OFFSET and CHANNELS in that order, then any mix of JOINT and End Site blocks up to
// "}". It returns with the cursor still on the line of the closing brace, and the caller's next
// NextLine moves past it. The root has depth 0, so with a limit of 256 depths 0 to 255 are read.
bool ZevBvhFile::ReadJointBody(ZevBvhJoint& joint, int depth)
{
    // Nesting is bounded so a hostile file cannot exhaust the stack.
    if (depth >= kMaxDepth)
        return Refuse("joints nested deeper than %d", kMaxDepth);
    ZevMotionKeyword body[] = {{"{", 0},        {"OFFSET", 0}, {"CHANNELS", 0}, {"JOINT", 0},
                               {"End Site", 0}, {"}", 0},      {"", 0}};
    if (!NextLine())
        return Refuse("the file ends after \"%s\"", joint.name.Buffer());
    if (MatchKeyword(body) != kBvhOpen)
        return Refuse("\"{\" expected after \"%s\"", joint.name.Buffer());
    if (!ReadOffsetLine(joint))
        return false;
    if (!NextLine())
        return Refuse("the file ends before the CHANNELS of \"%s\"", joint.name.Buffer());
    if (MatchKeyword(body) != kBvhChannels)
        return Refuse("CHANNELS of \"%s\" expected", joint.name.Buffer());
    if (!ReadChannels(joint))
        return false;
    for (;;) {
        if (!NextLine() || IsEndOfFile())
            return Refuse("the file ends inside \"%s\": its \"}\" is missing", joint.name.Buffer());
        const int keyword = MatchKeyword(body);
        if (keyword == kBvhJoint) {
            ZevBvhJoint* child = AddJoint(&joint, false);
            if (!child)
                return false;
            if (!ReadJointName(*child))
                return Refuse("JOINT without a name in \"%s\"", joint.name.Buffer());
            if (!ReadJointBody(*child, depth + 1))
                return false;
        } else if (keyword == kBvhEndSite) {
            if (!ReadEndSite(joint))
                return false;
        } else if (keyword == kBvhClose) {
            return true;
        } else {
            return Refuse("JOINT, End Site or \"}\" expected in \"%s\"", joint.name.Buffer());
        }
    }
}

// Stores the index of each name in the table as its channel code: "CHANNELS 3 Zrotation Xrotation
// Yrotation" gives 5, 3, 4. With "CHANNELS 6" and only those three names, the three are kept and
// the difference is reported. If a word such as "Foo" followed them, the line would be refused, as
// fewer names than announced were found.
bool ZevBvhFile::ReadChannels(ZevBvhJoint& joint)
{
    int count = 0;
    // Line number and word start are taken before ReadInt moves the cursor, since the messages
    // below quote them.
    const int line = GetLineNumber();
    const char* countWord = GetCursor();
    if (!ReadInt(count))
        return Refuse("no channel count for \"%s\"", joint.name.Buffer());
    // "0.5" read as 0 would leave the names behind it unread.
    if (!NumberEndsWord(countWord))
        return Refuse("the channel count \"%.*s\" of \"%s\" is no whole number", MessageWordLength(countWord), countWord,
                      joint.name.Buffer());
    // The channels are those the line names: the count only repeats them.
    // A joint has six channel slots: a longer list is refused rather than
    // cut, since the motion lines hold values for every listed channel.
    // Words behind the names are passed over, as the rest of any line.
    ZevMotionKeyword names[] = {{"Xposition", 0}, {"Yposition", 0}, {"Zposition", 0}, {"Xrotation", 0},
                                {"Yrotation", 0}, {"Zrotation", 0}, {"", 0}};
    int named = 0;
    for (;;) {
        const int code = MatchKeyword(names);
        if (code < 0)
            break;
        // Tested before the store, so a seventh name is refused without writing past the last
        // slot.
        if (named == ZevBvhJoint::kMaxChannels)
            return Refuse("more than %d channels for \"%s\"", ZevBvhJoint::kMaxChannels, joint.name.Buffer());
        joint.channels[named++] = code;
    }
    // Fewer names than announced, with a word that is no channel where the
    // next should stand: a channel misspelt, not one missing.
    if (named < count && *GetCursor())
        return Refuse("\"%.*s\" is no channel name", MessageWordLength(GetCursor()), GetCursor());
    if (named != count) {
        char counts[96];
        std::snprintf(counts, sizeof(counts), "\" on line %d announce %d and name %d, the %d named read", line, count,
                      named, named);
        AddReport(ZevString("CHANNELS of \"") + joint.name + counts);
        mChannelsRenamed = true;
    }
    joint.channelCount = named;
    // Sums over the joints of the current tree. End sites have no CHANNELS line and add nothing.
    mChannelTotal += named;
    return true;
}

// An end site becomes a joint of its own, with no channels and the fixed name "End", set before
// the offset is read so that messages can quote it.
bool ZevBvhFile::ReadEndSite(ZevBvhJoint& parent)
{
    ZevBvhJoint* site = AddJoint(&parent, true);
    if (!site)
        return false;
    site->name = "End";
    ZevMotionKeyword open[] = {{"{", 0}, {"", 0}};
    ZevMotionKeyword close[] = {{"}", 0}, {"", 0}};
    if (!NextLine())
        return Refuse("the file ends inside the End Site of \"%s\"", parent.name.Buffer());
    // Without braces of its own the line taken counts as consumed.
    if (MatchKeyword(open) != 0)
        return true;
    if (!ReadOffsetLine(*site))
        return false;
    if (!NextLine() || MatchKeyword(close) != 0)
        return Refuse("\"}\" expected to close the End Site of \"%s\"", parent.name.Buffer());
    return true;
}

// Expects the cursor on the "Frames:" line. The members change only once both lines have parsed,
// so a malformed header leaves the earlier values. With "Frames: 0" above 14 lines of numbers, 0
// is kept as announced and 14 becomes the frame count.
bool ZevBvhFile::ReadMotionHeader()
{
    ZevMotionKeyword header[] = {{"Frames:", 0}, {"Frame Time:", 0}, {"", 0}};
    int frames = 0;
    if (MatchKeyword(header) != 0 || !ReadInt(frames))
        return Refuse("\"Frames:\" and a frame count expected");
    double frameTime = 0.0;
    if (!NextLine())
        return Refuse("the file ends before \"Frame Time:\"");
    if (MatchKeyword(header) != 1 || !ReadDouble(frameTime))
        return Refuse("\"Frame Time:\" and a number expected");
    // The frame lines present are the frames, whatever "Frames:" says.
    mAnnouncedFrames = frames;
    mFrameCount = CountNumberLinesAhead();
    mFrameTime = frameTime;
    return PublishFrameRate();
}

// The test is written as a negation so that a NaN is refused along with zero and negative times,
// and it must precede the division. The settings are touched only after the misfit check, so a
// refused rate never reaches them. A frame time of 0.04 publishes 25 frames per second.
bool ZevBvhFile::PublishFrameRate()
{
    // The frames are keyed at the file's own frame time, through the import
    // frame period of its rate as every motion reader keys them; a frame
    // time no curve can hold the frames at is refused, never replaced.
    if (!(mFrameTime > 0.0))
        return Refuse("\"Frame Time: %g\" is no frame time above 0", mFrameTime);
    ZevTime period;
    period.SetSeconds(mFrameTime);
    const ZevString misfit = zev_motion_options::RateMisfit(period, mFrameCount);
    if (!misfit.IsEmpty())
        return Refuse("\"Frame Time: %g\" %s", mFrameTime, misfit.Buffer());
    zev_motion_options::UseFileFrameRate(mIOSettings, 1.0 / mFrameTime);
    if (mIOSettings)
        mIOSettings->SetIntProp(zev_motion_options::kImportFrameCount, mFrameCount);
    return true;
}

// The loop only peeks, leaving MOTION for MatchKeyword to take afterwards. Each refusal leaves the
// result false, and the reference node option is set whether or not the header could be read.
bool ZevBvhFile::ReadFrameInfo()
{
    bool read = false;
    if (Rewind()) {
        ZevMotionKeyword motion[] = {{"MOTION", 0}, {"", 0}};
        while (!IsEndOfFile() && PeekKeyword(motion) != 0)
            NextLine();
        if (IsEndOfFile() || MatchKeyword(motion) != 0)
            Refuse("the file holds no MOTION section");
        else if (!NextLine())
            Refuse("the file ends after MOTION, before \"Frames:\"");
        else
            read = ReadMotionHeader();
    } else {
        Refuse("the file holds no line");
    }
    if (mIOSettings)
        mIOSettings->SetBoolProp(kBvhCreateReferenceNode, true);
    return read;
}

void ZevBvhFile::PrintOffset(const ZevVector4& offset, int level)
{
    Print(level, "%s %g %g %g\n", "OFFSET", BvhOffsetComponent(offset[0]), BvhOffsetComponent(offset[1]),
          BvhOffsetComponent(offset[2]));
}

// Leaves the joint's brace open: children and end sites go in at the next level, then
// WriteJointEnd closes it at this level. The root always gets six channels, even with
// noTranslation, so it can still carry the movement of the whole figure.
void ZevBvhFile::WriteJointHeader(const char* name, bool isRoot, const ZevVector4& offset, int level,
                                  bool noTranslation, bool zxyOrder)
{
    if (isRoot)
        Print(level, "HIERARCHY\n");
    Print(level, "%s %s\n", isRoot ? "ROOT" : "JOINT", name);
    Print(level, "{\n");
    PrintOffset(offset, level + 1);
    const char* const rotations = zxyOrder ? "Zrotation Xrotation Yrotation" : "Zrotation Yrotation Xrotation";
    if (noTranslation && !isRoot)
        Print(level + 1, "CHANNELS 3 %s\n", rotations);
    else
        Print(level + 1, "CHANNELS 6 Xposition Yposition Zposition %s\n", rotations);
}

void ZevBvhFile::WriteJointEnd(int level) { Print(level, "}\n"); }

// Holds an offset but no CHANNELS line, so no frame values are written for it.
void ZevBvhFile::WriteEndSite(const ZevVector4& offset, int level)
{
    Print(level, "End Site\n");
    Print(level, "{\n");
    PrintOffset(offset, level + 1);
    Print(level, "}\n");
}

// Belongs after the root's closing brace and before the first frame, the order in which the reader
// looks for these three lines.
void ZevBvhFile::WriteMotionHeader(int frameCount, double frameTime)
{
    Print(0, "MOTION\n");
    Print(0, "%s\t%d\n", "Frames:", frameCount);
    Print(0, "%s\t%s\n", "Frame Time:", ZevFrameTimeText(frameTime, "%g").c_str());
}

// Values carry no names, so joints must be passed in the order their headers were written, with
// the same noTranslation. The translation test mirrors the one in WriteJointHeader: six values for
// the root, three for other joints when translation is off.
void ZevBvhFile::WriteFrameValues(bool isRoot, const ZevVector4& translation, const ZevVector4& rotation,
                                  bool noTranslation, bool /*zxyOrder*/)
{
    if (!noTranslation || isRoot) {
        for (int axis = 0; axis < 3; ++axis) {
            PrintReal("", translation[axis]);
            Print(0, " ");
        }
    }
    for (int axis = 2; axis >= 0; --axis) {
        PrintReal("", rotation[axis]);
        Print(0, " ");
    }
}

// Ends the line that the joints' values were appended to. The reader takes its frame count from
// the lines present, so this must be called exactly once per frame.
void ZevBvhFile::EndFrame() { Print(0, "\n"); }
