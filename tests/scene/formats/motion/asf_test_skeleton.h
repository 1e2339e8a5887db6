/*
 * Gives motion tests an ASF text to read and a way to check what a file object said meanwhile. A
 * test passes its file object to Listen before using it; the object then calls OnWarning or
 * OnError, which append to two static lists, and Saw searches a list for a piece of text. The
 * lists belong to the whole test program, so they hold what has arrived since the last Listen,
 * whichever object reported it.
 */
#pragma once

// A small Acclaim skeleton in the layout the format describes (no public
// files exist): a root with six dofs, a hip without dofs, a thigh with three
// limited rotations and a foot, and the messages a file object reports.

#include "scene/formats/motion/zev_motion_text_file.h"

#include <string>
#include <vector>

// The thigh's direction (0, -2, 0) is not of unit length: brought to unit length first, length 4
// gives an offset of (0, -4, 0), multiplied as it stands (0, -8, 0). Limits pair up with the dof
// names in order, so ry starts at -70 and has no upper bound. The foot's pair is written without a
// comma, unlike the thigh's.
inline const char kAsfTestSkeleton[] = "# test skeleton\n"
                                       ":version 1.10\n"
                                       ":name walker\n"
                                       ":units\n"
                                       "  mass 1.0\n"
                                       "  length 0.5\n"
                                       "  angle deg\n"
                                       ":documentation\n"
                                       "  Written by hand for the tests.\n"
                                       ":root\n"
                                       "  order TX TY TZ RX RY RZ\n"
                                       "  axis XYZ\n"
                                       "  position 1 2 3\n"
                                       "  orientation 0 0 0\n"
                                       ":bonedata\n"
                                       "  begin\n"
                                       "    id 1\n"
                                       "    name hip\n"
                                       "    direction 1 0 0\n"
                                       "    length 2\n"
                                       "    axis 0 0 0 XYZ\n"
                                       "  end\n"
                                       "  begin\n"
                                       "    id 2\n"
                                       "    name thigh\n"
                                       "    direction 0 -2 0\n"
                                       "    length 4\n"
                                       "    axis 0 0 0 XYZ\n"
                                       "    dof rx ry rz\n"
                                       "    limits (-160.0, 20.0)\n"
                                       "           (-70.0, inf)\n"
                                       "           (-inf, inf)\n"
                                       "  end\n"
                                       "  begin\n"
                                       "    id 3\n"
                                       "    name foot\n"
                                       "    direction 0 0 1\n"
                                       "    length 1\n"
                                       "    axis 0 0 0 XYZ\n"
                                       "    dof rx\n"
                                       "    limits (-10 10)\n"
                                       "  end\n"
                                       ":hierarchy\n"
                                       "  begin\n"
                                       "    root hip\n"
                                       "    hip thigh\n"
                                       "    thigh foot\n"
                                       "  end\n";

// Messages of the file objects, collected per kind.
struct AsfTestMessages {
    // A static local in an inline member is one object for all source files including this header,
    // and needs no definition elsewhere.
    static std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    // The callback receives the text and no object to store it in, hence the static lists. The
    // text is copied, so the pointer, which must not be null, need only last for the call.
    static void OnWarning(const char* message) { Warnings().push_back(message); }
    static void OnError(const char* message) { Errors().push_back(message); }

    static void Listen(ZevMotionTextFile& file)
    {
        // Cleared before the callbacks are set, so an earlier file's messages cannot satisfy a
        // check on this one.
        Warnings().clear();
        Errors().clear();
        file.SetWarningCallback(&AsfTestMessages::OnWarning);
        file.SetErrorCallback(&AsfTestMessages::OnError);
    }
    static bool Saw(const std::vector<std::string>& messages, const char* text)
    {
        for (const std::string& message : messages) {
            // A part of a message is enough, so tests need not repeat its full wording.
            if (message.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};
