// Acclaim skeletons: the file's sections and messages, the document's
// orders and base transforms, limb nodes, skeletons built from scenes and
// written back, and the skeleton held by the IO settings.
#include "asf_test_skeleton.h"
#include "motion_test_support.h"

#include "scene/animation/zev_limits.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_asf_file.h"
#include "scene/formats/motion/zev_skeleton_curves.h"
#include "scene/model/zev_skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Wraps bone blocks and hierarchy lines in a fixed header, so that each test spells out only what
// it is about. The length unit is 1 and the root sits at the origin, which leaves 2.54 as the sole
// factor on lengths. Both arguments are pasted in as they are: each must bring its own indentation
// and end with a line feed, since ":hierarchy" and "  end" follow directly. An empty hierarchy
// gives a begin and end with nothing between.
std::string AsfWithBoneData(const std::string& bones, const std::string& hierarchy)
{
    return std::string(":version 1.10\n:name t\n:units\n  length 1\n:root\n  order tx ty tz rx ry rz\n"
                       "  axis xyz\n  position 0 0 0\n  orientation 0 0 0\n:bonedata\n") +
           bones + ":hierarchy\n  begin\n" + hierarchy + "  end\n";
}

// One bone block of length 1 along y. The extra lines come after the defaults, and a keyword given
// again there overrides the earlier one: tests pass a second "axis" or "length" line this way.
// Without a "dof" line in extra the bone has no dofs, so a read that removes dummies merges it
// away.
std::string AsfBone(const char* name, const char* extra = "")
{
    return std::string("  begin\n    name ") + name + "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n" +
           extra + "  end\n";
}

// Read in binary so that searches see the exact bytes, spacing and line feeds included. A file
// that doesn't open gives an empty string.
std::string ReadWholeAsfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the upper 3x3 part alone, so a translation makes no difference. Matrices are compared
// rather than angles because different Euler triples can describe the same rotation.
bool AsfMatricesMatch(const ZevAffineMatrix& a, const ZevAffineMatrix& b)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (std::fabs(a.Get(row, column) - b.Get(row, column)) > 1e-9)
                return false;
        }
    }
    return true;
}

// Holds one document per test, made by the first ReadAsf or by the test itself and freed in
// TearDown. A test that frees the document or hands it to another owner must set the pointer to
// null, or it would be freed twice.
class AsfTest : public MotionTest {
protected:
    void TearDown() override
    {
        // Null when the test gave the document away or never made one.
        if (document)
            document->DestroyAndFree();
        MotionTest::TearDown();
    }

    // Writes the text to a scratch file and reads it with the three flags passed on unchanged.
    // False means that the file didn't open or that its content was refused. The defaults merge
    // bones without dofs, so a test that looks for such a bone must pass false for removeDummies.
    bool ReadAsf(const std::string& text, bool removeDummies = true, bool baseTInOffset = false,
                 bool baseRInPreRotation = false)
    {
        const std::string path = WriteMotionFile("test.asf", text);
        ZevAsfFile file;
        AsfTestMessages::Listen(file);
        // A document that is already there is read into again, not replaced. Tests that need an
        // empty one free it and clear the pointer first.
        if (!document)
            document = ZevAsfDocument::Create();
        return file.Open(path.c_str(), "r") &&
               file.Read(*document, removeDummies, baseTInOffset, baseRInPreRotation);
    }

    // Null when no segment has the name, which tests use to show that a bone was merged or pruned.
    // Needs a document whose root exists.
    ZevAsfSegment* Segment(const char* name) { return document->GetRoot()->FindSegment(name); }

    ZevAsfDocument* document = nullptr;
};

