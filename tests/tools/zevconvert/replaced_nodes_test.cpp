// ZEV files whose reading destroys a node it made: a second camera switcher
// (the scene's settings hold one, and taking another destroys the node of
// the first), a producer camera beside a node of its name; and a mesh put
// under the switcher, outside the tree. Both programs read them to the
// end, exit 0 and say what was replaced or kept; a read that walked a
// destroyed node would crash here, or be reported by the address
// sanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;
using program_test::WriteBytes;

// Small ZEV texts are joined into whole project files and run through two programs,
// ZEVIMPORT_BINARY and ZEVCONVERT_BINARY, whose output is compared word for word. The version 5
// header goes before an Objects text; Zev6Of turns the result into a version 6 file, while the
// version 7 text is complete in itself. One table pairs each file with the notes expected of it,
// and the single test writes the file to a scratch folder, then checks the import status line and
// the converter's standard error against the same notes.
const char kZev5Header[] = R"(; ZEV 5.8.0 project file
; ----------------------------------------------------

ZEVHeaderExtension:  {
	ZEVHeaderVersion: 1003
	ZEVVersion: 5800
	Creator: "ZEV SDK/ZEV Plugins version 2019.0"
}
Definitions:  {
	ObjectType: "Model"
}
)";

// There is no Connections section, so camera A is placed under no node and the cases built on this
// text expect kUnplacedA as well. Both switchers have the same name, so the message can tell them
// apart only by line.
const char kTwoSwitchers[] = R"(Objects:  {
	Model: "Model::A", "Camera" {
		Type: "Camera"
	}
	Model: "Model::Camera Switcher", "CameraSwitcher" {
		Type: "CameraSwitcher"
		CameraId: 1
		CameraIndexName: "Model::A"
	}
	Model: "Model::Camera Switcher", "CameraSwitcher" {
		Type: "CameraSwitcher"
		CameraId: 1
		CameraIndexName: "Model::A"
	}
}
)";

// The producer camera's node goes once its camera is copied; the null of
// the same name stays.
const char kProducerCameraBesideItsName[] = R"(Objects:  {
	Model: "Model::A", "Camera" {
		Type: "Camera"
	}
	Model: "Model::Producer Perspective", "Null" {
	}
	Model: "Model::Producer Perspective", "Camera" {
		Type: "Camera"
	}
}
)";

// A mesh the connections put under the switcher, which stands outside the
// node tree.
const char kMeshUnderTheSwitcher[] = R"(Objects:  {
	Model: "Model::A", "Camera" {
		Type: "Camera"
	}
	Model: "Model::Camera Switcher", "CameraSwitcher" {
		Type: "CameraSwitcher"
		CameraId: 1
		CameraIndexName: "Model::A"
	}
	Model: "Model::quad", "Mesh" {
		Vertices: -0.5,-0.5,0,0.5,-0.5,0,0.5,0.5,0,-0.5,0.5,0
		PolygonVertexIndex: 0,1,2,-4
	}
}
Connections:  {
	Connect: "OO", "Model::A", "Model::Scene"
	Connect: "OO", "Model::quad", "Model::Camera Switcher"
}
)";

// Numbers tie the objects together here: attributes 3 and 6 go to nodes 5 and 7, so each switcher
// has an attribute of its own. Camera node 4 is connected to 0, the RootNode of the document,
// which is why this case expects no note about an unplaced "Model::A".
const char kZev7TwoSwitchers[] = R"(; ZEV 7.5.0 project file
; ----------------------------------------------------

ZEVHeaderExtension:  {
	ZEVHeaderVersion: 1003
	ZEVVersion: 7500
	Creator: "ZEV SDK/ZEV Plugins version 2019.0"
}
Documents:  {
	Count: 1
	Document: 1, "", "Scene" {
		RootNode: 0
	}
}
Definitions:  {
	Version: 100
	Count: 6
	ObjectType: "Model" {
		Count: 3
	}
	ObjectType: "NodeAttribute" {
		Count: 3
	}
}
Objects:  {
	NodeAttribute: 2, "NodeAttribute::", "Camera" {
		TypeFlags: "Camera"
	}
	NodeAttribute: 3, "NodeAttribute::", "CameraSwitcher" {
		CameraId: 1
		CameraIndexName: "A"
	}
	NodeAttribute: 6, "NodeAttribute::", "CameraSwitcher" {
		CameraId: 1
		CameraIndexName: "A"
	}
	Model: 4, "Model::A", "Camera" {
		Version: 232
		Properties70:  {
			P: "DefaultAttributeIndex", "int", "Integer", "",0
		}
	}
	Model: 5, "Model::Camera Switcher", "CameraSwitcher" {
		Version: 232
		Properties70:  {
			P: "DefaultAttributeIndex", "int", "Integer", "",0
		}
	}
	Model: 7, "Model::Camera Switcher", "CameraSwitcher" {
		Version: 232
		Properties70:  {
			P: "DefaultAttributeIndex", "int", "Integer", "",0
		}
	}
}
Connections:  {
	C: "OO",4,0
	C: "OO",2,4
	C: "OO",3,5
	C: "OO",6,7
}
)";

