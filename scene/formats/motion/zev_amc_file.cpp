/*
 * Reads AMC motion into animation curves on the segments of an ASF skeleton, and writes evaluated
 * motion back as AMC frames. ReadOptions scans the text once for rate, range and frame count and
 * keeps them in members and in the import settings; Read then rewinds, creates curves on the
 * segment tree, passes each frame through ReadFrameSegments to KeySegment, and finishes the curves
 * once the loop ends. Read relies on what the scan left behind, so ReadOptions has to run first on
 * an opened file. Writing needs no such state: WriteFrame walks the same tree from the root and
 * largely undoes the matrix steps of KeySegment.
 */
#include "scene/formats/motion/zev_amc_file.h"

#include "scene/animation/filters/zev_anim_curve_filter_gimble_killer.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_anim_curve_key.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_imported_rotation_settings.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

static_assert(ZevAsfSegment::kMaxDofs == 6, "an AMC value line holds at most six values");

namespace {

// The dash is not among the delimiters, because ReadOptions takes the one in a range such as 1-120
// as a character of its own between the two numbers.
constexpr const char kAmcDelimiters[] = " \t,()\r\n";
constexpr const char kAmcUnsupportedFormat[] = "FIRSTFRAME-INDEXED";
// Frame numbers a 64-bit count holds; any other lies beyond every time.
constexpr double kAmcFrameNumberLimit = 9e18;

// Each value is the index of its entry in kAmcHeader and is compared with what MatchKeyword
// returns. An entry inserted or moved there shifts these numbers, so the two must change together.
// Keywords without an enumerator are skipped line by line.
enum AmcKeyword {
    kAmcFormat = 0,
    kAmcFullySpecified = 1,
    kAmcSamplesPerSecond = 5,
    kAmcFrameRange = 6,
    kAmcOtherColon = 9
};

const ZevMotionKeyword kAmcHeader[] = {{":FORMAT", 0},     {":FULLY-SPECIFIED", 0}, {":DEGREES", 0},
                                       {":ASF-FILE", 0},   {":ASF-PATH", 0},        {":SAMPLES-PER-SECOND", 0},
                                       {":FRAME-RANGE", 0}, {":KEYFRAME-LIST", 0},  {":SMPTE", 0},
                                       {":", 0},           {"", 0}};

// A changeable copy of the constant table. ReadOptions and Read each make their own and reset its
// counts, so one pass over the file does not carry keyword counts into the other.
struct AmcHeaderTable {
    AmcHeaderTable()
    {
        for (size_t i = 0; i < sizeof(kAmcHeader) / sizeof(kAmcHeader[0]); ++i)
            entries[i] = kAmcHeader[i];
    }
    ZevMotionKeyword entries[sizeof(kAmcHeader) / sizeof(kAmcHeader[0])];
};

// Replaces any curves left on the tree from an earlier read, then creates them in threes: a
// segment with only an rx dof still gets _rx, _ry and _rz. The axis matrices in KeySegment can
// spread motion about one file axis over all three scene axes, so a single curve would lose part
// of it.
void CreateAmcCurves(ZevAsfSegment& segment, ZevScene& scene)
{
    static const char* const kSuffixes[ZevAsfSegment::eCurveCount] = {"_tx", "_ty", "_tz", "_rx", "_ry", "_rz"};
    segment.SetScene(&scene);
    segment.DestroyCurves(0, ZevAsfSegment::eCurveCount);
    const bool kinds[2] = {segment.HasTranslationDof(), segment.HasRotationDof()};
    for (int i = 0; i < ZevAsfSegment::eCurveCount; ++i) {
        // Channels 0 to 2 are translation and 3 to 5 rotation, so i / 3 picks the flag: _ry is
        // channel 4 and looks at kinds[1].
        if (!kinds[i / 3])
            continue;
        const ZevString name = segment.name + kSuffixes[i];
        segment.curves[i] = ZevAnimCurve::Create(&scene, name.Buffer());
    }
    for (ZevAsfSegment* child : segment.children)
        CreateAmcCurves(*child, scene);
}

// Curves that lost every key give the value they held to the base, and
// so do those left with one key (a channel that wandered within the
// tolerance), which stay.
void ReduceAmcCurves(ZevAnimCurve** curves, ZevVector4& base)
{
    if (!ZevGetConstantKeyReduction())
        return;
    // Taken before the reduction, which may remove every key and with them the value to keep. A
    // curve that has no keys to begin with falls back on the base it already had.
    double remembered[3];
    for (int axis = 0; axis < 3; ++axis)
        remembered[axis] = curves[axis]->KeyGetCount() > 0 ? curves[axis]->KeyGetValue(0) : base[axis];
    ZevReduceConstantKeys(curves, nullptr, nullptr);
    for (int axis = 0; axis < 3; ++axis) {
        if (curves[axis]->KeyGetCount() == 1)
            base[axis] = curves[axis]->KeyGetValue(0);
        // An emptied curve is destroyed and its slot set to null, so after this step a segment may
        // hold one or two curves of a kind. Code that runs later must test each slot.
        if (curves[axis]->KeyGetCount() > 0)
            continue;
        base[axis] = remembered[axis];
        curves[axis]->Destroy();
        curves[axis] = nullptr;
    }
}

bool HasAllThree(ZevAnimCurve* const* curves) { return curves[0] && curves[1] && curves[2]; }

// A single frame's values become the base: the pose of a one-frame file is
// kept once its curves are dropped.
void KeepSingleKeys(ZevAnimCurve* const curves[3], ZevVector4& base)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (curves[axis] && curves[axis]->KeyGetCount() == 1)
            base[axis] = curves[axis]->KeyGetValue(0);
    }
}