TEST_F(AsfTest, SectionsFillTheDocument)
{
    ASSERT_TRUE(ReadAsf(kAsfTestSkeleton, false));
    EXPECT_STREQ(document->GetName(), "walker");
    EXPECT_DOUBLE_EQ(document->lengthUnit, 0.5);
    ZevAsfSegment* root = document->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->dofCount, 6);
    // dofs keeps the order of the file's list: after tx, ty and tz, index 3 is the first rotation.
    EXPECT_EQ(root->dofs[3], zev_asf::eRx);
    EXPECT_EQ(root->rotationOffset[2], 3.0);

    ZevAsfSegment* thigh = Segment("thigh");
    ASSERT_NE(thigh, nullptr);
    ASSERT_NE(thigh->parent, nullptr);
    EXPECT_STREQ(thigh->parent->name.Buffer(), "hip");
    // Lengths are multiplied by 2.54 and divided by the length unit: 4 * 2.54 / 0.5 = 20.32.
    EXPECT_NEAR(thigh->length, 4 * 2.54 / 0.5, 1e-12);
    EXPECT_NEAR(thigh->direction[1], -1.0, 1e-12);
    // Limits are indexed by the kind of dof, not by its place in the bone's dof list; the second
    // index is 0 for the lower bound and 1 for the upper.
    EXPECT_TRUE(thigh->hasLimit[zev_asf::eRx][0]);
    EXPECT_EQ(thigh->limits[zev_asf::eRx][0], -160.0);
    // The two sides are tracked apart: this dof has a lower bound and no upper one.
    EXPECT_TRUE(thigh->hasLimit[zev_asf::eRy][0]);
    EXPECT_FALSE(thigh->hasLimit[zev_asf::eRy][1]);
    // (-inf, inf): a dof without bounds.
    EXPECT_FALSE(thigh->hasLimit[zev_asf::eRz][0]);
    EXPECT_FALSE(thigh->hasLimit[zev_asf::eRz][1]);
    ZevAsfSegment* foot = Segment("foot");
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->parent, thigh);
    EXPECT_EQ(foot->limits[zev_asf::eRx][1], 10.0);
    // A bone starts where its parent's bone vector ends.
    EXPECT_NEAR(foot->offset[1], -4 * 2.54 / 0.5, 1e-9);
    EXPECT_TRUE(AsfTestMessages::Errors().empty());
}

TEST_F(AsfTest, BonesWithoutDofsMergeUnlessKept)
{
    ASSERT_TRUE(ReadAsf(kAsfTestSkeleton, false));
    EXPECT_NE(Segment("hip"), nullptr);
    // Freed and cleared so that the second read starts with a new document, not with the hip of
    // the first.
    document->DestroyAndFree();
    document = nullptr;

    ASSERT_TRUE(ReadAsf(kAsfTestSkeleton, true));
    EXPECT_EQ(Segment("hip"), nullptr);
    ZevAsfSegment* thigh = Segment("thigh");
    ASSERT_NE(thigh, nullptr);
    // The merged hip's child moves up to the hip's parent.
    EXPECT_EQ(thigh->parent, document->GetRoot());
    // The hip's offset (the root position) plus its own (the hip's bone).
    EXPECT_NEAR(thigh->offset[0], 1.0 + 2 * 2.54 / 0.5, 1e-9);
    EXPECT_NEAR(thigh->baseTranslation[0], 1.0 + 2 * 2.54 / 0.5, 1e-9);
    EXPECT_NEAR(thigh->baseTranslation[2], 3.0, 1e-9);
}

