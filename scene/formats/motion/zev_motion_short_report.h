#pragma once

// What a motion reader reports, with a successful read, when the file
// holds other than it announces, or more than its frames take.

#include "scene/core/zev_string.h"

#include <cstdio>

// The ending of a counted word: "1 frame", "2 frames".
inline const char* ZevMotionPlural(long long count) { return count == 1 ? "" : "s"; }

inline ZevString ZevMotionAnnouncedReport(int announced, const char* what, int read)
{
    char report[96];
    std::snprintf(report, sizeof(report), "%d %s%s announced, %d read", announced, what, ZevMotionPlural(announced),
                  read);
    return ZevString(report);
}

inline ZevString ZevMotionShortReport(int announcedFrames, int readFrames)
{
    return ZevMotionAnnouncedReport(announcedFrames, "frame", readFrames);
}

inline ZevString ZevMotionMarkerReport(int announcedMarkers, int readMarkers)
{
    return ZevMotionAnnouncedReport(announcedMarkers, "marker", readMarkers);
}

// Content lines behind the frames that no frame took, from firstLine on:
// badLine (0 for none) is the line that is no frame's, and why says what it
// is ("holds no x, y and z"); without one, why says why the lines fill no
// frame.
inline ZevString ZevMotionLeftOverReport(int lines, int firstLine, int badLine, const char* why)
{
    char report[160];
    if (lines == 1)
        std::snprintf(report, sizeof(report), "line %d is left out: %s%s", firstLine, badLine > 0 ? "it " : "", why);
    else if (badLine > 0)
        std::snprintf(report, sizeof(report), "the %d lines from line %d on are left out: line %d %s", lines,
                      firstLine, badLine, why);
    else
        std::snprintf(report, sizeof(report), "the %d lines from line %d on are left out: %s", lines, firstLine, why);
    return ZevString(report);
}

// A refusal of a damaged file: the fixed text, then why and where the read
// gave up ("line 17: 20 frames announced, 14 frame lines read").
inline constexpr char kZevMotionCorrupted[] = "File is corrupted (or invalid)";

inline ZevString ZevMotionCorruptedText(const char* reason)
{
    ZevString text = kZevMotionCorrupted;
    if (reason && *reason) {
        text += ": ";
        text += reason;
    }
    return text;
}

// The names a duplicate-name check listed (each behind a line feed and its
// indent) as one line: "names held twice: Hips, Chest".
inline ZevString ZevMotionNameClashReason(const char* listed)
{
    ZevString why = "names held twice:";
    for (const char* c = listed; c && *c; ++c) {
        if (*c == '\n') {
            why += c == listed ? " " : ", ";
            while (c[1] == ' ')
                ++c;
        } else {
            const char one[2] = {*c, '\0'};
            why += one;
        }
    }
    return why;
}