// Works on its own copy of the text. The counts 5 and 16 are the lengths of the two searched
// strings, and each replacement is as long, so no line moves and the line numbers in the notes
// hold for both versions. The header must contain both strings: replace throws when find returns
// npos.
std::string Zev6Of(std::string zev5)
{
    zev5.replace(zev5.find("5.8.0"), 5, "6.1.0");
    zev5.replace(zev5.find("ZEVVersion: 5800"), 16, "ZEVVersion: 6100");
    return zev5;
}

const std::string kUnplacedA = "\"Model::A\" stands under no node the connections name: kept under the root";

// One file to read and what both programs must say about it.
struct ReplacedNodeCase {
    const char* name;
    std::string text;
    // Notes in the order they are printed, without a prefix, since each program frames them in its
    // own way.
    std::vector<std::string> said;
};

TEST(ZevconvertReplacedNodes, ReadsGoOnPastEveryNodeTheyDestroyAndSayWhatWasReplaced)
{
    // Lines are counted over the joined file: the header takes 11, Objects opens on 12, camera A
    // fills 13 to 15, and the switchers start on 16 and 21. A line added to the header or before
    // the switchers shifts both numbers.
    const std::string secondSwitcher = "line 21: a second camera switcher, \"Model::Camera Switcher\"; the first, "
                                       "\"Model::Camera Switcher\" at line 16, is replaced and left out";
    const std::vector<ReplacedNodeCase> cases = {
        {"ZEV 5, two camera switchers", std::string(kZev5Header) + kTwoSwitchers, {secondSwitcher, kUnplacedA}},
        {"ZEV 6, two camera switchers", Zev6Of(std::string(kZev5Header) + kTwoSwitchers),
         {secondSwitcher, kUnplacedA}},
        {"ZEV 7, two camera switchers",
         kZev7TwoSwitchers,
         {"line 49: a second camera switcher, \"Model::Camera Switcher\"; the first, \"Model::Camera Switcher\" at "
          "line 43, is replaced and left out"}},
        {"ZEV 5, a mesh under the camera switcher",
         std::string(kZev5Header) + kMeshUnderTheSwitcher,
         {"\"Model::quad\" stands under the camera switcher \"Model::Camera Switcher\", outside the node tree: kept "
          "under the root"}},
        {"ZEV 5, a producer camera beside a node of its name",
         std::string(kZev5Header) + kProducerCameraBesideItsName,
         {kUnplacedA,
          "\"Model::Producer Perspective\" stands under no node the connections name: kept under the root"}},
    };
    for (const ReplacedNodeCase& item : cases) {
        SCOPED_TRACE(item.name);
        // A new folder for each case, so an out.zev from the case before cannot satisfy the exists
        // check.
        test_support::ScratchFolder scratch;
        WriteBytes(scratch / "in.zev", item.text);

        const ProgramRun import = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "in.zev");
        EXPECT_EQ(import.exitCode, 0) << import.err;
        // The importer puts its notes on the status line itself: two notes give "status 0
        // imported; first; second".
        std::string status = "status 0 imported";
        for (const std::string& note : item.said)
            status += "; " + note;
        const std::vector<std::string> printed = Lines(import.out);
        // Has to be an ASSERT, because front() on an empty vector is undefined.
        ASSERT_FALSE(printed.empty()) << import.err;
        EXPECT_EQ(printed.front(), status);

        const ProgramRun convert = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.zev out.zev");
        EXPECT_EQ(convert.exitCode, 0) << convert.err;
        EXPECT_TRUE(std::filesystem::exists(scratch / "out.zev"));
        std::vector<std::string> expected;
        for (const std::string& note : item.said)
            expected.push_back("zevconvert: in.zev: " + note);
        // Compares the whole of standard error, so an extra, missing or reordered line fails too.
        EXPECT_EQ(Lines(convert.err), expected);
    }
}

} // namespace