TEST_F(AsfTest, DofOrdersAndTheirAxisTables)
{
    // The six possible orders of three rotation dofs, each with its number. The loop checks the
    // table both ways: dofs to number, then number to dofs and back to the same number.
    const struct {
        int dofs[3];
        int order;
    } cases[] = {{{zev_asf::eRx, zev_asf::eRy, zev_asf::eRz}, 0}, {{zev_asf::eRx, zev_asf::eRz, zev_asf::eRy}, 1},
                 {{zev_asf::eRy, zev_asf::eRz, zev_asf::eRx}, 2}, {{zev_asf::eRy, zev_asf::eRx, zev_asf::eRz}, 3},
                 {{zev_asf::eRz, zev_asf::eRx, zev_asf::eRy}, 4}, {{zev_asf::eRz, zev_asf::eRy, zev_asf::eRx}, 5}};
    for (const auto& row : cases) {
        EXPECT_EQ(zev_asf::DofRotationOrder(row.dofs, 3), row.order);
        int written[3];
        zev_asf::RotationDofsOfOrder(row.order, written);
        EXPECT_EQ(zev_asf::DofRotationOrder(written, 3), row.order);
        // Placed angles rebuild the same rotation in every order.
        ZevAffineMatrix rotation;
        // Three different angles, so that a value put in the wrong axis slot changes the matrix
        // and shows.
        rotation.SetEulerRotation(ZevVector4(10.0, 20.0, 30.0, 0.0), row.order);
        const ZevVector4 placed = zev_asf::PlacedEulerAngles(rotation, row.order);
        EXPECT_TRUE(AsfMatricesMatch(zev_asf::RotationOfPlacedAngles(placed, row.order), rotation)) << row.order;
    }
    // With no rotation dof in the list the order falls back to 0, the same number as rx ry rz.
    const int translationsOnly[3] = {zev_asf::eTx, zev_asf::eTy, zev_asf::eTz};
    EXPECT_EQ(zev_asf::DofRotationOrder(translationsOnly, 3), 0);
}

TEST_F(AsfTest, ZyxDofsGiveOrderFiveAndZyxPlacedBaseRotation)
{
    // The second axis line replaces the zero axis that AsfBone writes, giving the bone a base turn
    // of 30 about z.
    const std::string text =
        AsfWithBoneData(AsfBone("neck", "    axis 0 0 30 xyz\n    dof rz ry rx\n"), "    root neck\n");
    ASSERT_TRUE(ReadAsf(text));
    ZevAsfSegment* neck = Segment("neck");
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(neck->GetRotationOrder(), 5);
    // A turn about z lands in the z slot, not in the first.
    EXPECT_NEAR(neck->baseRotation[2], 30.0, 1e-9);
    EXPECT_NEAR(neck->baseRotation[0], 0.0, 1e-9);

    ZevNode* root = document->CreateNodes(*scene, "", false, false, false);
    ASSERT_NE(root, nullptr);
    scene->GetRootNode()->AddChild(root);
    ZevNode* node = root->FindChild("neck", true);
    ASSERT_NE(node, nullptr);
    // Starts at a value that is no rotation order, so an order left unset can't pass.
    int order = -1;
    node->GetRotationOrder(ZevNode::kSourcePivot, order);
    EXPECT_EQ(order, 5);
    EXPECT_NEAR(node->LclRotation.Get()[2], 30.0, 1e-9);
}

