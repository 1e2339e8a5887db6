/*
 * Writes one joint tree as a BVH or an HTR text file, at the path and with the frame count the
 * caller gives. The motion numbers of both come from SkeletonWave alone, so the same frame count
 * gives the same text on each run. The BVH writer nests the joints and then lists the values frame
 * by frame; the HTR writer names each joint's parent and then lists them segment by segment. The
 * motions differ: in HTR every segment moves and turns, in BVH only the root moves.
 */
#pragma once

// Generated skeleton motion shared by the skeleton benchmarks: 100 joints
// in ten chains of ten under a moving root, every value changing each frame.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

inline constexpr int kSkeletonJoints = 100;

// A value that moves every frame, so the reducer keeps the keys.
inline double SkeletonWave(int joint, int frame, int channel)
{
    return 20.0 * std::sin(0.01 * frame + 0.3 * joint + channel);
}

// Ten chains of ten joints under the root; all joints rotate, the root moves.
inline void WriteSkeletonBvh(const std::string& path, int frames)
{
    std::ofstream out(path);
    out << "HIERARCHY\nROOT j0\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
           "Yrotation\n";
    int joint = 1;
    for (int chain = 0; chain < 10 && joint < kSkeletonJoints; ++chain) {
        int depth = 0;
        // The root is one of the 100 joints, so nine chains are full (1 to 90) and the last holds
        // nine (91 to 99).
        for (; depth < 10 && joint < kSkeletonJoints; ++depth, ++joint)
            out << "JOINT j" << joint << "\n{\nOFFSET 0 2 " << chain << "\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
        out << "End Site\n{\nOFFSET 0 1 0\n}\n";
        // Each joint opened a brace around the next, so depth counts the braces to close before
        // the next chain can start under the root.
        for (; depth > 0; --depth)
            out << "}\n";
    }
    out << "}\nMOTION\nFrames: " << frames << "\nFrame Time: 0.0333333\n";
    char number[32];
    for (int f = 0; f < frames; ++f) {
        for (int j = 0; j < kSkeletonJoints; ++j) {
            for (int c = 0; c < (j == 0 ? 6 : 3); ++c) {
                std::snprintf(number, sizeof number, "%.4f ", SkeletonWave(j, f, c));
                out << number;
            }
        }
        out << '\n';
    }
}

inline void WriteSkeletonHtr(const std::string& path, int frames)
{
    std::ofstream out(path);
    out << "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments " << kSkeletonJoints
        << "\nNumFrames " << frames
        << "\nDataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\nRotationUnits Degrees\n"
           "GlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1.0\n[SegmentNames&Hierarchy]\n";
    // This must give the same chains as the BVH: joints 1, 11, 21 and so on hang on s0, the others
    // on the joint before, so s10 on s9.
    for (int j = 0; j < kSkeletonJoints; ++j)
        out << "s" << j << '\t' << (j == 0 ? std::string("GLOBAL") : "s" + std::to_string(j % 10 == 1 ? 0 : j - 1))
            << '\n';
    out << "[BasePosition]\n";
    for (int j = 0; j < kSkeletonJoints; ++j)
        out << "s" << j << "\t0 20 0 0 0 0 20\n";
    char line[160];
    for (int j = 0; j < kSkeletonJoints; ++j) {
        out << "[s" << j << "]\n";
        for (int f = 0; f < frames; ++f) {
            std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f %.4f %.4f %.4f 1\n", f + 1, SkeletonWave(j, f, 0),
                          SkeletonWave(j, f, 1), SkeletonWave(j, f, 2), SkeletonWave(j, f, 3),
                          SkeletonWave(j, f, 4), SkeletonWave(j, f, 5));
            out << line;
        }
    }
    out << "[EndOfFile]\n";
}
