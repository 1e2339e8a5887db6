// What cannot stand where it stands in a drawing (a section's records under
// another section's name, a second section of a name, groups outside any
// section or left from an entity whose code-0 line was damaged, a record
// that gives a code twice or a point in part) refuses the drawing with the
// line; what may stand there (comments between sections, a byte-order
// mark, a section that lost its ENDSEC) reads whole.
#include "dxf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// The fourth corner repeats the third, which is how a 3DFACE holds a triangle. The drawings that
// read whole must give one polygon for it.
const std::vector<std::vector<double>> kMisplacedFace = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}};

// The line of the code line of the n-th (0-based) group "code\nvalue\n".
int LineOf(const std::string& text, const std::string& group, int n = 0)
{
    // A match counts only at the start of a line, so "0\nLINE\n" is not found inside "10\nLINE\n".
    // `n` goes down for such matches alone, because it is tested last. The line is one more than
    // the line breaks before the match: in "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n" the group
    // "0\n3DFACE\n" has four before it and gives 5.
    for (size_t at = text.find(group); at != std::string::npos; at = text.find(group, at + 1)) {
        if ((at == 0 || text[at - 1] == '\n') && n-- == 0)
            return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    }
    // Marks the test as failed but lets it go on; the reason built from -1 then matches no message
    // about a real line.
    ADD_FAILURE() << "no group " << group;
    return -1;
}

// The opening of an expected reason; the cases add the rest of the sentence to it.
std::string WhereIs(const std::string& text, const std::string& group, int n = 0)
{
    return "Line " + std::to_string(LineOf(text, group, n)) + ": ";
}

// `reason` is the whole message the read must give, compared word for word, so a change to a
// message in the reader needs the same change here.
struct Misplaced {
    const char* what;
    std::string text;
    std::string reason;
};

std::vector<Misplaced> MisplacedCases()
{
    std::vector<Misplaced> cases;
    // The text is made once, and the reason is worked out from that very text. Line numbers
    // therefore follow the drawing when a case is edited, instead of being written down by hand.
    const auto add = [&](const char* what, const DxfText& drawing,
                         const std::function<std::string(const std::string&)>& reason) {
        const std::string text = drawing.Text();
        cases.push_back({what, text, reason(text)});
    };
    add("entities named TABLES", DxfText().Section("TABLES").Face(kMisplacedFace).End(), [](const std::string& t) {
        return WhereIs(t, "0\n3DFACE\n") + "\"3DFACE\" in the TABLES section, outside any TABLE";
    });
    add("entities named BLOCKS", DxfText().Section("BLOCKS").Face(kMisplacedFace).End(), [](const std::string& t) {
        return WhereIs(t, "0\n3DFACE\n") + "\"3DFACE\" in the BLOCKS section, outside any BLOCK";
    });
    add("entities named OBJECTS", DxfText().Section("OBJECTS").Face(kMisplacedFace).End(), [](const std::string& t) {
        return WhereIs(t, "0\n3DFACE\n") + "\"3DFACE\" in the OBJECTS section, where entities do not belong";
    });
    add("entities named CLASSES", DxfText().Section("CLASSES").Face(kMisplacedFace).End(), [](const std::string& t) {
        return WhereIs(t, "0\n3DFACE\n") + "\"3DFACE\" in the CLASSES section, where only CLASS records belong";
    });
    // The reason names the BLOCK, the first record out of place, although a face and an ENDBLK
    // follow it.
    add("blocks named ENTITIES",
        DxfText().Section("ENTITIES").Group(0, "BLOCK").Group(2, "b").Face(kMisplacedFace).Group(0, "ENDBLK").End(),
        [](const std::string& t) {
            return WhereIs(t, "0\nBLOCK\n") + "\"BLOCK\" in the ENTITIES section, where only entities belong";
        });
    add("tables named ENTITIES",
        DxfText().Section("ENTITIES").Group(0, "TABLE").Group(2, "LAYER").Group(0, "ENDTAB").End(),
        [](const std::string& t) {
            return WhereIs(t, "0\nTABLE\n") + "\"TABLE\" in the ENTITIES section, where only entities belong";
        });
    add("a second ENTITIES section",
        DxfText().Section("ENTITIES").Face(kMisplacedFace).End().Section("ENTITIES").Face(kMisplacedFace).End(),
        [](const std::string& t) {
            return WhereIs(t, "0\nSECTION\n", 1) + "a second ENTITIES section; the first starts at line 1";
        });
    // The ENTITIES section between the two is the SECTION with index 1, so the second HEADER is
    // found with index 2.
    add("a second HEADER section",
        DxfText().Section("HEADER").End().Section("ENTITIES").Face(kMisplacedFace).End().Section("HEADER").End(),
        [](const std::string& t) {
            return WhereIs(t, "0\nSECTION\n", 2) + "a second HEADER section; the first starts at line 1";
        });
    // Here the misspelt word makes the group an unknown one outside any section, and the reason
    // stops there rather than at the name or the face after it.
    add("a section's start damaged",
        DxfText().Section("HEADER").End().Group(0, "SECTIOM").Group(2, "ENTITIES").Face(kMisplacedFace).End(),
        [](const std::string& t) { return WhereIs(t, "0\nSECTIOM\n") + "group 0 \"SECTIOM\" outside any section"; });
    // Both groups of code 8 stand before the first entity; the reason must name the first of them.
    add("an entity's code 0 changed to 8 at the section's start",
        DxfText().Section("ENTITIES").Group(8, "3DFACE").Group(8, "0").Face(kMisplacedFace).End(),
        [](const std::string& t) {
            return WhereIs(t, "8\n3DFACE\n") + "group 8 \"3DFACE\" in the ENTITIES section before its first entity";
        });
    // The codes of a corner share their last digit: 12, 22 and 32 belong together, and 12 is left
    // out. The reason gives the line of the 3DFACE and not of a coordinate, as it speaks of the
    // record as a whole.
    add("a corner given in part",
        DxfText()
            .Section("ENTITIES")
            .Group(0, "3DFACE")
            .Group(10, 0.0).Group(20, 0.0).Group(30, 0.0)
            .Group(11, 1.0).Group(21, 0.0).Group(31, 0.0)
            .Group(22, 1.0).Group(32, 0.0)
            .End(),
        [](const std::string& t) {
            return WhereIs(t, "0\n3DFACE\n") + "the 3DFACE gives groups 22 and 32 of a point but not group 12";
        });
    // Unlike a corner given in part, a bad value has a line of its own, so the reason points to
    // the group 10 itself.
    add("a coordinate that is a word", DxfText().Section("ENTITIES").Group(0, "3DFACE").Group(10, "VERTEX").End(),
        [](const std::string& t) { return WhereIs(t, "10\nVERTEX\n") + "group 10 holds \"VERTEX\", not a number"; });
    add("an INSERT that names no block", DxfText().Section("ENTITIES").Group(0, "INSERT").Group(10, 1.0).End(),
        [](const std::string& t) { return WhereIs(t, "0\nINSERT\n") + "the INSERT names no block (group 2)"; });
    // The variable follows a LINE inside the block, so it must be refused there and not taken as a
    // group of that entity. The reason names the block, which the INSERT then uses.
    add("a header variable in a block",
        DxfText()
            .Section("BLOCKS").Group(0, "BLOCK").Group(2, "b").Group(0, "LINE").Group(9, "$ACADVER")
            .Group(0, "ENDBLK").End()
            .Section("ENTITIES").Group(0, "INSERT").Group(2, "b").End(),
        [](const std::string& t) {
            return WhereIs(t, "9\n$ACADVER\n") + "header variable \"$ACADVER\" in block \"b\", where only entities belong";
        });
    // The group that should start the layer has code 2 instead of 0, so the TABLE gets a second
    // name. Index 1 finds that second group, and the reason also gives the line where the TABLE
    // began.
    add("a layer run into its table's start",
        DxfText().Section("TABLES").Group(0, "TABLE").Group(2, "LAYER").Group(2, "LAYER").Group(2, "Wall")
            .Group(62, 3).Group(0, "ENDTAB").End(),
        [](const std::string& t) {
            return WhereIs(t, "2\nLAYER\n", 1) + "a second group 2 in the TABLE of line " +
                   std::to_string(LineOf(t, "0\nTABLE\n"));
        });
    return cases;
}