TEST_F(AsfTest, NodesGetEndNodesPivotsAndLimits)
{
    // Limit pairs belong to the dofs in the order listed: (-1, 2) goes to tx and (-45, inf) to rx.
    // The stub's second length line overrides the 1 from AsfBone.
    const std::string text = AsfWithBoneData(
        AsfBone("arm", "    dof tx rx\n    limits (-1, 2)\n    (-45, inf)\n") +
            AsfBone("stub", "    length 0\n    dof rx\n"),
        "    root arm stub\n");
    ASSERT_TRUE(ReadAsf(text, true, true, true));
    ZevNode* root = document->CreateNodes(*scene, "", true, true, true);
    ASSERT_NE(root, nullptr);
    scene->GetRootNode()->AddChild(root);
    EXPECT_STREQ(root->GetName(), "root");
    ASSERT_NE(root->GetSkeleton(), nullptr);
    EXPECT_EQ(root->GetSkeleton()->GetSkeletonType(), ZevSkeleton::eLimbNode);

    ZevNode* arm = root->FindChild("arm", false);
    ASSERT_NE(arm, nullptr);
    ZevNode* end = arm->FindChild("arm_End", false);
    ASSERT_NE(end, nullptr);
    // With the base translation in the offset the end sits there too.
    EXPECT_NEAR(end->GetRotationOffset(ZevNode::kSourcePivot)[1], 2.54, 1e-9);
    // A leaf of length 0 gets no end node.
    ZevNode* stub = root->FindChild("stub", false);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetChildCount(), 0);

    const ZevLimits& translation = arm->GetTranslationLimits();
    EXPECT_TRUE(translation.GetActive());
    EXPECT_TRUE(translation.GetMinXActive());
    // The arm has no ty dof, so only the x side of the translation limits is switched on.
    EXPECT_FALSE(translation.GetMinYActive());
    EXPECT_EQ(translation.GetMin()[0], -1.0);
    EXPECT_EQ(translation.GetMax()[0], 2.0);
    const ZevLimits& rotation = arm->GetRotationLimits();
    EXPECT_TRUE(rotation.GetMinXActive());
    // An infinite bound leaves its side inactive instead of storing infinity as a limit.
    EXPECT_FALSE(rotation.GetMaxXActive());
    EXPECT_EQ(rotation.GetMin()[0], -45.0);
    // A dof without a limits line leaves the node's limits off.
    EXPECT_FALSE(stub->GetRotationLimits().GetAnyMinMaxActive());
}

TEST_F(AsfTest, VersionLinesWarnOnlyForOtherVersions)
{
    // Cuts off the version line so that each read below can put its own in front. The string
    // measured here must match the first line written by AsfWithBoneData, or the cut lands in the
    // wrong place.
    const std::string body = AsfWithBoneData(AsfBone("a"), "    root a\n").substr(std::string(":version 1.10\n").size());
    // Versions compare as numbers, so 1.1 equals 1.10, and the keyword may be in capitals.
    ASSERT_TRUE(ReadAsf(":VERSION 1.1\n" + body));
    EXPECT_TRUE(AsfTestMessages::Warnings().empty());
    ASSERT_TRUE(ReadAsf(":version 1.2\n" + body));
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Warnings(), "Bad File format version (1.200000)"));
    // Infinity is just another wrong version.
    ASSERT_TRUE(ReadAsf(":version -inf\n" + body));
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Warnings(), "Bad File format version (-inf)"));
}

TEST_F(AsfTest, DofLetterLWarnsAndIsNotKept)
{
    // The unknown letter costs a warning, not the import: of the four entries the three rotations
    // remain.
    ASSERT_TRUE(ReadAsf(AsfWithBoneData(AsfBone("a", "    dof rx ry rz l\n"), "    root a\n")));
    EXPECT_EQ(Segment("a")->dofCount, 3);
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Warnings(), "Unknown degree of freedom"));
}

TEST_F(AsfTest, LongNamesAreReadWhole)
{
    // Two names that agree in their first 50 characters stay two bones.
    const std::string longName(80, 'n');
    // 81 characters against 80, differing only in the last. Were names cut at 50, the line that
    // puts one below the other would name a single bone twice and be refused as its own ancestor.
    const std::string other = longName + "x";
    // The blank before the line feed of the first hierarchy line is deliberate: the read has to
    // succeed with it.
    ASSERT_TRUE(ReadAsf(AsfWithBoneData(AsfBone(longName.c_str(), "    dof rx\n") + AsfBone(other.c_str(), "    dof rx\n"),
                                        "    root " + longName + " \n    " + longName + " " + other + "\n")));
    ZevAsfSegment* bone = document->GetRoot()->GetChild(0);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(std::string(bone->name.Buffer()), longName);
    ASSERT_EQ(bone->GetChildCount(), 1);
    EXPECT_EQ(std::string(bone->GetChild(0)->name.Buffer()), other);
}

