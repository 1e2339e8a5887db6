/*
 * Builds one camera or two per test and checks that related settings stay in step when one of them
 * is changed through a setter. The setters are coupled: an output format decides the aspect sizes
 * and pixel ratio, a film format decides the film size and squeeze, and a clip plane can push the
 * other one along. Editing a dependent value by hand sends the format back to 0, so the order of
 * the calls inside a test matters. Zero, NaN and unknown indices are fed in to pin down the
 * limits. The later tests cover strings, the foreground texture, copying and reset.
 */
#include "node_test_world.h"

#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"

#include <cmath>

namespace {

class CameraTest : public NodeTest {
protected:
    // Each call makes another camera, so a test can compare a changed one with a fresh one.
    ZevCamera* Camera() { return Make<ZevCamera>("camera"); }
};

TEST_F(CameraTest, ClassDefaultsOfTheLens)
{
    ZevCamera* camera = Camera();
    EXPECT_EQ(camera->GetAttributeType(), 7);
    // This is the double value of the float nearest to 25.115, so an exact comparison needs all of
    // these digits.
    EXPECT_EQ(camera->FieldOfView.Get(), 25.114999771118164);
    EXPECT_EQ(camera->FieldOfViewX.Get(), 40.0);
    EXPECT_EQ(camera->FieldOfViewY.Get(), 40.0);
    // Follows from the vertical angle and the film height of 0.612 inches: 0.612 * 25.4 / 2 =
    // 7.7724 mm, divided by tan(25.115 / 2 degrees), about 0.22275, gives 34.893.
    EXPECT_DOUBLE_EQ(camera->FocalLength.Get(), 34.89327621672628);
    EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.Get(), 1.3333333333333333);
    EXPECT_EQ(camera->GetApertureMode(), ZevCamera::eVertical);
    EXPECT_EQ(camera->SafeAreaAspectRatio.Get(), 1.33333333333333);
    EXPECT_EQ(camera->FrameSamplingCount.Get(), 7);
    EXPECT_EQ(camera->ViewFrustumBackPlaneMode.Get(), 2);
    EXPECT_EQ(camera->AntialiasingMethod.GetEnumCount(), 2);
    EXPECT_EQ(camera->CameraFormat.GetEnumCount(), 11);
    EXPECT_EQ(camera->FilmFormatIndex.GetEnumCount(), 12);
    EXPECT_TRUE(camera->ShowAzimut.Get());
    EXPECT_FALSE(camera->AutoComputeClipPanes.Get());
    EXPECT_EQ(camera->GetPropertyCount(), 106); // with the attribute's "Color"
    EXPECT_STREQ(camera->GetTypeFlags().GetStringAt(0), "Camera");
    EXPECT_STREQ(camera->GetTypeName(), "Camera");
    EXPECT_TRUE(camera->Roll.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_FALSE(camera->AspectWidth.GetFlag(ZevPropertyFlags::kAnimatable));
    // A second camera reads the same through the class table.
    EXPECT_EQ(Camera()->FieldOfView.Get(), 25.114999771118164);
}

TEST_F(CameraTest, FieldOfViewAndFocalLengthRoundTripInEveryApertureMode)
{
    ZevCamera* camera = Camera();
    // A squeeze other than 1 is needed here, or the ratio at the end could not show whether the
    // squeeze is applied.
    camera->SetSqueezeRatio(2.0);
    for (int mode = 0; mode <= 3; ++mode) {
        camera->SetApertureMode(mode);
        // The angles stay between 0 and 180 degrees, where the tangent of the half angle is finite
        // and positive and the conversion can be inverted.
        for (double angle : {1.0, 25.115, 90.0, 170.0})
            EXPECT_NEAR(camera->ComputeFieldOfView(camera->ComputeFocalLength(angle)), angle, 1e-9) << mode;
    }
    // Zero is a special case in both directions. The plain formula would give 180 degrees for a
    // zero focal length and divide by zero for a zero angle.
    EXPECT_EQ(camera->ComputeFieldOfView(0.0), 0.0);
    EXPECT_EQ(camera->ComputeFocalLength(0.0), 0.0);
    // Vertical uses the film height; the others the width times the squeeze.
    camera->SetApertureMode(ZevCamera::eVertical);
    const double vertical = camera->ComputeFocalLength(60.0);
    camera->SetApertureMode(ZevCamera::eHorizontal);
    const double horizontal = camera->ComputeFocalLength(60.0);
    // At equal angles the tangent cancels out, so the focal lengths relate like the film sizes:
    // 1.632 / 0.612, about 2.667.
    EXPECT_NEAR(horizontal / vertical, 0.816 * 2.0 / 0.612, 1e-9);
}

TEST_F(CameraTest, OutputFormatKeepsAFixedRatioMode)
{
    ZevCamera* camera = Camera();
    // The 2:1 ratio has to be replaced by the format while the mode itself survives. Format 5 then
    // stores 1920 / 1080 times its pixel ratio, about 1.7778, as the width over a height of 1, not
    // the pixel sizes.
    camera->SetAspect(ZevCamera::eFixedRatio, 2.0, 1.0);
    camera->SetFormat(5);
    EXPECT_EQ(camera->GetAspectRatioMode(), ZevCamera::eFixedRatio);
    EXPECT_DOUBLE_EQ(camera->AspectWidth.Get(), 1920.0 / 1080.0 * 0.99999999995625);
    EXPECT_EQ(camera->AspectHeight.Get(), 1.0);
    EXPECT_EQ(camera->GetFormat(), 5);

    // Without the fixed ratio mode, a format switches the camera to fixed resolution and stores
    // its width in pixels.
    ZevCamera* plain = Camera();
    plain->SetFormat(1);
    EXPECT_EQ(plain->GetAspectRatioMode(), ZevCamera::eFixedResolution);
    EXPECT_EQ(plain->AspectWidth.Get(), 720.0);
    EXPECT_EQ(plain->GetPixelRatio(), 0.8999999999775);
    // Both 0 and the unknown 42 end as format 0 and leave the sizes of the format before them in
    // place.
    for (int format : {0, 42}) {
        plain->SetFormat(format);
        EXPECT_EQ(plain->GetFormat(), 0);
        EXPECT_EQ(plain->AspectWidth.Get(), 720.0);
    }
}

TEST_F(CameraTest, AspectModesClampTheirSizes)
{
    struct Case {
        int mode;
        double width, height;
        double expectedWidth, expectedHeight;
    };
    // The limits depend on the mode. Mode 2 raises both sizes to at least 1, mode 1 turns a height
    // of 9 into 1, and mode 0 stores even negative sizes as given. NaN compares false with
    // everything, so a clamp that only asks whether the value is below 1 would let it through; the
    // last row requires 1.
    const Case cases[] = {
        {2, 0.5, 0.5, 1.0, 1.0},   {1, 0.0, 9.0, 0.001, 1.0}, {3, 0.0, 0.0, 1.0, 0.001},
        {4, 0.0, 0.0, 0.001, 1.0}, {0, -5.0, 0.0, -5.0, 0.0}, {2, NAN, 3.0, 1.0, 3.0},
    };
    for (const Case& c : cases) {
        ZevCamera* camera = Camera();
        // Starts from a format other than 0, otherwise the check for 0 below would pass even if
        // SetAspect left the format alone.
        camera->SetFormat(2);
        camera->SetAspect(c.mode, c.width, c.height);
        EXPECT_EQ(camera->AspectWidth.Get(), c.expectedWidth) << "mode " << c.mode;
        EXPECT_EQ(camera->AspectHeight.Get(), c.expectedHeight) << "mode " << c.mode;
        EXPECT_EQ(camera->GetFormat(), 0);
        EXPECT_EQ(camera->GetAspectRatioMode(), c.mode);
    }
    ZevCamera* camera = Camera();
    // An unknown mode is still stored, but the sizes that come with it are dropped and the default
    // width of 320 stays.
    camera->SetAspect(9, 50.0, 50.0);
    EXPECT_EQ(camera->AspectWidth.Get(), 320.0);
    EXPECT_EQ(camera->GetAspectRatioMode(), 9);
}

TEST_F(CameraTest, PixelRatioIsClampedAndMakesTheFormatCustom)
{
    ZevCamera* camera = Camera();
    camera->SetFormat(2);
    // Setting the value already held must not count as an edit, so the format survives. This has
    // to come before the real changes, which reset it to 0.
    camera->SetPixelRatio(camera->GetPixelRatio());
    EXPECT_EQ(camera->GetFormat(), 2);
    // The accepted range runs from 0.05 to 20, so 100 ends at the upper limit and 0 at the lower
    // one.
    camera->SetPixelRatio(100.0);
    EXPECT_EQ(camera->GetPixelRatio(), 20.0);
    EXPECT_EQ(camera->GetFormat(), 0);
    camera->SetPixelRatio(0.0);
    EXPECT_EQ(camera->GetPixelRatio(), 0.05);
}

TEST_F(CameraTest, FilmBackSizesAndFormats)
{
    ZevCamera* camera = Camera();
    // A film format sets width, height and squeeze together, and the aspect ratio is derived from
    // them: 0.864 / 0.732, about 1.18.
    camera->SetApertureFormat(7);
    EXPECT_EQ(camera->GetApertureWidth(), 0.864);
    EXPECT_EQ(camera->GetApertureHeight(), 0.732);
    EXPECT_EQ(camera->GetSqueezeRatio(), 2.0);
    EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.Get(), 0.864 / 0.732);
    EXPECT_EQ(camera->GetApertureFormat(), 7);
    // A zero width is raised to 0.0001. The edit also drops the film format and recomputes the
    // aspect ratio from the clamped width, not from the zero passed in.
    camera->SetApertureWidth(0.0);
    EXPECT_EQ(camera->GetApertureWidth(), 0.0001);
    EXPECT_EQ(camera->GetApertureFormat(), 0);
    EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.Get(), 0.0001 / 0.732);
    // An unknown film format changes nothing: the height is still the one that format 7 brought.
    camera->SetApertureFormat(12);
    EXPECT_EQ(camera->GetApertureFormat(), 0);
    EXPECT_EQ(camera->GetApertureHeight(), 0.732);
}

