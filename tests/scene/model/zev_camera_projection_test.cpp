/*
 * Checks the matrices a camera builds from its film, lens and clip settings, and the visibility
 * tests that take such matrices. ComputeProjectionMatrix is checked by entry and by projected
 * points, then ComputeViewProjectionMatrix as that result times a quarter turn and the caller's
 * view. Both fall back to the identity when the settings allow no projection. The visibility tests
 * use a simple hand-made screen matrix, so their limits can be read off the coordinates.
 */
#include "node_test_world.h"

#include "scene/model/zev_camera.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class CameraProjectionTest : public NodeTest {
protected:
    ZevCamera* Camera() { return Make<ZevCamera>("camera"); }
};

bool IsIdentity(const ZevMatrix& matrix) { return matrix == ZevMatrix(); }

TEST_F(CameraProjectionTest, DefaultPerspectiveAt640By480)
{
    ZevCamera* camera = Camera();
    const ZevMatrix p = camera->ComputeProjectionMatrix(640, 480, true);
    // 640 / 2.07264 is about 308.8, and times 3.4893 times 2 gives about 2154.9. Divided by the
    // height 480 this is p[1][1], about 4.4894; divided by the width 640 it is p[0][0], about
    // 3.3670.
    const double filmPixels = 640.0 / (0.816 * 2.54) * (34.89327621672628 * 0.1) * 2.0;
    EXPECT_NEAR(filmPixels, 2154.9, 0.05);
    EXPECT_NEAR(p[1][1], 4.4894, 1e-4);
    EXPECT_NEAR(p[0][0], 3.3670, 1e-4);
    EXPECT_NEAR(p[1][1], filmPixels / 480.0, 1e-9);
    // Puts minus z into w, so the projection looks down its own -Z axis.
    EXPECT_EQ(p[2][3], -1.0);
    EXPECT_EQ(p[3][3], 1.0);
    const double nearPlane = camera->NearPlane.Get();
    const double farPlane = camera->FarPlane.Get();
    EXPECT_DOUBLE_EQ(p[2][2], (farPlane + nearPlane) / (nearPlane - farPlane));
    EXPECT_DOUBLE_EQ(p[3][2], 2.0 * farPlane * nearPlane / (nearPlane - farPlane));
    EXPECT_EQ(p[3][0], 0.0);
    EXPECT_EQ(p[3][1], 0.0);

    // With the width driving the angle the film spans the image width.
    const ZevMatrix wide = camera->ComputeProjectionMatrix(640, 480, false);
    EXPECT_NEAR(wide[1][1], filmPixels / 640.0, 1e-9);
}

TEST_F(CameraProjectionTest, OrthographicZoom)
{
    ZevCamera* camera = Camera();
    camera->ProjectionType.Set(1);
    camera->OrthoZoom.Set(2.0);
    const ZevMatrix p = camera->ComputeProjectionMatrix(100, 50, true);
    EXPECT_DOUBLE_EQ(p[0][0], 0.01);
    EXPECT_DOUBLE_EQ(p[1][1], 0.02);
    EXPECT_EQ(p[2][3], 0.0);
    EXPECT_DOUBLE_EQ(p[2][2], 1.0 / (camera->NearPlane.Get() - camera->FarPlane.Get()));
}