// Turns the raw keys into the final curves, separately for translation and rotation. Looking at
// the first curve's count is enough, since KeySegment keys all three together. With one key the
// pose moves to the base and the curves go; with none, as for a segment that no frame lists, the
// curves go and the base stays as it was.
void FinishAmcCurves(ZevAsfSegment& segment)
{
    ZevAnimCurve** translation = segment.curves + ZevAsfSegment::eCurveTx;
    if (HasAllThree(translation)) {
        KeepSingleKeys(translation, segment.baseTranslation);
        if (translation[0]->KeyGetCount() < 2)
            segment.DestroyCurves(ZevAsfSegment::eCurveTx, 3);
        else
            ReduceAmcCurves(translation, segment.baseTranslation);
    } else {
        segment.DestroyCurves(ZevAsfSegment::eCurveTx, 3);
    }
    ZevAnimCurve** rotation = segment.curves + ZevAsfSegment::eCurveRx;
    if (HasAllThree(rotation)) {
        KeepSingleKeys(rotation, segment.baseRotation);
        if (rotation[0]->KeyGetCount() < 2) {
            segment.DestroyCurves(ZevAsfSegment::eCurveRx, 3);
        } else {
            // The filter runs before the reduction because it takes all three curves at once, and
            // the reduction may thin them differently or leave a null slot. Mode 2 unrolls in the
            // segment's own rotation order, mode 1 applies the gimble killer, and other modes
            // leave the keys as read.
            const int mode = ZevGetRotationFilterMode();
            if (mode == 2) {
                ZevAnimCurveFilterUnroll unroll;
                unroll.SetRotationOrder(segment.GetRotationOrder());
                unroll.Apply(rotation, 3);
            } else if (mode == 1) {
                ZevAnimCurveFilterGimbleKiller killer;
                killer.Apply(rotation, 3);
            }
            ReduceAmcCurves(rotation, segment.baseRotation);
        }
    } else {
        segment.DestroyCurves(ZevAsfSegment::eCurveRx, 3);
    }
    for (ZevAsfSegment* child : segment.children)
        FinishAmcCurves(*child);
}

ZevAffineMatrix AmcAxisRotation(int axis, double angle)
{
    ZevVector4 angles(0.0, 0.0, 0.0, 0.0);
    angles[axis] = angle;
    return zev_asf::RotationOfPlacedAngles(angles, 0);
}

ZevAffineMatrix AmcXyzRotation(const ZevVector4& angles) { return zev_asf::RotationOfPlacedAngles(angles, 0); }