TEST_F(AsfTest, BadFilesAreRefused)
{
    // Each row breaks one thing in an otherwise small file. A null error means that only the
    // refusal is checked, not a message. In the cycle row the first line puts b below a, and the
    // second would put a below b.
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"no hierarchy", AsfWithBoneData(AsfBone("a"), "").substr(0, AsfWithBoneData(AsfBone("a"), "").find(":hier")),
         nullptr},
        {"bone named root", AsfWithBoneData(AsfBone("root"), "    root\n"), "Forbidden bone name"},
        {"unknown child", AsfWithBoneData(AsfBone("a"), "    a b\n"), "Unknown child bone name (b)"},
        {"unknown parent", AsfWithBoneData(AsfBone("a"), "    b a\n"), "Unknown parent bone name (b)"},
        {"bone below itself", AsfWithBoneData(AsfBone("a"), "    a a\n"), "own ancestor"},
        {"cycle", AsfWithBoneData(AsfBone("a") + AsfBone("b"), "    a b\n    b a\n"), "own ancestor"},
        {"no direction", AsfWithBoneData("  begin\n    name a\n    length 1\n  end\n", ""), "Bone has no direction"},
        {"no name", AsfWithBoneData("  begin\n    direction 0 1 0\n    length 1\n  end\n", ""), "Bone has no name"},
        {"bad limits", AsfWithBoneData(AsfBone("a", "    dof rx\n    limits x\n    y\n"), ""),
         "Can't read dof limits"},
        // A bone pointing against its direction, or of no size at all, is no
        // bone a file writes: its children would be placed where it says not.
        {"negative length", AsfWithBoneData("  begin\n    name a\n    direction 0 1 0\n    length -1\n  end\n", ""),
         "Bone length is negative"},
        {"infinite length", AsfWithBoneData("  begin\n    name a\n    direction 0 1 0\n    length inf\n  end\n", ""),
         "Bone length is not finite"},
        {"length no number", AsfWithBoneData("  begin\n    name a\n    direction 0 1 0\n    length nan\n  end\n", ""),
         "Bone length is not finite"},
        {"bad axis order", AsfWithBoneData(AsfBone("a", "    axis 0 0 0 abc\n"), ""), "Unknown rotation order"},
        {"end inside a bone", ":version 1.10\n:root\n  order rx\n:bonedata\n  begin\n    name a\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& bad : cases) {
        // A fresh document for each row, so that bones left by the row before can't satisfy a name
        // this row is meant to miss.
        if (document) {
            document->DestroyAndFree();
            document = nullptr;
        }
        EXPECT_FALSE(ReadAsf(bad.text)) << bad.what;
        if (bad.error) {
            EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Errors(), bad.error)) << bad.what;
        }
    }
}

// The hierarchy is the last section: a file cut inside it, or before its
// first block closed, would leave bones where they were read (all below the
// root) as if the file had said so. Refused; a whole one reads, with or
// without a line feed after its "end".
TEST_F(AsfTest, AHierarchyTheFileCutsOffIsRefused)
{
    const std::string whole = kAsfTestSkeleton;
    // Bone blocks have "  begin" lines too, so the search for the hierarchy's own starts from
    // here.
    const size_t hierarchy = whole.find(":hierarchy");
    const struct {
        const char* what;
        // The number of characters kept. Four past the start of "  end" leaves "  en", and five
        // into "  begin" leaves "  beg".
        size_t cut;
        bool read;
    } cases[] = {
        {"whole", whole.size(), true},
        {"whole without its last line feed", whole.size() - 1, true},
        {"before its end", whole.rfind("  end"), false},
        {"inside its end", whole.rfind("  end") + 4, false},
        {"after a line of it", whole.find("    thigh foot"), false},
        {"before its begin", whole.find("  begin", hierarchy), false},
        {"inside its begin", whole.find("  begin", hierarchy) + 5, false},
    };
    for (const auto& c : cases) {
        if (document) {
            document->DestroyAndFree();
            document = nullptr;
        }
        EXPECT_EQ(ReadAsf(whole.substr(0, c.cut)), c.read) << c.what;
        if (c.read) {
            ZevAsfSegment* foot = Segment("foot");
            ASSERT_NE(foot, nullptr) << c.what;
            // This parent comes from the hierarchy lines, so it shows that they were applied and
            // not merely accepted.
            EXPECT_STREQ(foot->parent->name.Buffer(), "thigh") << c.what;
        }
    }
}

