// HTR frame blocks into keys. The text is read in order, a block of lines
// at a time, and each block's numbers are read and turned into key values
// on other threads while the block before it is keyed. Blocks run on
// across segments, so reading overlaps keying. The other threads touch
// plain arrays only and never allocate.

#include "scene/core/zev_affine_matrix.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_parallel.h"
#include "scene/formats/motion/zev_skeleton_curves.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char kHtrFramesBaseTInOffset[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset";
constexpr const char kHtrFramesBaseRInPrerotation[] =
    "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseRInPrerotation";
// A frame line: a frame number and seven numbers, each with a delimiter.
constexpr long long kHtrFrameLineBytes = 16;
// Frame lines per block, and the fewest worth a thread of their own: the
// lines of a block are mostly read on one thread beside the keying, few
// blocks keep the waits few on a busy machine.
constexpr int kHtrBlockFrames = 16384;
constexpr int kHtrMinimumLinesPerThread = 4096;
// What a short frame line lacks, by ReadFrameLine's answer.
const char* const kHtrFrameFailures[] = {"", "Can't read frame translation", "Can't read frame rotation",
                                         "Can't read frame scaling",
                                         "the frame line holds more than the 8 values of a frame"};

} // namespace

int ZevHtrFile::ReadFrameLine(const ZevHtrSegment& segment, const char* line, ZevVector4& translation,
                              ZevVector4& keyed) const
{
    ZevMotionLineCursor cursor(*this, line);
    int frameNumber = 0;
    ZevVector4 angles;
    double scale = 0.0;
    if (!cursor.ReadInt(frameNumber) || !cursor.ReadVector(translation, mLengthFactor / mScaleFactor))
        return 1;
    if (!cursor.ReadVector(angles, mAngleFactor))
        return 2;
    if (!cursor.ReadDouble(scale))
        return 3;
    // A value more: which values are whose no one can tell.
    if (*cursor.Get())
        return 4;
    if (!mBaseTInOffset) {
        for (int axis = 0; axis < 3; ++axis)
            translation[axis] += segment.baseTranslation[axis];
    }
    ZevAffineMatrix rotation = EulerMatrix(angles);
    if (!mBaseRInPreRotation)
        rotation = segment.baseRotation * rotation;
    keyed = rotation.GetRotationOnly();
    if (mPosePass) {
        // The pose pass, done here rather than in a second pass over the
        // keys: the key's single-precision angles re-expressed through its
        // local matrix. On an identity matrix SetRotation comes to the
        // rotation rows alone (unit scaling, no translation), without
        // decomposing first.
        ZevAffineMatrix local;
        local.SetRotationOnly(ZevVector4(static_cast<float>(keyed[0]), static_cast<float>(keyed[1]),
                                         static_cast<float>(keyed[2]), 0.0));
        keyed = local.GetRotation();
    }
    return 0;
}

void ZevHtrFile::HtrFrameBlock::Fail(int line, const char* format, ...)
{
    kind = eFailed;
    messageLine = line;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
}