ZevVector4 AmcCurveNodeValue(ZevAnimCurveNode* curveNode, const ZevTime& time, const ZevVector4& unanimated)
{
    double values[3] = {unanimated[0], unanimated[1], unanimated[2]};
    if (curveNode && !curveNode->EvaluateChannels(values, 3, time))
        values[0] = values[1] = values[2] = 0.0;
    return ZevVector4(values[0], values[1], values[2], 0.0);
}

// The rotation of a transform: its first three rows made unit length, no
// translation.
ZevAffineMatrix AmcUnscaledRotation(const ZevAffineMatrix& transform)
{
    ZevAffineMatrix unit;
    for (int row = 0; row < 3; ++row) {
        ZevVector4 values = transform.GetRow(row);
        values[3] = 0.0;
        const double length = values.Length();
        // A row scaled down to zero length has no direction; it stays zero rather than being
        // divided by zero.
        unit.SetRow(row, length > 0.0 ? values / length : values);
    }
    return unit;
}

ZevAffineMatrix AmcScalingMatrix(const ZevVector4& scaling)
{
    ZevAffineMatrix matrix;
    matrix.SetScaling(ZevVector4(scaling[0], scaling[1], scaling[2], 0.0));
    return matrix;
}

} // namespace

ZevAmcFile::ZevAmcFile(bool messagesEnabled) : ZevMotionTextFile("AMC", kAmcDelimiters, "#", true, messagesEnabled)
{
}

ZevAmcFile::~ZevAmcFile() { Close(); }

// Advances to the next frame number and leaves the cursor on that line, which is counted too: from
// a frame number followed by three bone lines and another number the result is 4. At the end of
// the file it is the number of lines that were left.
int ZevAmcFile::CountLinesToNextFrame()
{
    int lines = 0;
    while (NextLine()) {
        ++lines;
        if (StartsWithNumber())
            break;
    }
    return lines;
}

bool ZevAmcFile::NextLineInFrames()
{
    if (NextLine())
        return true;
    return Refuse("Unexpected end of file\n");
}

// Refuses one format only, compared without regard to case; any other word is accepted.
// ReadOptions and Read both call it, so the format is checked again even if the file was scanned
// before.
bool ZevAmcFile::CheckFormatWord()
{
    ZevString word;
    if (!ReadWord(word))
        return Refuse("the format keyword names no format");
    if (strcasecmp(word.Buffer(), kAmcUnsupportedFormat) == 0)
        return Refuse("Unsupported DOF line format\n");
    return true;
}