TEST(DxfMisplacedGroups, WhatCannotStandWhereItStandsIsRefusedWithItsLine)
{
    for (const Misplaced& c : MisplacedCases()) {
        SCOPED_TRACE(c.what);
        for (const int mode : {0, 1, 2}) {
            // A new fixture for each read, so that the status of one refusal cannot pass for that
            // of the next.
            DxfReadFixture f;
            EXPECT_FALSE(f.ReadText(c.text, mode)) << mode;
            EXPECT_EQ(f.status.GetCode(), 1) << mode;
            EXPECT_EQ(f.status.GetErrorText(), c.reason) << mode;
        }
    }
}

// Each drawing holds one face, so all of them must end in the same result: one child with a mesh
// of one polygon, and an empty error text.
TEST(DxfMisplacedGroups, WhatMayStandWhereItStandsReadsWhole)
{
    // The whole drawing that the first two cases put something in front of: three bytes in one, a
    // comment group of code 999 in the other.
    const std::string face = DxfText().Section("ENTITIES").Face(kMisplacedFace).End().Text();
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a byte-order mark before the first code", "\xEF\xBB\xBF" + face},
        {"comments between sections", "999\nwritten by hand\n" + face},
        {"codes with blanks around them and line ends of two bytes",
         "  0 \r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n3DFACE\r\n 10\r\n0\r\n 20\r\n0\r\n 30\r\n0\r\n 11\r\n1\r\n"
         " 21\r\n0\r\n 31\r\n0\r\n 12\r\n1\r\n 22\r\n1\r\n 32\r\n0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"},
        {"an ENTITIES section that lost its ENDSEC",
         DxfText().Section("ENTITIES").Face(kMisplacedFace).Section("OBJECTS").End().Text()},
    };
    for (const auto& c : cases) {
        for (const int mode : {0, 1, 2}) {
            DxfReadFixture f;
            // Fatal, like the count of children below, because the last check reaches into the
            // first child and its mesh.
            ASSERT_TRUE(f.ReadText(c.text, mode)) << c.what << " " << mode << ": " << f.status.GetErrorText();
            EXPECT_STREQ(f.status.GetErrorText(), "") << c.what << " " << mode;
            ASSERT_EQ(f.ChildNames().size(), 1u) << c.what << " " << mode;
            EXPECT_EQ(f.Reference()->GetChild(0)->GetMesh()->GetPolygonCount(), 1) << c.what << " " << mode;
        }
    }
}

} // namespace