TEST_F(AsfTest, DeepChainsAreRefused)
{
    std::string bones;
    std::string hierarchy;
    // Bones b0 to b(kMaxDepth + 1), kMaxDepth + 2 in all, chained one below the other; with a
    // limit of 3 that would be b0 to b4. Each has a dof because dofless bones would be merged
    // away, which would shorten the chain.
    for (int i = 0; i <= ZevAsfFile::kMaxDepth + 1; ++i) {
        bones += AsfBone(("b" + std::to_string(i)).c_str(), "    dof rx\n");
        if (i > 0)
            hierarchy += "    b" + std::to_string(i - 1) + " b" + std::to_string(i) + "\n";
    }
    EXPECT_FALSE(ReadAsf(AsfWithBoneData(bones, hierarchy)));
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Errors(), "Bone hierarchy too deep"));
}

TEST_F(AsfTest, SceneSkeletonsExportWithDummiesAndRotationLimits)
{
    ZevNode* hips = ZevCreateLimbNode(*manager, "hips");
    scene->GetRootNode()->AddChild(hips);
    // Two legs on opposite sides of the hips. One bone vector can't end at both, so each is
    // reached through a dummy bone of its own.
    const struct {
        const char* name;
        const char* tip;
        double x;
    } legs[] = {{"left", "left_End", 1.0}, {"right", "right_End", -1.0}};
    for (const auto& leg : legs) {
        ZevNode* node = ZevCreateLimbNode(*manager, leg.name);
        node->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(leg.x, 0.0, 0.0, 0.0));
        // Only the lower x bound is active; the zeros set for y and z below must not turn into
        // limits.
        node->GetRotationLimits().SetMinActive(true, false, false);
        node->GetRotationLimits().SetMin(ZevDouble3(-45.0, 0.0, 0.0));
        hips->AddChild(node);
        ZevNode* tip = ZevCreateLimbNode(*manager, leg.tip);
        tip->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(0.0, -2.0, 0.0, 0.0));
        node->AddChild(tip);
    }
    document = ZevAsfDocument::Create();
    ASSERT_TRUE(document->BuildFromScene(*hips, false, ZevVector4(1.0, 1.0, 1.0, 0.0), false));
    EXPECT_STREQ(document->GetName(), "ASF");
    ZevAsfSegment* root = document->GetRoot();
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(0)->name.Buffer(), "leftDummy");
    // Building from a scene divides by 2.54 where reading multiplies: the leg's distance of 1
    // becomes about 0.394.
    EXPECT_NEAR(root->GetChild(0)->length, 1.0 / 2.54, 1e-12);
    ZevAsfSegment* left = Segment("left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->parent, root->GetChild(0));
    // Without the translation flag only the rotation dofs are written.
    EXPECT_EQ(left->dofCount, 3);
    EXPECT_TRUE(zev_asf::IsRotationDof(left->dofs[0]));
    EXPECT_TRUE(left->hasLimit[zev_asf::eRx][0]);
    EXPECT_EQ(left->limits[zev_asf::eRx][0], -45.0);
    // The tips are end sites as a reader makes them, unanimated leaves of
    // length 0: pruned, the bones above reach them.
    EXPECT_EQ(Segment("left_End"), nullptr);
    // The leg's length is the distance to its pruned tip, 2 / 2.54, about 0.787.
    EXPECT_NEAR(left->length, 2.0 / 2.54, 1e-12);
}