// Scans the whole file without creating a key. The range and the frames present are kept apart:
// with a range of 1-120 and 100 frames in the file, mAnnouncedFrames becomes 120 and mFrameCount
// 100. Only the second limits Read; the first helps IsCutFrame tell whether the motion stopped
// early.
bool ZevAmcFile::ReadOptions()
{
    namespace options = zev_motion_options;
    AmcHeaderTable table;
    Rewind();
    ResetKeywordCounts(table.entries);
    mFullySpecified = false;
    mRangeReport.Clear();
    long long frames = 0;
    bool hasRange = false;
    int first = 0;
    int last = 0;
    bool hasRate = false;
    int rateLine = 0;
    int rangeLine = 0;
    while (!IsEndOfFile()) {
        switch (MatchKeyword(table.entries)) {
        // No keyword matched, so the line has to begin a frame. The inner loop steps over its bone
        // lines and leaves the cursor on the next number, which the outer loop then counts as a
        // frame of its own.
        case -1: {
            int number = 0;
            if (!ReadInt(number))
                return Refuse("a frame number or a keyword expected");
            ++frames;
            while (NextLine() && !StartsWithNumber()) {
            }
            break;
        }
        case kAmcFormat:
            if (!CheckFormatWord())
                return false;
            NextLine();
            break;
        case kAmcFullySpecified:
            mFullySpecified = true;
            NextLine();
            break;
        case kAmcSamplesPerSecond:
            if (ReadDouble(mRate)) {
                hasRate = true;
                rateLine = GetLineNumber();
            }
            NextLine();
            break;
        case kAmcFrameRange: {
            // Read into locals first, so that an unreadable range line leaves the values of an
            // earlier good one in place. The last range that can be read wins.
            int from = 0;
            int to = 0;
            char dash = 0;
            if (ReadInt(from) && GetChar(dash) && dash == '-' && ReadInt(to) && to >= from) {
                hasRange = true;
                rangeLine = GetLineNumber();
                first = from;
                last = to;
            } else if (!hasRange) {
                // Without a range the frames are keyed from frame 0: a
                // range the file gives but that cannot be read is said.
                char text[128];
                std::snprintf(text, sizeof(text),
                              "the frame range on line %d cannot be read; the frames are keyed from frame 0",
                              GetLineNumber());
                mRangeReport = text;
            }
            NextLine();
            break;
        }
        default:
            NextLine();
            break;
        }
    }
    // A rate no frame time follows from is refused, never replaced.
    if (hasRate && !(mRate > 0.0))
        return RefuseAtLine(rateLine, "the rate %g is no rate above 0", mRate);
    // Reached only with a rate above 0. The test before it is written as a negated comparison, so
    // a rate that is not a number is refused along with zero and negative ones.
    if (hasRate)
        options::UseFileFrameRate(mIOSettings, mRate);
    // The frames present are read; the range only announces a count.
    const long long span = hasRange ? static_cast<long long>(last) - first + 1 : frames;
    // The span is worked out in 64 bits, because a range from a large negative to a large positive
    // frame does not fit an int. It is clamped to the largest int here, as is the frame count
    // below.
    mAnnouncedFrames = span > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(span);
    mFrameCount = frames > 0x7fffffffLL ? 0x7fffffff : static_cast<int>(frames);
    const ZevTime period = options::FramePeriod(mIOSettings, false, hasRate ? mRate : 0.0);
    // A rate that puts the next frame beyond the times a curve holds keys
    // nothing but the first.
    const ZevString misfit = options::RateMisfit(period, 1);
    if (!misfit.IsEmpty())
        return hasRate ? RefuseAtLine(rateLine, "the rate %g %s", mRate, misfit.Buffer())
                       : Refuse("the frame rate %s", misfit.Buffer());
    mStart = ZevTime();
    if (hasRange && !options::KeyFrameTime(ZevTime(), period, first, mStart))
        return RefuseAtLine(rangeLine, "the frame range starts at frame %d, beyond the times a curve holds", first);
    // Read fetches these two back from the settings and falls back on the members, so a start or
    // count changed in the settings between the two calls is the one used.
    if (mIOSettings) {
        mIOSettings->SetTimeProp(options::kImportStart, mStart);
        mIOSettings->SetIntProp(options::kImportFrameCount, mFrameCount);
    }
    return true;
}

