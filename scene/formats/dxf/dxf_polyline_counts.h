#pragma once

// What a mesh POLYLINE announces of its sequence against the VERTEX records
// the sequence holds: a polyface's points (group 71) and faces (group 72), a
// polygon mesh's M by N vertices. A record lost to damage shows as one the
// count misses.

#include <string>
#include <vector>

class DxfPolylineCounts {
public:
    // The header's flags (group 70) and its groups 71 and 72, 0 when absent
    // (nothing announced).
    void Announce(int flags, int first, int second);
    // One VERTEX record of the sequence: its flags, and whether its groups
    // 71 to 73 all name points (a polyface face record that names a face).
    void Hold(int vertexFlags, bool namesFace);
    // A polyface holding faces and fewer points than announced: which point
    // each face names by number no one can tell.
    bool PointsLost() const;
    // Each count that disagrees, as "announces 3732 faces (group 72) and
    // holds 3731"; none for what announces nothing.
    std::vector<std::string> Disagreements() const;

private:
    int mFlags = 0;
    int mFirst = 0;
    int mSecond = 0;
    long long mVertices = 0;
    long long mPoints = 0;
    long long mFaces = 0;
};