void ZevHtrFile::NextFrameBlock(HtrFrameBlock& block, int count)
{
    block.kind = HtrFrameBlock::eFrames;
    block.message[0] = '\0';
    block.lines.Clear();
    block.copied = block.complete = 0;
    if (!mFramesSegment) {
        // The lines behind the frames read, when the option reads fewer.
        for (int j = count; mFramesSkipPending && j < mFrameCount; ++j) {
            if (!NextLine())
                return block.Fail(GetLineNumber(), "the file ends inside the frames of a segment");
            if (*GetCursor() == '[')
                return block.Fail(GetLineNumber(), "NumFrames %d announces more frame lines than the %d of \"%s\"",
                                  mFrameCount, j, mFramesSegmentDone->name.Buffer());
        }
        mFramesSkipPending = false;
        if (mFramesSegmentsBegun == mSegments.GetCount()) {
            // Frame lines past the last block's frames: NumFrames is short.
            if (mFramesSegmentDone && NextLine() && StartsWithNumber())
                return block.Fail(GetLineNumber(), "\"%s\" holds more frame lines than the %d NumFrames announces",
                                  mFramesSegmentDone->name.Buffer(), mFrameCount);
            block.kind = HtrFrameBlock::eEnd;
            return;
        }
        if (mFramesSegmentsBegun > 0 && !NextLine())
            return block.Fail(GetLineNumber(), "the file ends before the frames of every segment");
        if (mFramesSegmentDone && StartsWithNumber())
            return block.Fail(GetLineNumber(), "\"%s\" holds more frame lines than the %d NumFrames announces",
                              mFramesSegmentDone->name.Buffer(), mFrameCount);
        ZevString frameName;
        if (!ReadWord(frameName) || frameName.IsEmpty())
            return block.Fail(GetLineNumber(), "Can't read frame name");
        const char* word = frameName.Buffer();
        const size_t length = frameName.GetLength();
        for (int i = 0; i < mSegments.GetCount() && !mFramesSegment; ++i) {
            const char* name = mSegments[i]->name.Buffer();
            const size_t nameLength = mSegments[i]->name.GetLength();
            if (length == nameLength + 2 && word[0] == '[' && word[length - 1] == ']' &&
                std::strncmp(word + 1, name, nameLength) == 0)
                mFramesSegment = mSegments[i];
        }
        if (!mFramesSegment)
            return block.Fail(GetLineNumber(), "a \"[segment]\" frame block of a segment of the hierarchy expected");
        ++mFramesSegmentsBegun;
        mFramesRead = 0;
        const int capacity = ZevLinesThatFit(GetStream(), kHtrFrameLineBytes);
        block.keyCapacity = count < capacity ? count : capacity;
    }
    block.segment = mFramesSegment;
    block.first = mFramesRead;
    block.wanted = count - mFramesRead < kHtrBlockFrames ? count - mFramesRead : kHtrBlockFrames;
    block.copied = ReadLines(block.lines, block.wanted);
    mFramesRead += block.copied;
    block.lastOfSegment = mFramesRead >= count || block.copied < block.wanted;
    if (block.lastOfSegment) {
        mFramesSegmentDone = mFramesSegment;
        mFramesSegment = nullptr;
        mFramesSkipPending = true;
    }
}

void ZevHtrFile::ReadFrameValues(HtrFrameBlock& block) const
{
    std::atomic<int> firstFailure{block.copied};
    ZevMotionParallelFor(block.copied, kHtrMinimumLinesPerThread, [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            block.failures[j] =
                ReadFrameLine(*block.segment, block.lines.GetLine(j), block.translations[j], block.rotations[j]);
            if (block.failures[j] != 0) {
                int seen = firstFailure.load();
                while (j < seen && !firstFailure.compare_exchange_weak(seen, j)) {
                }
                return;
            }
        }
    });
    block.complete = firstFailure.load();
}

bool ZevHtrFile::KeyFrameBlock(HtrFrameBlock& block, const ZevTime& start, const ZevTime& period)
{
    ZevHtrSegment& segment = *block.segment;
    if (block.first == 0)
        ZevOpenKeyedCurves(segment.curves, 9, block.keyCapacity);
    for (int j = 0; j < block.complete; ++j) {
        const int index = block.first + j;
        const ZevTime time = zev_motion_options::FrameTime(start, period, index);
        for (int axis = 0; axis < 3; ++axis) {
            ZevSetMotionKey(segment.curves[axis], index, time, block.translations[j][axis]);
            ZevSetMotionKey(segment.curves[3 + axis], index, time, block.rotations[j][axis]);
        }
    }
    const bool failed = block.complete < block.copied;
    if (failed) {
        // The next block's header where a frame line was wanted: the
        // segment holds fewer frame lines than NumFrames announces.
        const int line = block.lines.GetLineNumber(block.complete);
        if (block.lines.GetLine(block.complete)[0] == '[')
            ErrorAtLine(line, "NumFrames %d announces more frame lines than the %d of \"%s\"", mFrameCount,
                        block.first + block.complete, segment.name.Buffer());
        else
            ErrorAtLine(line, "%s", kHtrFrameFailures[block.failures[block.complete]]);
    }
    if (block.lastOfSegment || failed) {
        // Scaling is keyed at one for every frame line read, a curve at a
        // time rather than beside the other six keys of each line.
        const int keyed = block.first + block.complete;
        for (int axis = 6; axis < 9; ++axis) {
            for (int j = 0; j < keyed; ++j)
                ZevSetMotionKey(segment.curves[axis], j, zev_motion_options::FrameTime(start, period, j), 1.0);
        }
        ZevCloseKeyedCurves(segment.curves, 9);
    }
    if (!failed && block.copied < block.wanted)
        return Refuse("the file ends after %d of the %d frames %s\"%s\"", block.first + block.copied, mFramesWanted,
                      mFramesWanted == mFrameCount ? "NumFrames announces for " : "of ", segment.name.Buffer());
    return !failed;
}