TEST_F(CameraProjectionTest, UnusableSettingsGiveTheIdentity)
{
    struct Case {
        const char* what;
        int width;
        int height;
        double nearPlane;
        double farPlane;
        double focalLength;
        int type;
    };
    const Case cases[] = {
        {"no width", 0, 480, 10.0, 100.0, 35.0, 0},   {"no height", 640, -1, 10.0, 100.0, 35.0, 0},
        {"near at 0", 640, 480, 0.0, 100.0, 35.0, 0}, {"far below near", 640, 480, 10.0, 5.0, 35.0, 0},
        {"no lens", 640, 480, 10.0, 100.0, 0.0, 0},   {"unknown type", 640, 480, 10.0, 100.0, 35.0, 2},
    };
    for (const Case& c : cases) {
        ZevCamera* camera = Camera();
        camera->FarPlane.Set(c.farPlane);
        camera->NearPlane.Set(c.nearPlane);
        camera->FocalLength.Set(c.focalLength);
        camera->ProjectionType.Set(c.type);
        EXPECT_TRUE(IsIdentity(camera->ComputeProjectionMatrix(c.width, c.height, true))) << c.what;
        // With an identity view, a quarter turn that was still multiplied in would show, so the
        // turn must be dropped along with the projection.
        EXPECT_TRUE(IsIdentity(camera->ComputeViewProjectionMatrix(c.width, c.height, ZevMatrix()))) << c.what;
    }
    ZevCamera* filmless = Camera();
    filmless->FilmWidth.Set(0.0);
    EXPECT_TRUE(IsIdentity(filmless->ComputeProjectionMatrix(640, 480, true)));
}

TEST_F(CameraProjectionTest, FilmOffsetOnOneAxisShiftsTheProjection)
{
    ZevCamera* camera = Camera();
    // A point 50 ahead and off both axes. MultNormalize divides by w, so the X shifts below are in
    // units where half the film width is 1.
    const ZevVector4 ahead(0.3, -0.2, -50.0, 1.0);
    const ZevVector4 plain = camera->ComputeProjectionMatrix(640, 480, true).MultNormalize(ahead);
    const double filmWidth = camera->FilmWidth.Get();
    const double filmHeight = camera->FilmHeight.Get();

    camera->FilmOffsetX.Set(0.1);
    const ZevVector4 right = camera->ComputeProjectionMatrix(640, 480, true).MultNormalize(ahead);
    // The image moves by the offset's share of the half film width.
    EXPECT_NEAR(right[0] - plain[0], -(0.1 / filmWidth * 2.0), 1e-9);
    EXPECT_NEAR(right[1], plain[1], 1e-12);

    camera->FilmOffsetX.Set(0.0);
    camera->FilmOffsetY.Set(0.05);
    const ZevVector4 up = camera->ComputeProjectionMatrix(640, 480, true).MultNormalize(ahead);
    EXPECT_NEAR(up[1] - plain[1], -(0.05 / filmHeight * 2.0), 1e-9);
    EXPECT_NEAR(up[0], plain[0], 1e-12);

    // Orthographic offsets scale with the zoom.
    camera->ProjectionType.Set(1);
    camera->OrthoZoom.Set(3.0);
    camera->FilmOffsetY.Set(0.0);
    // The orthographic image needs its own baseline. With zoom 3 the offset 0.1 counts as 0.3 in
    // the check below.
    const ZevVector4 orthoPlain = camera->ComputeProjectionMatrix(640, 480, true).MultNormalize(ahead);
    camera->FilmOffsetX.Set(0.1);
    const ZevVector4 orthoRight = camera->ComputeProjectionMatrix(640, 480, true).MultNormalize(ahead);
    EXPECT_NEAR(orthoRight[0] - orthoPlain[0], -(0.3 / filmWidth * 2.0), 1e-9);
}

TEST_F(CameraProjectionTest, ViewProjectionTurnsTheViewAndIsSharedIdentityOtherwise)
{
    ZevCamera* camera = Camera();
    ZevMatrix view(ZevVector4(1, 2, 3), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
    ZevAffineMatrix turn;
    // The camera looks along +X but the projection along -Z. A 90 degree turn about Y takes
    // (1,0,0) to (0,0,-1), so it belongs between projection and view.
    turn.SetRotation(ZevVector4(0, 90, 0));
    const ZevMatrix expected = camera->ComputeProjectionMatrix(640, 480, true) * ZevMatrix(turn) * view;
    EXPECT_TRUE(camera->ComputeViewProjectionMatrix(640, 480, view) == expected);

    // Many threads asking at once for the identity all get it.
    camera->NearPlane.Set(0.0);
    std::atomic<int> identities{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (IsIdentity(camera->ComputeViewProjectionMatrix(0, 0, view)))
                    ++identities;
            }
        });
    }
    // Joining before the count is read also keeps the captured locals alive while the threads use
    // them.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(identities.load(), 400);
}

