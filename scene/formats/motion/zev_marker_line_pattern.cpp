#include "scene/formats/motion/zev_marker_line_pattern.h"

#include <algorithm>
#include <cmath>

namespace {

// The other steps a marker count is weighed against: up to this many lines
// on either side, never as far as two frames.
constexpr int kStepsAround = 32;
// Rows a median is taken over at most, spread over the file.
constexpr int kMedianRows = 1024;
// A row's leaning to one step or the other is held within this (a natural
// log), so no one row outweighs the rest.
constexpr double kLeaningLimit = 5.0;

struct PrefixSums {
    ZevArray<double> leaning;
    ZevArray<int> told;
    ZevArray<int> shifted;

    bool Resize(int count)
    {
        return leaning.SetCount(count + 1) && told.SetCount(count + 1) && shifted.SetCount(count + 1);
    }
};

} // namespace

double ZevMarkerLinePattern::Distance(int a, int b) const
{
    const ZevMarkerRow& first = mRows[a];
    const ZevMarkerRow& second = mRows[b];
    if (!first.known || !second.known)
        return -1.0;
    const double dx = first.x - second.x;
    const double dy = first.y - second.y;
    const double dz = first.z - second.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool ZevMarkerLinePattern::RepeatsTheRowBefore(int row) const
{
    if (row <= 0 || row >= mRows.GetCount())
        return false;
    const ZevMarkerRow& first = mRows[row - 1];
    const ZevMarkerRow& second = mRows[row];
    return first.known == second.known && first.x == second.x && first.y == second.y && first.z == second.z;
}

bool ZevMarkerLinePattern::Follows(int markers, int count) const
{
    count = std::min(count, mRows.GetCount());
    if (markers < 1 || count <= markers)
        return true;
    // In 64 bits: a marker count may be anything a header gives.
    const int low = std::max(1, markers - kStepsAround);
    const int high =
        static_cast<int>(std::min(2LL * markers - 1, static_cast<long long>(markers) + kStepsAround));
    const int starts = count - markers;
    const int stride = starts > kMedianRows ? starts / kMedianRows : 1;
    ZevArray<double> distances;
    auto median = [&](int step, double& value) {
        distances.Clear();
        for (int i = 0; i < starts; i += stride) {
            const double d = static_cast<long long>(i) + step < count ? Distance(i, i + step) : -1.0;
            if (d >= 0.0)
                distances.Add(d);
        }
        if (distances.GetCount() == 0)
            return false;
        double* begin = distances.GetArray();
        double* middle = begin + distances.GetCount() / 2;
        std::nth_element(begin, middle, begin + distances.GetCount());
        value = *middle;
        return true;
    };
    double frame = 0.0;
    if (!median(markers, frame))
        return true;
    for (int step = low; step <= high; ++step) {
        double other = 0.0;
        if (step != markers && median(step, other) && other < frame)
            return false;
    }
    return true;
}

bool ZevMarkerLinePattern::Continues(int markers, int first) const
{
    const int count = mRows.GetCount();
    if (markers < 1 || first <= markers || first >= count)
        return false;
    // The rows before: how far a marker moves in a frame, nine in ten times.
    ZevArray<double> moves;
    const int starts = first - markers;
    const int stride = starts > kMedianRows ? starts / kMedianRows : 1;
    for (int i = 0; i < starts; i += stride) {
        const double d = Distance(i, i + markers);
        if (d >= 0.0)
            moves.Add(d);
    }
    if (moves.GetCount() == 0)
        return false;
    double* begin = moves.GetArray();
    double* tenth = begin + (moves.GetCount() * 9) / 10;
    std::nth_element(begin, tenth, begin + moves.GetCount());
    const double reach = *tenth;
    int told = 0;
    for (int r = first; r < count; ++r) {
        const double d = Distance(r - markers, r);
        if (d < 0.0)
            continue;
        if (d > reach)
            return false;
        ++told;
    }
    return told > 0;
}

int ZevMarkerLinePattern::FindExtraRow(int markers) const
{
    const int count = mRows.GetCount();
    if (markers < 2 || count - 1 <= markers)
        return -1;
    // How much each row leans to its line a frame and one line later over
    // its line a frame later: a row up to a frame before an extra row finds
    // its marker one line further on.
    const int rows = count - markers - 1;
    PrefixSums sums;
    if (!sums.Resize(rows))
        return -1;
    sums.leaning[0] = 0.0;
    sums.told[0] = 0;
    sums.shifted[0] = 0;
    // Exact repeats lie no distance apart: the floor keeps the ratio finite.
    constexpr double kFloor = 1e-9;
    for (int i = 0; i < rows; ++i) {
        const double frame = Distance(i, i + markers);
        const double further = Distance(i, i + markers + 1);
        const bool told = frame >= 0.0 && further >= 0.0;
        double leaning = 0.0;
        if (told)
            leaning = std::clamp(std::log((frame + kFloor) / (further + kFloor)), -kLeaningLimit, kLeaningLimit);
        sums.leaning[i + 1] = sums.leaning[i] + leaning;
        sums.told[i + 1] = sums.told[i] + (told ? 1 : 0);
        sums.shifted[i + 1] = sums.shifted[i] + (told && leaning > 0.0 ? 1 : 0);
    }
    // The rows a frame before row e: [e - markers, e - 1], within the rows.
    auto window = [&](int e, int& from, int& to) {
        from = std::max(0, e - markers);
        to = std::min(e, rows);
    };
    auto leaningBefore = [&](int e) {
        int from = 0;
        int to = 0;
        window(e, from, to);
        return to > from ? sums.leaning[to] - sums.leaning[from] : 0.0;
    };
    int best = -1;
    double bestLeaning = 0.0;
    for (int e = 1; e < count; ++e) {
        const double leaning = leaningBefore(e);
        if (leaning > bestLeaning) {
            best = e;
            bestLeaning = leaning;
        }
    }
    if (best < 0)
        return -1;
    // Rows that tell nothing (gaps) leave a run of rows leaning alike: any
    // of them may be the extra one. Another run as strong leaves it
    // unknown.
    int last = best;
    while (last + 1 < count && leaningBefore(last + 1) == bestLeaning)
        ++last;
    for (int e = last + 1; e < count; ++e) {
        if (leaningBefore(e) == bestLeaning)
            return -1;
    }
    int extra = best;
    if (last > best) {
        // One block of equal rows in the run reads the same whichever of
        // them is left out, and a line repeated makes one.
        int blocks = 0;
        for (int e = best; e <= last; ++e) {
            if (!RepeatsTheRowBefore(e))
                continue;
            if (e == best || !RepeatsTheRowBefore(e - 1))
                ++blocks;
            extra = e;
        }
        if (blocks != 1)
            return -1;
    }
    if (count - extra <= markers && !RepeatsTheRowBefore(extra))
        return -1;
    // The rows before the extra one lean to the step further on, nearly all
    // that can be told; the rest of the file to the marker count.
    int from = 0;
    int to = 0;
    window(extra, from, to);
    const int toldInside = sums.told[to] - sums.told[from];
    const int shiftedInside = sums.shifted[to] - sums.shifted[from];
    const int toldOutside = sums.told[rows] - toldInside;
    const int shiftedOutside = sums.shifted[rows] - shiftedInside;
    if (toldInside == 0 || 4 * shiftedInside < 3 * toldInside)
        return -1;
    if (toldOutside == 0 || 4 * shiftedOutside > toldOutside)
        return -1;
    return extra;
}
