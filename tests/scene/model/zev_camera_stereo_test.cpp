/*
 * Checks the stereo rig, a camera that places a left and a right eye around itself, and the camera
 * switcher, a list of names with a default index. Mode, interaxial separation and zero parallax
 * decide each eye's local matrix and film offset, and the rig's node carries the local matrices
 * into the scene. The eye cameras are separate objects connected to the rig: the film offsets and
 * ConnectProperties need them, the local matrices do not.
 */
#include "node_test_world.h"

#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"

#include <cmath>

namespace {

class StereoTest : public NodeTest {
protected:
    ZevCameraStereo* Stereo(int mode, double separation, double parallax)
    {
        ZevCameraStereo* stereo = Make<ZevCameraStereo>("stereo");
        stereo->Stereo.Set(mode);
        stereo->InteraxialSeparation.Set(separation);
        stereo->ZeroParallax.Set(parallax);
        return stereo;
    }
};

double RotationY(const ZevAffineMatrix& m) { return m.GetRotation()[1]; }

TEST_F(StereoTest, DefaultsAndTypeFlags)
{
    ZevCameraStereo* stereo = Make<ZevCameraStereo>("s");
    EXPECT_EQ(stereo->GetAttributeType(), 8);
    EXPECT_EQ(stereo->FieldOfView.Get(), 25.114999771118164);
    EXPECT_EQ(stereo->Stereo.Get(), 0);
    EXPECT_EQ(stereo->Stereo.GetEnumCount(), 4);
    EXPECT_TRUE(stereo->PrecompFileName.Get().IsEmpty());
    EXPECT_TRUE(stereo->InteraxialSeparation.GetFlag(ZevPropertyFlags::kAnimatable));
    const ZevStringList flags = stereo->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "CameraStereo");
    EXPECT_STREQ(stereo->GetTypeName(), "CameraStereo");
    EXPECT_EQ(stereo->GetPropertyCount(), 116);
}

TEST_F(StereoTest, EyeMatricesPerMode)
{
    EXPECT_TRUE(Stereo(0, 6.5, 10)->GetLeftCameraLocalMatrix().IsIdentity(1e-12));
    ZevCameraStereo* parallel = Stereo(3, 6.5, 10);
    // Half the separation each way: 6.5 / 2 = 3.25. Mode 0 above ignores the separation.
    EXPECT_TRUE(SameXYZ(parallel->GetLeftCameraLocalMatrix().GetTranslation(), -3.25, 0, 0));
    EXPECT_TRUE(SameXYZ(parallel->GetRightCameraLocalMatrix().GetTranslation(), 3.25, 0, 0));
    EXPECT_NEAR(RotationY(parallel->GetRightCameraLocalMatrix()), 0.0, 1e-12);

    // Half the separation is 1 and the parallax distance 1, so each eye turns by atan(1 / 1) = 45
    // degrees.
    ZevCameraStereo* converged = Stereo(1, 2, 1);
    EXPECT_NEAR(RotationY(converged->GetLeftCameraLocalMatrix()), -45.0, 1e-9);
    EXPECT_NEAR(RotationY(converged->GetRightCameraLocalMatrix()), 45.0, 1e-9);

    ZevCameraStereo* offAxis = Stereo(2, 2, 1);
    // With the 2 and 1 that gave 45 degrees in mode 1, mode 2 turns by this adjustment alone.
    offAxis->ToeInAdjust.Set(5.0);
    EXPECT_NEAR(RotationY(offAxis->GetLeftCameraLocalMatrix()), -5.0, 1e-9);
}

