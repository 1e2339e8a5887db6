#pragma once

// The pattern the position lines of a marker file follow, one line per
// marker per frame: a marker's line a frame later lies near it, nearer on
// the whole than the lines of the other markers around. Looked at where a
// file's counts and its lines disagree, to tell a marker count the lines
// follow from one that would re-cut them, and to find a line that breaks
// the pattern mid-file.

#include "scene/core/zev_array.h"

struct ZevMarkerRow {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // A gap (0 0 0) or a line short of three numbers tells nothing.
    bool known = false;
};

class ZevMarkerLinePattern {
public:
    // The rows are only read; they must outlive the object.
    explicit ZevMarkerLinePattern(const ZevArray<ZevMarkerRow>& rows) : mRows(rows) {}

    // Whether the first `count` rows follow `markers` lines a frame: their
    // lines a frame apart lie, in the median, no farther apart than those
    // of any other step of up to 32 lines around it (true where nothing
    // can be told).
    bool Follows(int markers, int count) const;
    // The one row whose leaving out mends a pattern of `markers` lines a
    // frame that the rest of the rows follow: the rows up to a frame before
    // it find their line a frame later one line further on, the others do
    // not. Of equal rows the later (where gaps leave a run of rows that
    // could be it, the run's one block of equal rows); with a whole frame
    // of rows behind it unless it repeats the row before. -1 where no one
    // row does.
    int FindExtraRow(int markers) const;
    // Whether the rows from `first` on, too few for a frame, go on as the
    // rows before: each that can be told lies no farther from its line a
    // frame before than nine in ten of the rows before do (false where none
    // can be told).
    bool Continues(int markers, int first) const;
    // Whether the row (above 0) holds what the row before it holds.
    bool RepeatsTheRowBefore(int row) const;

private:
    // The distance of rows a and b, negative where either tells nothing.
    double Distance(int a, int b) const;

    const ZevArray<ZevMarkerRow>& mRows;
};