// The camera looks along +X: distance is x; the screen keeps y, z.
ZevMatrix ScreenMatrix()
{
    // Each row holds what one input component contributes: y goes to screen x and z to screen y,
    // times 0.1. So y 10 lands on the border at 1.0 and y 10.01 outside at 1.001.
    return ZevMatrix(0, 0, 0, 0, 0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 0, 1);
}

TEST_F(CameraProjectionTest, PointInViewIsInclusiveAtEveryLimit)
{
    ZevCamera* camera = Camera();
    camera->FarPlane.Set(100.0);
    camera->NearPlane.Set(10.0);
    const ZevMatrix cameraMatrix;
    const ZevMatrix screen = ScreenMatrix();
    struct Case {
        ZevVector4 point;
        bool inView;
    };
    const Case cases[] = {
        {ZevVector4(10, 0, 0), true},   {ZevVector4(100, 0, 0), true},  {ZevVector4(9.99, 0, 0), false},
        {ZevVector4(100.1, 0, 0), false}, {ZevVector4(50, 10, -10), true}, {ZevVector4(50, 10.01, 0), false},
        {ZevVector4(50, 0, -10.01), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera->IsPointInView(screen, cameraMatrix, c.point), c.inView) << c.point[0] << " " << c.point[1];
}

// Stricter at the border than IsPointInView, which accepts y 10, while a box from y 10 to 20 is
// rejected.
TEST_F(CameraProjectionTest, BoxInViewRejectsOnlyWhenAllCornersLieBeyondOneLimit)
{
    ZevCamera* camera = Camera();
    camera->FarPlane.Set(100.0);
    camera->NearPlane.Set(10.0);
    const ZevMatrix cameraMatrix;
    const ZevMatrix screen = ScreenMatrix();
    auto box = [](double x0, double x1, double y0, double y1) {
        std::vector<ZevVector4> corners;
        for (int i = 0; i < 8; ++i)
            corners.emplace_back(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? 5.0 : -5.0);
        return corners;
    };
    EXPECT_TRUE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(20, 30, -5, 5).data()));
    EXPECT_FALSE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(1, 9, -5, 5).data()));
    EXPECT_FALSE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(120, 130, -5, 5).data()));
    // Touching the border from outside is out (strict); straddling is in.
    EXPECT_FALSE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(20, 30, 10, 20).data()));
    // No corner is on screen, as y 20 maps to 2 and -20 to -2, but they lie beyond opposite
    // borders, so the box may cover the view and is kept. The next box does the same for the near
    // and far planes.
    EXPECT_TRUE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(20, 30, -20, 20).data()));
    EXPECT_TRUE(camera->IsBoundingBoxInView(screen, cameraMatrix, box(5, 200, -5, 5).data()));
}

TEST_F(CameraProjectionTest, VectorHelpers)
{
    const ZevVector4 a(1, 2, 3, 1);
    const ZevVector4 b(0, 2, 0, 0);
    // The part along b is dot(a,b) / dot(b,b) * b = 4 / 4 * (0,2,0), leaving (1,0,3). Treating b
    // as a unit vector would subtract (0,8,0) instead. A zero b has no direction, so the check
    // below expects a unchanged.
    const ZevVector4 rest = ZevCamera::RemoveProjection(a, b);
    EXPECT_TRUE(SameXYZ(rest, 1, 0, 3));
    EXPECT_EQ(rest[3], 1.0);
    EXPECT_TRUE(SameXYZ(ZevCamera::RemoveProjection(a, ZevVector4()), 1, 2, 3));
    // 640 by 480 turns 4.0 into 4.0 / (4/3) = 3.0. An image of 0 by 0 has no aspect, so the value
    // passes through.
    EXPECT_DOUBLE_EQ(ZevCamera::DivideByImageAspect(640, 480, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(ZevCamera::DivideByImageAspect(0, 0, 4.0), 4.0);
}

} // namespace