TEST_F(StereoTest, EyeGlobalMatricesFollowTheNode)
{
    ZevCameraStereo* stereo = Stereo(3, 6.5, 10);
    // Without a node the answer is the plain identity, without even the local offset of -3.25.
    EXPECT_TRUE(stereo->GetLeftCameraGlobalMatrix().IsIdentity(0.0));
    ZevNode* node = Node("rig");
    node->SetNodeAttribute(stereo);
    node->LclTranslation.Set(ZevDouble3(0.0, 0.0, 10.0));
    node->LclRotation.Set(ZevDouble3(0.0, 90.0, 0.0));
    const ZevAffineMatrix global = node->EvaluateGlobalTransform(ZevTime(0));
    EXPECT_EQ(stereo->GetLeftCameraGlobalMatrix().Compare(global * stereo->GetLeftCameraLocalMatrix(), 1e-12), 0);
    const ZevVector4 right = stereo->GetRightCameraGlobalMatrix().GetTranslation();
    // The eye's X offset turned by the node's quarter turn about Y.
    EXPECT_NEAR(right[0], 0.0, 1e-12);
    EXPECT_NEAR(right[2], 10.0 - 3.25, 1e-12);
}

TEST_F(StereoTest, ZeroParallaxStaysFinite)
{
    for (int mode : {1, 2}) {
        ZevCameraStereo* stereo = Stereo(mode, 2, 0);
        ZevCamera* left = Make<ZevCamera>("left");
        ZevCamera* right = Make<ZevCamera>("right");
        // Without eye cameras the film offset is 0.0 whatever the parallax, and the finite checks
        // on it would prove nothing.
        stereo->SetLeftCamera(left);
        stereo->SetRightCamera(right);
        const ZevAffineMatrix m = stereo->GetLeftCameraLocalMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(std::isfinite(m[r][c]));
        EXPECT_TRUE(std::isfinite(stereo->ComputeLeftFilmOffsetX()));
        EXPECT_TRUE(std::isfinite(stereo->ComputeRightFilmOffsetX()));
    }
}

TEST_F(StereoTest, FilmOffsetsPerMode)
{
    ZevCameraStereo* stereo = Stereo(2, 2, 4);
    EXPECT_EQ(stereo->ComputeLeftFilmOffsetX(), 0.0); // no eye camera
    ZevCamera* left = Make<ZevCamera>("left");
    ZevCamera* right = Make<ZevCamera>("right");
    // Differs from the rig's 0.1 and 0.2, so each expected value shows which source a mode uses.
    left->FilmOffsetX.Set(0.3);
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    ASSERT_TRUE(stereo->SetRightCamera(right));
    stereo->FilmOffsetLeftCam.Set(0.1);
    stereo->FilmOffsetRightCam.Set(0.2);
    // Separation 2 and parallax 4 go in here, so a closer zero parallax shifts the film more; the
    // left eye adds the term and the right one subtracts it.
    const double term = stereo->FocalLength.Get() * 2.0 / (4.0 * 50.8);
    EXPECT_DOUBLE_EQ(stereo->ComputeLeftFilmOffsetX(), 0.1 + term);
    EXPECT_DOUBLE_EQ(stereo->ComputeRightFilmOffsetX(), 0.2 - term);
    stereo->Stereo.Set(1);
    EXPECT_EQ(stereo->ComputeLeftFilmOffsetX(), 0.1);
    stereo->Stereo.Set(3);
    EXPECT_EQ(stereo->ComputeLeftFilmOffsetX(), 0.0);
    // A mode outside 0 to 3 falls back to the eye camera's own offset, while mode 3 gives 0.0 in
    // spite of the rig's 0.1.
    stereo->Stereo.Set(7);
    EXPECT_EQ(stereo->ComputeLeftFilmOffsetX(), 0.3);
}