// Keys every frame it can place and gathers what it had to change or leave out in mReport. A frame
// cut off by the end of the file ends the read without failing it; a refused line returns false.
// In both cases the curves are finished with the frames keyed so far, so the segments hold usable
// curves after a failure as well.
bool ZevAmcFile::Read(ZevScene& scene, ZevAsfDocument& document, bool baseTInOffset, bool baseRInPreRotation)
{
    namespace options = zev_motion_options;
    ZevAsfSegment* root = document.GetRoot();
    if (!root)
        return Refuse("the skeleton has no root");
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, mStart);
    const ZevTime period = options::FramePeriod(mIOSettings, false, mRate);
    const int count = options::GetInt(mIOSettings, options::kImportFrameCount, mFrameCount);
    AmcHeaderTable table;
    Rewind();
    ResetKeywordCounts(table.entries);
    CreateAmcCurves(*root, scene);
    int keyed = 0;
    mFramesRead = 0;
    mFrameCut = false;
    mReport.Clear();
    // A frame whose number repeats or goes back is keyed one frame after
    // the one before it, so no frame lands on another's key.
    bool numbered = false;
    long long previous = 0;
    int reordered = 0;
    int firstReorderedLine = 0;
    long long firstReorderedNumber = 0;
    long long firstReorderedKey = 0;
    int beyond = 0;
    int firstBeyondLine = 0;
    double firstBeyondNumber = 0.0;
    bool read = true;
    while (read && !IsEndOfFile()) {
        const int keyword = MatchKeyword(table.entries);
        if (keyword == kAmcFormat) {
            read = CheckFormatWord() && NextLineInFrames();
        } else if (keyword == kAmcOtherColon) {
            Warning("Ignoring unknown keyword (:%s)\n", GetCursor());
            read = NextLineInFrames();
        } else if (keyword > 0) {
            read = NextLineInFrames();
        } else {
            double number = 0.0;
            // Read as a double so that a number too large for an integer is still recognised as a
            // frame number and can be reported as lying beyond the curve's times.
            if (!ReadDouble(number) || std::isnan(number)) {
                read = Refuse("Unknown keyword\n");
                break;
            }
            // Tested when the next frame number turns up, so a limit of 100 stops on the number
            // line of frame 101. A count of 0 sets no limit.
            if (count != 0 && keyed == count)
                break;
            const int line = GetLineNumber();
            // Converting a double outside the range of long long is undefined, so the cast is made
            // only below the limit. A fraction is cut off: 3.7 counts as frame 3.
            const bool countable = std::fabs(number) < kAmcFrameNumberLimit;
            long long frame = countable ? static_cast<long long>(number) : 0;
            // Compared with the frame last keyed, not with the number last read. For the numbers
            // 1, 2, 2, 3 the second 2 is keyed as 3; the 3 after it is then no longer past the
            // previous frame and is keyed as 4, so two frames are counted as reordered.
            const bool repeated = countable && numbered && frame <= previous;
            if (repeated) {
                if (reordered++ == 0) {
                    firstReorderedLine = line;
                    firstReorderedNumber = frame;
                    firstReorderedKey = previous + 1;
                }
                frame = previous + 1;
            }
            // A frame whose time no key can stand at is read past and
            // left out, and said.
            ZevTime time;
            const bool held = countable && options::KeyFrameTime(start, period, frame - 1, time);
            // Called even for a frame that cannot be held: its lines must be read past to reach
            // the next number, and its bone names are still checked.
            read = ReadFrameSegments(document, time, keyed, baseTInOffset, baseRInPreRotation, held);
            if (read && !mFrameCut && !held) {
                if (beyond++ == 0) {
                    firstBeyondLine = line;
                    firstBeyondNumber = number;
                }
                // Only keyed frames count as reordered, so the increment above is taken back. If
                // that returns the count to 0, the next repeated frame records its own line and
                // number as the first.
                if (repeated)
                    --reordered;
                continue;
            }
            const bool keyedFrame = read && !mFrameCut;
            keyed += keyedFrame ? 1 : 0;
            if (keyedFrame) {
                numbered = true;
                previous = frame;
            } else if (repeated) {
                --reordered;
            }
            // A frame the file's end cut off is its last.
            if (mFrameCut)
                break;
        }
    }
    // Stands after the loop rather than on its success path, so a refused frame does not leave
    // raw, unfiltered curves on the tree.
    FinishAmcCurves(*root);
    mFramesRead = keyed;
    if (reordered > 0) {
        char text[192];
        if (reordered == 1)
            std::snprintf(text, sizeof(text),
                          "frame number %lld on line %d repeats or goes back; keyed as frame %lld",
                          firstReorderedNumber, firstReorderedLine, firstReorderedKey);
        else
            std::snprintf(text, sizeof(text),
                          "frame numbers of %d frames repeat or go back (the first, %lld on line %d, keyed as "
                          "frame %lld); each keyed one frame after the frame before it",
                          reordered, firstReorderedNumber, firstReorderedLine, firstReorderedKey);
        mReport = text;
    }
    if (beyond > 0) {
        char text[192];
        if (beyond == 1)
            std::snprintf(text, sizeof(text), "frame %g on line %d lies beyond the times a curve holds; left out",
                          firstBeyondNumber, firstBeyondLine);
        else
            std::snprintf(text, sizeof(text),
                          "%d frames lie beyond the times a curve holds (the first, %g on line %d); left out", beyond,
                          firstBeyondNumber, firstBeyondLine);
        if (!mReport.IsEmpty())
            mReport += "; ";
        mReport += text;
    }
    // The range message comes from ReadOptions and is put in front of what this read found. It is
    // copied, not moved, so a second Read of the same file reports it again.
    if (!mRangeReport.IsEmpty()) {
        ZevString report = mRangeReport;
        if (!mReport.IsEmpty()) {
            report += "; ";
            report += mReport;
        }
        mReport = report;
    }
    return read;
}