TEST_F(CameraTest, ClipPlanesNeverCross)
{
    ZevCamera* camera = Camera();
    // The plane being set wins and drags the other along: a near plane of 5000 lifts the far plane
    // to 5000, and a far plane of 1 then pulls the near plane down to 1.
    camera->SetNearPlane(5000.0);
    EXPECT_EQ(camera->GetNearPlane(), 5000.0);
    EXPECT_EQ(camera->GetFarPlane(), 5000.0);
    camera->SetFarPlane(1.0);
    EXPECT_EQ(camera->GetNearPlane(), 1.0);
    EXPECT_EQ(camera->GetFarPlane(), 1.0);
    // Each plane also has a limit of its own, 0.001 at the near end and 600000 at the far end.
    camera->SetNearPlane(0.0);
    EXPECT_EQ(camera->GetNearPlane(), 0.001);
    camera->SetFarPlane(1e9);
    EXPECT_EQ(camera->GetFarPlane(), 600000.0);
}

TEST_F(CameraTest, ImageStringsReadNullWhenEmpty)
{
    ZevCamera* camera = Camera();
    EXPECT_EQ(camera->GetBackgroundFileName(), nullptr);
    camera->SetBackgroundFileName("plate.png");
    camera->SetBackgroundMediaName("clip");
    camera->SetForegroundFileName("front.png");
    EXPECT_STREQ(camera->GetBackgroundFileName(), "plate.png");
    camera->SetForegroundMediaName("x");
    // Passing null clears a name that was set, after which it reads as null again and not as an
    // empty string.
    camera->SetForegroundMediaName(nullptr);
    EXPECT_EQ(camera->GetForegroundMediaName(), nullptr);

    // Copy carries the two background names over, but the foreground file name reads null in the
    // copy although the source holds one.
    ZevCamera* copy = Camera();
    copy->Copy(*camera);
    EXPECT_STREQ(copy->GetBackgroundFileName(), "plate.png");
    EXPECT_STREQ(copy->GetBackgroundMediaName(), "clip");
    EXPECT_EQ(copy->GetForegroundFileName(), nullptr);
}