TEST_F(StereoTest, EyeReferencesAndConnections)
{
    ZevCameraStereo* stereo = Stereo(1, 1, 1);
    ZevCamera* left = Make<ZevCamera>("left");
    ZevCamera* right = Make<ZevCamera>("right");
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    EXPECT_EQ(stereo->GetLeftCamera(), left);
    // One eye is not enough, and the left one must not be connected halfway, as the zero source
    // count shows.
    EXPECT_FALSE(stereo->ConnectProperties());
    EXPECT_EQ(left->FocalLength.GetSrcPropertyCount(), 0);
    ASSERT_TRUE(stereo->SetRightCamera(right));
    EXPECT_TRUE(stereo->ConnectProperties());
    EXPECT_EQ(right->FilmSqueezeRatio.GetSrcProperty(0), stereo->FilmSqueezeRatio);
    EXPECT_EQ(left->NearPlane.GetSrcProperty(0), stereo->NearPlane);
    EXPECT_TRUE(stereo->SetLeftCamera(nullptr));
    EXPECT_EQ(stereo->GetLeftCamera(), nullptr);
    stereo->RightCamera.DisconnectAllSrcObject();
    // Bypasses SetRightCamera, so the slot holds an attribute that is no camera; the getter must
    // answer null instead of handing it out.
    stereo->RightCamera.ConnectSrcObject(Make<ZevNodeAttribute>("not a camera"));
    EXPECT_EQ(stereo->GetRightCamera(), nullptr);
}

// Refuses every write to its properties.
class LockedStereo : public ZevCameraStereo {
public:
    using ZevCameraStereo::ZevCameraStereo;
    // False on a set request vetoes the write; other notifications still reach the base class.
    bool PropertyNotify(int type, ZevProperty& property) override
    {
        if (locked && type == eZevPropertySetRequest)
            return false;
        return ZevCameraStereo::PropertyNotify(type, property);
    }
    bool locked = false;
};

TEST_F(StereoTest, ARefusedEyeChangeReportsFalseAndKeepsTheEye)
{
    LockedStereo* stereo = ZevNewObject<LockedStereo>(manager, "locked", nullptr);
    ZevCamera* left = Make<ZevCamera>("left");
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    stereo->locked = true;
    EXPECT_FALSE(stereo->SetLeftCamera(Make<ZevCamera>("other")));
    // Clearing is a write too. The request must come before the old eye is disconnected, or a
    // refusal would leave the rig without it.
    EXPECT_FALSE(stereo->SetLeftCamera(nullptr));
    stereo->locked = false;
    EXPECT_EQ(stereo->GetLeftCamera(), left);
    stereo->Destroy();
}

TEST_F(NodeTest, SwitcherNamesAndCopy)
{
    ZevCameraSwitcher* switcher = Make<ZevCameraSwitcher>("switcher");
    EXPECT_EQ(switcher->GetAttributeType(), 9);
    EXPECT_STREQ(switcher->GetTypeName(), "CameraSwitcher");
    EXPECT_EQ(switcher->GetTypeFlags().GetCount(), 0);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 1);
    EXPECT_TRUE(switcher->CameraIndex.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_EQ(switcher->GetCameraNameCount(), 0);
    EXPECT_EQ(switcher->AddCameraName("A"), 0);
    EXPECT_EQ(switcher->AddCameraName("B"), 1);
    EXPECT_EQ(switcher->GetCameraName(2), nullptr);
    switcher->SetDefaultCameraIndex(2);

    ZevCameraSwitcher* other = Make<ZevCameraSwitcher>("other");
    // A name already present shows that Copy replaces the list: two names afterwards, not three.
    other->AddCameraName("old");
    other->Copy(*switcher);
    ASSERT_EQ(other->GetCameraNameCount(), 2);
    EXPECT_STREQ(other->GetCameraName(0), "A");
    EXPECT_STREQ(other->GetCameraName(1), "B");
    // Compares addresses, not text: the copy needs its own strings, or clearing one switcher could
    // leave the other pointing at freed names.
    EXPECT_NE(other->GetCameraName(0), switcher->GetCameraName(0));
    EXPECT_EQ(other->GetDefaultCameraIndex(), 2);
    other->ClearCameraNames();
    EXPECT_EQ(other->GetCameraNameCount(), 0);
}

} // namespace