// Asked only about a frame that no further frame number closes. The argument keyed counts the
// frames before this one: with 120 announced and 99 keyed, 99 + 1 is below 120, so a last line
// without its line feed marks the frame as cut.
bool ZevAmcFile::IsCutFrame(const ZevAsfDocument& document, bool lastLineWhole, int keyed) const
{
    if (!lastLineWhole || mFrameLines.GetCount() == 0)
        return true;
    // A last line without its line feed where the range announces more
    // frames: the file stopped in the middle of its motion.
    if (!IsLineEnded() && keyed + 1 < mAnnouncedFrames)
        return true;
    // A fully specified frame lists every segment that moves.
    return mFullySpecified && document.GetRoot() && mFrameLines.GetCount() < document.GetRoot()->CountWithDofs();
}

// Works in two steps: the frame's lines are collected in mFrameLines and keyed only once the frame
// is known to be whole. Keying line by line would leave some segments with a key at this time and
// others without. A cut frame returns true with mFrameCut set; false means a line was refused or
// could not be stored. The cursor ends on the next frame's number line.
bool ZevAmcFile::ReadFrameSegments(ZevAsfDocument& document, const ZevTime& time, int keyed, bool baseTInOffset,
                                   bool baseRInPreRotation, bool keep)
{
    ZevAsfSegment* root = document.GetRoot();
    const int frameLine = GetLineNumber();
    bool rootSeen = false;
    bool lastLineWhole = true;
    bool closedByNextFrame = false;
    mFrameLines.SetCount(0);
    while (NextLine()) {
        if (StartsWithNumber()) {
            closedByNextFrame = true;
            break;
        }
        ZevString name;
        if (!ReadWord(name) || name.IsEmpty())
            continue;
        ZevAsfSegment* segment = nullptr;
        if (name == "root") {
            // "root" again after other segments of the frame: the next
            // frame's lines without their frame number.
            if (rootSeen && mFrameLines.GetCount() > 1)
                return Refuse("a frame number is missing before this line: the frame of line %d already holds "
                              "\"root\" and %d other segments",
                              frameLine, mFrameLines.GetCount() - 1);
            // A second "root" straight after the first gets no segment and so takes the
            // unknown-bone path below, where it is refused unless the file ends right after the
            // word.
            segment = rootSeen ? nullptr : root;
            rootSeen = true;
        } else {
            segment = root->FindSegment(name.Buffer());
        }
        if (!segment) {
            // A last line the file's end cut inside its bone's name.
            if (!IsLineEnded() && !*GetCursor()) {
                lastLineWhole = false;
                break;
            }
            return Refuse("Unknown bone name (%s)\n", name.Buffer());
        }
        SegmentLine line{segment, {}};
        int count = 0;
        while (count < ZevAsfSegment::kMaxDofs && ReadDouble(line.values[count]))
            ++count;
        // A line cut off by the file's end lacks values or stops inside one.
        lastLineWhole = IsLineEnded() || (count >= segment->dofCount && !*GetCursor());
        if (mFrameLines.Add(line) < 0)
            return false;
    }
    // A frame followed by another number is whole by definition, however few bones it lists, so
    // only the last frame of the file is examined.
    mFrameCut = !closedByNextFrame && IsCutFrame(document, lastLineWhole, keyed);
    if (mFrameCut || !keep)
        return true;
    for (const SegmentLine& line : mFrameLines)
        KeySegment(*line.segment, line.values, time, document.ToSceneLength(), document.angleUnit, baseTInOffset,
                   baseRInPreRotation);
    return true;
}