TEST_F(CameraTest, ForegroundTextureMustBeATexture)
{
    ZevCamera* camera = Camera();
    ZevFileTexture* texture = Make<ZevFileTexture>("t");
    EXPECT_TRUE(camera->SetForegroundTexture(texture));
    EXPECT_EQ(camera->GetForegroundTexture(), texture);
    // The property accepts any object as its source, so the getter has to check the type. The
    // texture is removed first to leave the plain attribute as the only source.
    camera->ForegroundTexture.DisconnectAllSrcObject();
    camera->ForegroundTexture.ConnectSrcObject(Make<ZevNodeAttribute>("not a texture"));
    EXPECT_EQ(camera->GetForegroundTexture(), nullptr);
    EXPECT_FALSE(camera->SetForegroundTexture(nullptr));
}

TEST_F(CameraTest, ResetRestoresDefaultsAndTheUpVector)
{
    ZevCamera* camera = Camera();
    camera->SetNearPlane(77.0);
    // The format also changes the aspect width, so Reset has to bring back 320 as well as format
    // 0.
    camera->SetFormat(5);
    camera->Reset();
    EXPECT_EQ(camera->GetNearPlane(), 10.0);
    EXPECT_EQ(camera->GetFormat(), 0);
    EXPECT_EQ(camera->AspectWidth.Get(), 320.0);
    EXPECT_TRUE(SameXYZ(camera->GetLastUpVector(), 0, 1, 0));
}

} // namespace