bool ZevHtrFile::ReadFrames(ZevNode& /*parent*/)
{
    namespace options = zev_motion_options;
    if (mDataType != 0)
        return RefuseAtLine(0, "the header's data type is not one the frames can be read by");
    const int count = ZevImportFrameCount(mIOSettings, mFrameCount);
    const ZevTime start = options::GetTime(mIOSettings, options::kImportStart, ZevTime());
    const ZevTime period = options::FramePeriod(mIOSettings, false, mFrameRate);
    const ZevString misfit = options::RateMisfit(period, count);
    if (!misfit.IsEmpty())
        return RefuseAtLine(mFrameRateLine, "\"DataFrameRate %g\" %s", mFrameRate, misfit.Buffer());
    if (!options::FramesFitKeyTimes(start, period, count))
        return RefuseAtLine(0, "the %d frames from %g s, %g s apart, reach beyond the times a curve holds", count,
                            start.GetSeconds(), period.GetSeconds());
    mBaseTInOffset = options::GetBool(mIOSettings, kHtrFramesBaseTInOffset, true);
    mBaseRInPreRotation = options::GetBool(mIOSettings, kHtrFramesBaseRInPrerotation, true);
    mFramesWanted = count;
    mFramesSegment = nullptr;
    mFramesSegmentDone = nullptr;
    mFramesSegmentsBegun = 0;
    mFramesRead = 0;
    mFramesSkipPending = false;
    const int blockFrames = count < kHtrBlockFrames ? (count > 0 ? count : 1) : kHtrBlockFrames;
    HtrFrameBlock* blocks = mFrameBlocks;
    for (int b = 0; b < 2; ++b) {
        if (!blocks[b].translations.SetCountForOverwrite(blockFrames) ||
            !blocks[b].rotations.SetCountForOverwrite(blockFrames) ||
            !blocks[b].failures.SetCountForOverwrite(blockFrames))
            return false;
    }
    // The next block is read from the text (here: the toolkit's memory
    // hooks are only called from this thread) once the current one read
    // whole, so the text goes as far as a block-by-block reading would;
    // its values are read beside the keying. Only the keying touches curves.
    ZevMotionBackgroundWork reading;
    auto produce = [&](HtrFrameBlock* block) {
        NextFrameBlock(*block, count);
        if (block->kind == HtrFrameBlock::eFrames)
            reading.Start([this, block] { ReadFrameValues(*block); });
    };
    produce(&blocks[0]);
    for (int current = 0;; current = 1 - current) {
        reading.Wait();
        HtrFrameBlock& block = blocks[current];
        if (block.kind == HtrFrameBlock::eEnd)
            break;
        if (block.kind == HtrFrameBlock::eFailed) {
            ErrorAtLine(block.messageLine, "%s", block.message);
            return false;
        }
        if (block.complete == block.wanted && block.copied == block.wanted)
            produce(&blocks[1 - current]);
        if (!KeyFrameBlock(block, start, period)) {
            reading.Wait();
            return false;
        }
    }
    for (int i = 0; i < mSegments.GetCount(); ++i)
        FinishSegmentCurves(*mSegments[i]);
    return true;
}