// Places one segment's values in the scene and keys them. The two flags say where the rest pose
// lives: when the offset or pre-rotation already holds it, only the motion is keyed; otherwise the
// rest offset and axis rotation are worked into every key. Changing a flag without changing how
// the nodes are set up would apply the rest pose twice or not at all.
void ZevAmcFile::KeySegment(ZevAsfSegment& segment, const double* values, const ZevTime& time, double lengthScale,
                            double angleScale, bool baseTInOffset, bool baseRInPreRotation)
{
    ZevVector4 translation(0.0, 0.0, 0.0, 0.0);
    ZevVector4 angles(0.0, 0.0, 0.0, 0.0);
    ZevAffineMatrix rotation;
    // Values are matched to dofs by position in the file line. For dofs listed rx, ry, rz the
    // matrix ends as Rz * Ry * Rx, and an axis listed twice adds up in angles and translation.
    for (int i = 0; i < segment.dofCount; ++i) {
        const int dof = segment.dofs[i];
        const int axis = zev_asf::DofAxis(dof);
        if (zev_asf::IsTranslationDof(dof)) {
            translation[axis] += lengthScale * values[i];
        } else {
            const double angle = angleScale * values[i];
            angles[axis] += angle;
            // Multiplied on the left: the first listed rotation acts first.
            rotation = AmcAxisRotation(axis, angle) * rotation;
        }
    }
    // The file gives motion in the segment's own axis frame. It is turned out of that frame first,
    // and only then into the parent's; swapping the two gives wrong directions wherever the frames
    // differ.
    translation = segment.axisMatrix.TransformPoint(translation);
    if (!baseTInOffset)
        translation = segment.parentInverseAxisMatrix.TransformPoint(segment.offset + translation);
    else if (segment.parent)
        translation = segment.parentInverseAxisMatrix.TransformPoint(translation);
    // The summed angles can be keyed as they are only when the pre-rotation carries the axis
    // frames. Otherwise the full matrix is split into Euler angles again, in the segment's
    // rotation order.
    const ZevVector4 keyedRotation =
        baseRInPreRotation ? angles
                           : zev_asf::PlacedEulerAngles(segment.parentInverseAxisMatrix * segment.axisMatrix * rotation,
                                                        segment.GetRotationOrder());
    for (int axis = 0; axis < 3; ++axis) {
        const double keyedValues[2] = {translation[axis], keyedRotation[axis]};
        for (int kind = 0; kind < 2; ++kind) {
            // Kind 1 with axis 1 gives index 4, the ry curve. The slots of a kind the segment has
            // no dof for are null, and their values are dropped.
            ZevAnimCurve* curve = segment.curves[kind * 3 + axis];
            if (curve)
                curve->KeyAdd(time, ZevAnimCurveKey(time, static_cast<float>(keyedValues[kind])));
        }
    }
}

// ---- writing

void ZevAmcFile::WriteHeader(ZevAsfDocument& /*document*/, bool rateFlag, double rate, bool rangeFlag, int first,
                             int last)
{
    // Rate and range are optional, while the fully specified keyword is written each time. It
    // holds because WriteSegment prints a line for every segment with dofs, which is also what
    // IsCutFrame counts when such a file is read back.
    if (rateFlag)
        Print(0, "%s %s\n", ":SAMPLES-PER-SECOND", ZevRateText(rate, "%g").c_str());
    if (rangeFlag)
        Print(0, "%s %d-%d\n", ":FRAME-RANGE", first, last);
    Print(0, "%s\n", ":FULLY-SPECIFIED");
    Print(0, "%s\n", ":DEGREES");
}

void ZevAmcFile::WriteFrame(ZevAsfDocument& document, const ZevTime& time, int frameNumber,
                            const ZevAffineMatrix* scale)
{
    Print(0, "%d\n", frameNumber);
    if (ZevAsfSegment* root = document.GetRoot())
        WriteSegment(document, *root, time, scale);
}