TEST_F(AsfTest, WrittenSkeletonsReadBack)
{
    ZevNode* hips = ZevCreateLimbNode(*manager, "hips");
    scene->GetRootNode()->AddChild(hips);
    // The spine stays at the hips' own position, so no dummy is needed and the hierarchy can say
    // "root spine" directly.
    ZevNode* spine = ZevCreateLimbNode(*manager, "spine");
    hips->AddChild(spine);
    ZevNode* head = ZevCreateLimbNode(*manager, "head");
    head->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(0.0, 3.0, 0.0, 0.0));
    spine->AddChild(head);
    ZevNode* top = ZevCreateLimbNode(*manager, "top");
    top->SetRotationOffset(ZevNode::kSourcePivot, ZevVector4(0.0, 1.0, 0.0, 0.0));
    head->AddChild(top);
    spine->GetRotationLimits().SetMinActive(true, true, true);
    spine->GetRotationLimits().SetMin(ZevDouble3(-5.0, -6.0, -7.0));
    // The same limits as the spine's, so that limitsOff, set on the head alone below, is the only
    // cause of a difference in the written file.
    head->GetRotationLimits().SetMinActive(true, true, true);
    head->GetRotationLimits().SetMin(ZevDouble3(-5.0, -6.0, -7.0));

    // Kept apart from the fixture's document, which stays null until the read back makes it. What
    // is checked then can come only from the file.
    ZevAsfDocument* built = ZevAsfDocument::Create();
    ASSERT_TRUE(built->BuildFromScene(*hips, true, ZevVector4(1.0, 1.0, 1.0, 0.0), false));
    built->GetRoot()->FindSegment("head")->limitsOff = true;
    const std::string path = (scratch / "written.asf").string();
    {
        // Scoped so that the file object is gone, and its output complete, before the text is
        // read.
        ZevAsfFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "w"));
        file.Write(*built);
    }
    built->DestroyAndFree();
    const std::string text = ReadWholeAsfFile(path);
    // The text is matched exactly, down to the two blanks after "order".
    EXPECT_NE(text.find(":root\n  axis xyz\n  order  tx ty tz rx ry rz\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    limits( -inf , inf )\n( -inf , inf )\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    root spine\n    spine head\n"), std::string::npos) << text;

    ASSERT_TRUE(ReadAsf(text)) << text;
    ZevAsfSegment* spineSegment = Segment("spine");
    ZevAsfSegment* headSegment = Segment("head");
    ASSERT_NE(spineSegment, nullptr);
    ASSERT_NE(headSegment, nullptr);
    EXPECT_EQ(headSegment->parent, spineSegment);
    // All six, because the scene was built with the translation flag on; the skeleton built
    // without it has three.
    EXPECT_EQ(spineSegment->dofCount, 6);
    EXPECT_TRUE(spineSegment->hasLimit[zev_asf::eRy][0]);
    EXPECT_EQ(spineSegment->limits[zev_asf::eRy][0], -6.0);
    // Limits written off read back as none.
    EXPECT_FALSE(headSegment->hasLimit[zev_asf::eRy][0]);
    // The spine's length is the head's offset of 3, divided by 2.54 on writing and multiplied on
    // reading. The tolerance is wider than for values that stay in memory, because the length went
    // through decimal text.
    EXPECT_NEAR(spineSegment->length, 3.0, 1e-4);
    EXPECT_NEAR(headSegment->direction[1], 1.0, 1e-9);
}

TEST_F(AsfTest, SettingsFreeTheHeldSkeletonOnReset)
{
    ZevIODirectionInfo& info = settings->GetImportInfo();
    ASSERT_TRUE(ReadAsf(kAsfTestSkeleton));
    // The true hands ownership to the settings, so from here on the fixture must not free the
    // document.
    info.SetAsfScene(document, true);
    // Cleared so that TearDown doesn't free the document a second time.
    document = nullptr;
    // Freed here, root, segments and all (the leak checker sees the rest).
    info.Reset(0);
    EXPECT_EQ(info.asfDocument, nullptr);
}

} // namespace