// Writes one segment's line and then its children's, parents first. The motion is taken in the
// scene's terms, given the scaling handed down, freed of the rest pose and turned back into the
// file's axis frame. The scale may be null, meaning none.
void ZevAmcFile::WriteSegment(ZevAsfDocument& document, ZevAsfSegment& segment, const ZevTime& time,
                              const ZevAffineMatrix* scale)
{
    // What the children receive is scaling alone. A rotation in the matrix given for the root
    // therefore acts once, at the root, and is not applied again at each level below. A segment
    // with its own scaling node hands down that value at this time instead.
    ZevAffineMatrix handed = AmcScalingMatrix(scale ? scale->GetScaling() : ZevVector4(1.0, 1.0, 1.0, 0.0));
    if (segment.scalingNode)
        handed = AmcScalingMatrix(AmcCurveNodeValue(segment.scalingNode, time, ZevVector4(1.0, 1.0, 1.0, 0.0)));
    const int order = segment.GetRotationOrder();

    // The segment's local translation and rotation: the bound node's
    // evaluated transform (its pivots, pre- and post-rotation and rotation
    // order all in it), else its curves with the pivots read from it.
    ZevVector4 translation;
    ZevAffineMatrix motion;
    if (segment.boundNode) {
        // The evaluated transform may contain scaling, which would distort the angles taken from
        // it later, so its rows are made unit length before it is used as a rotation.
        const ZevAffineMatrix local = segment.boundNode->EvaluateLocalTransform(time);
        translation = local.GetTranslation();
        motion = AmcUnscaledRotation(local);
    } else {
        translation = AmcCurveNodeValue(segment.translationNode, time, segment.boundTranslation);
        const ZevVector4 angles = AmcCurveNodeValue(segment.rotationNode, time, segment.boundRotation);
        // Without a bound node the transform is put together by hand. The root takes its place
        // from boneVector and its axis angles; other segments use the rotation offset and stand
        // between pre-rotation and inverse post-rotation.
        if (!segment.parent) {
            translation = segment.boneVector + translation;
            motion = AmcXyzRotation(segment.axisAngles) * zev_asf::RotationOfPlacedAngles(angles, order);
        } else {
            translation = translation + segment.rotationOffset;
            motion = AmcXyzRotation(segment.preRotation) * zev_asf::RotationOfPlacedAngles(angles, order) *
                     AmcXyzRotation(segment.postRotation).Inverse();
        }
    }
    translation[3] = 0.0;
    if (scale) {
        translation = scale->TransformPoint(translation);
        motion = AmcUnscaledRotation(*scale) * motion;
    }
    // Takes out the rest pose that KeySegment puts in: there the rotation R becomes P * A * R,
    // with P the parent's inverse axis matrix and A the segment's axis matrix, so here the inverse
    // of P * A goes on the left to leave R.
    if (segment.parent) {
        translation = translation - segment.parentInverseAxisMatrix.TransformPoint(segment.offset);
        motion = (segment.parentInverseAxisMatrix * segment.axisMatrix).Inverse() * motion;
    }
    const ZevVector4 rotation = zev_asf::PlacedEulerAngles(motion, order);
    translation = translation * (document.lengthUnit / 2.54);
    // The steps of KeySegment in reverse: first out of the parent's frame, then into the segment's
    // own. The root has no parent frame to leave.
    if (segment.parent)
        translation = segment.parentAxisMatrix.TransformPoint(translation);
    translation = segment.inverseAxisMatrix.TransformPoint(translation);

    // A segment without dofs prints no line, but its children are still visited. The values follow
    // the order of dofs, the same order in which KeySegment takes them: for rx, rz the line holds
    // rotation[0] and then rotation[2].
    if (segment.dofCount > 0) {
        Print(0, "%s ", segment.NameInFile());
        for (int i = 0; i < segment.dofCount; ++i) {
            const int dof = segment.dofs[i];
            const int axis = zev_asf::DofAxis(dof);
            if (zev_asf::IsTranslationDof(dof))
                PrintReal(" ", translation[axis], document.ToSceneLength());
            else
                PrintReal(" ", rotation[axis]);
        }
        Print(0, "\n");
    }
    for (ZevAsfSegment* child : segment.children)
        WriteSegment(document, *child, time, &handed);
}
