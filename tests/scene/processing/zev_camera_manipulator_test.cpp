// The camera manipulator: gestures on the target state, smoothed updates,
// attaching and restoring cameras, framing boxes and focusing on surfaces.

#include "tests/scene/animation/layered_scene.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_camera_manipulator.h"

#include <cmath>
#include <string>

namespace {

// Drives one manipulator attached to a camera 50 units up the Z axis and compares two states: the
// target, which gestures, fits and focusing change at once, and the camera node's own properties,
// which follow on Update. A zero time applies the whole target, so the tests use it wherever
// smoothing is not the subject. Where a test changes the camera, its node or its target directly,
// it calls Resync or attaches the camera again, so that the manipulator starts from the new
// values. Boxes built from triangles give the framing and focus tests something to measure and
// hit.
ZevTime SecondsOf(double seconds)
{
    ZevTime time;
    time.SetSeconds(seconds);
    return time;
}

// Compares x, y and z only, so a point with w 1 matches an expected direction with w 0. The test
// is written as a negated "within tolerance" because a NaN fails every comparison; a plain
// "greater than" would let NaN pass as near.
bool CameraNear(const ZevVector4& v, const ZevVector4& expected, double tolerance = 1e-6)
{
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i] - expected[i]) <= tolerance))
            return false;
    }
    return true;
}

::testing::AssertionResult AllFinite(const ZevVector4& v)
{
    // All four components count here, w included, unlike in CameraNear.
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(v[i]))
            return ::testing::AssertionFailure() << "component " << i << " is " << v[i];
    }
    return ::testing::AssertionSuccess();
}

class CameraManipulatorTest : public LayeredSceneTest {
protected:
    void SetUp() override
    {
        LayeredSceneTest::SetUp();
        layer = AddLayer("base");
        cameraNode = NewCamera("camera", ZevDouble3(0.0, 0.0, 50.0), camera);
        manipulator.Reset(ZevCameraManipulator::Create(scene, "manipulator"));
        manipulator->ViewportWidth.Set(640.0f);
        manipulator->ViewportHeight.Set(480.0f);
        ASSERT_TRUE(manipulator->SetCamera(camera));
    }
    void TearDown() override
    {
        // Released by hand because the fixture's members are destroyed only after TearDown has
        // returned, by which time the base class has already done its own teardown.
        manipulator.Reset();
        LayeredSceneTest::TearDown();
    }

    // A camera on a node of the scene at the position, looking at the origin.
    ZevNode* NewCamera(const char* name, const ZevDouble3& position, ZevCamera*& made)
    {
        // The position goes on the node, not on the camera attribute, so the tests move and read
        // the camera through the node. The node is returned and the camera comes back through the
        // reference.
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        made = ZevCamera::Create(scene, name);
        node->SetNodeAttribute(made);
        node->LclTranslation.Set(position);
        return node;
    }

    // A node holding a box mesh from low to high; its two faces toward +Z
    // and -Z are triangles a ray can hit.
    ZevNode* NewBox(const char* name, const ZevVector4& low, const ZevVector4& high)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(8);
        // The bits of the corner number choose the side: bit 0 for x, bit 1 for y, bit 2 for z.
        // Corner 5 is binary 101, so it takes high x, low y and high z.
        for (int corner = 0; corner < 8; ++corner) {
            mesh->SetControlPointAt(ZevVector4((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                                               (corner & 4) ? high[2] : low[2]),
                                    corner);
        }
        // Corners 4 to 7 have the high z and 0 to 3 the low z, so the first two triangles form the
        // +Z face and the last two the -Z face. The winding makes each face point outward: 4, 5, 7
        // runs along +X and then +Y, which gives a +Z normal. The other four sides have no
        // polygons, so a ray can only hit the front or the back.
        const int faces[4][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};
        for (const auto& face : faces) {
            mesh->BeginPolygon();
            for (int vertex : face)
                mesh->AddPolygon(vertex);
            mesh->EndPolygon();
        }
        node->AddNodeAttribute(mesh);
        return node;
    }

    // The applied position, which stays behind the manipulator's target until Update has run.
    ZevVector4 Position() const { return ZevToVector4(cameraNode->LclTranslation.Get(), 1.0); }

    ZevAnimLayer* layer = nullptr;
    ZevCamera* camera = nullptr;
    ZevNode* cameraNode = nullptr;
    ZevScopedDestroyPointer<ZevCameraManipulator> manipulator;
};

} // namespace

TEST_F(CameraManipulatorTest, AttachingAimsTheCameraAtItsPointOfInterest)
{
    // Row 0 is the unit vector from the interest to the camera: (0, 0, 50) minus the origin gives
    // (0, 0, 1). With +Y as row 1, row 2 comes out as -X, which the pan tests rely on.
    const ZevAffineMatrix rotation = manipulator->ComputeRotationMatrix();
    EXPECT_TRUE(CameraNear(rotation.GetRow(0), ZevVector4(0.0, 0.0, 1.0))) << "row 0 runs from the interest";
    EXPECT_TRUE(CameraNear(rotation.GetRow(1), ZevVector4(0.0, 1.0, 0.0)));
    EXPECT_FALSE(manipulator->GetObjectFlags(ZevObject::eZevObjectSavable));
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(0.0, 0.0, 50.0)));
}

TEST_F(CameraManipulatorTest, ADollyPastThePointOfInterestStopsOneUnitBeforeIt)
{
    // At (0, 30, 40) the camera is 50 units from the origin along (0, 0.6, 0.8), so stopping one
    // unit short puts it at exactly that vector. An off-axis start also shows that the dolly
    // follows the line of sight and not the Z axis.
    cameraNode->LclTranslation.Set(ZevDouble3(0.0, 30.0, 40.0));
    manipulator->Resync();
    manipulator->Begin(eZevCameraActionDolly, 0.0f, 0.0f);
    // A negative vertical move dollies in. This one is far larger than the 50 units available, so
    // only the stop can produce the expected position.
    manipulator->Notify(0.0f, -100000.0f);
    manipulator->End();
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(0.0, 0.6, 0.8)));
    manipulator->Update(ZevTime(0));
    EXPECT_TRUE(CameraNear(Position(), ZevVector4(0.0, 0.6, 0.8)));
}

TEST_F(CameraManipulatorTest, ARepeatedPointerPositionChangesNothing)
{
    manipulator->Begin(eZevCameraActionPan, 10.0f, 10.0f);
    // Movement is measured from the last pointer position, and Begin supplies the first one. The
    // same point again is therefore a step of zero, both right after Begin and after a real move.
    manipulator->Notify(10.0f, 10.0f);
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(0.0, 0.0, 50.0)));
    manipulator->Notify(20.0f, 10.0f);
    const ZevVector4 moved = manipulator->GetTargetCameraPosition();
    manipulator->Notify(20.0f, 10.0f);
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), moved));
}

TEST_F(CameraManipulatorTest, AnOrbitKeepsTheDistanceAndTheAim)
{
    // RunAction performs a whole gesture from a pair of offsets, so no action is left active
    // afterwards.
    manipulator->RunAction(eZevCameraActionOrbit, 40.0f, 25.0f);
    EXPECT_EQ(manipulator->GetActiveAction(), eZevCameraActionIdle);
    manipulator->Update(ZevTime(0));
    const ZevVector4 position = Position();
    EXPECT_NEAR(ZevLength3(position), 50.0, 1e-9);
    // The wide tolerance demands that at least one coordinate moved by more than a unit. Without
    // this check an orbit that did nothing would pass the distance and aim checks.
    EXPECT_FALSE(CameraNear(position, ZevVector4(0.0, 0.0, 50.0), 1.0));
    // The interest is still at the origin, so the normalized position is the direction that row 0
    // must show.
    ZevVector4 away = position;
    away.Normalize();
    EXPECT_TRUE(CameraNear(manipulator->ComputeRotationMatrix().GetRow(0), away, 1e-9));
}

TEST_F(CameraManipulatorTest, AnOrthographicOrbitPansAndZoomsWithAFloorOnTheZoom)
{
    camera->ProjectionType.Set(1);
    camera->OrthoZoom.Set(1.0);
    manipulator->Resync();
    manipulator->Begin(eZevCameraActionOrbit, 0.0f, 0.0f);
    // Turning is replaced in an orthographic view: a requested orbit is recorded as a pan combined
    // with a zoom.
    EXPECT_EQ(manipulator->GetActiveAction(), eZevCameraActionPanDolly);
    // A step of 5000 in the third value would take the zoom from 1.0 to below zero, so it is held
    // at 0.001. The pan of 10 then uses that new zoom, and 10 times 0.001 is the 0.01 expected
    // along -X.
    manipulator->Notify(10.0f, 0.0f, 5000.0f);
    EXPECT_DOUBLE_EQ(manipulator->GetTargetOrthoZoom(), 0.001);
    // Row 2 of the aimed camera is -X; the pan is scaled by the new zoom.
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(-0.01, 0.0, 50.0)));
    // The third value is a running one, like the pointer position: 4000 after 5000 is a step of
    // -1000, which doubles the zoom from the floor of 0.001 to 0.002.
    manipulator->Notify(10.0f, 0.0f, 4000.0f);
    EXPECT_DOUBLE_EQ(manipulator->GetTargetOrthoZoom(), 0.001 * 2.0);
    manipulator->Update(ZevTime(0));
    EXPECT_DOUBLE_EQ(camera->OrthoZoom.Get(), 0.002);
}

TEST_F(CameraManipulatorTest, PerspectivePansWithoutAViewportWidthStayFinite)
{
    // A perspective pan normally depends on the viewport width. Zero and negative widths must fall
    // back to the raw offsets, or infinities and NaNs would spread into the position, the interest
    // and the rotation.
    for (const float width : {0.0f, -5.0f}) {
        manipulator->ViewportWidth.Set(width);
        manipulator->RunAction(eZevCameraActionPan, 3.0f, 4.0f);
        manipulator->RunAction(eZevCameraActionPanDolly, 3.0f, 4.0f, 2.0f);
        manipulator->Update(ZevTime(0));
        EXPECT_TRUE(AllFinite(Position())) << width;
        EXPECT_TRUE(AllFinite(manipulator->GetInterestPosition())) << width;
        EXPECT_TRUE(AllFinite(ZevToVector4(cameraNode->LclRotation.Get(), 0.0))) << width;
    }
    // Unscaled: side (-X) times 3 and up (+Y) times 4, twice each time round.
    EXPECT_TRUE(CameraNear(manipulator->GetInterestPosition(), ZevVector4(-12.0, 16.0, 0.0)));
}

TEST_F(CameraManipulatorTest, SmoothingMovesPartWayThenReachesTheTarget)
{
    // Dollying by -200 brings the target from 50 to 40 units, while the camera itself stays at 50
    // until the first update.
    manipulator->RunAction(eZevCameraActionDolly, 0.0f, -200.0f);
    const ZevVector4 target = manipulator->GetTargetCameraPosition();
    ASSERT_TRUE(CameraNear(target, ZevVector4(0.0, 0.0, 40.0)));
    // This update covers half of the ten units, from 50 to 45. The next one is long enough to
    // complete the move and must land on the target without overshooting.
    manipulator->Update(SecondsOf(0.05));
    EXPECT_TRUE(CameraNear(Position(), ZevVector4(0.0, 0.0, 45.0), 1e-5));
    manipulator->Update(SecondsOf(0.1));
    EXPECT_TRUE(CameraNear(Position(), target, 1e-5));

    // Turning is interpolated too: half the orbit after half the time.
    manipulator->Resync();
    // The orbit starts from the applied position at 40 units, so target now marks its start and
    // orbited its end.
    manipulator->RunAction(eZevCameraActionOrbit, 90.0f, 0.0f);
    const ZevVector4 orbited = manipulator->GetTargetCameraPosition();
    manipulator->Update(SecondsOf(0.05));
    const ZevVector4 halfway = Position();
    // The radius must stay at 40 in the middle of the turn. Interpolating the positions in a
    // straight line would cut across the circle and bring the camera closer than that.
    EXPECT_NEAR(ZevLength3(halfway), 40.0, 1e-6);
    // Equal distances to the start and the end of the arc show that the turn is half done, without
    // the test needing to know the orbit's angle.
    EXPECT_NEAR(ZevLength3(halfway - target), ZevLength3(halfway - orbited), 1e-6);
    manipulator->Update(SecondsOf(0.1));
    EXPECT_TRUE(CameraNear(Position(), orbited, 1e-5));
}

TEST_F(CameraManipulatorTest, RestorePutsTheOldCameraBack)
{
    // Angles other than zero, so that a restored rotation can be told from one merely reset. The
    // camera is then detached and attached again, because the state to restore is the one found on
    // attaching.
    cameraNode->LclRotation.Set(ZevDouble3(10.0, 20.0, 30.0));
    manipulator->SetCamera(nullptr);
    manipulator->Restore.Set(true);
    ASSERT_TRUE(manipulator->SetCamera(camera));
    manipulator->RunAction(eZevCameraActionPan, 30.0f, 10.0f);
    manipulator->Update(ZevTime(0));
    ASSERT_FALSE(CameraNear(Position(), ZevVector4(0.0, 0.0, 50.0)));

    ZevCamera* other = nullptr;
    NewCamera("other", ZevDouble3(5.0, 0.0, 0.0), other);
    // Attaching another camera is what triggers the restore: the old one gets back its position,
    // rotation and interest before the test looks at it.
    ASSERT_TRUE(manipulator->SetCamera(other));
    EXPECT_TRUE(CameraNear(Position(), ZevVector4(0.0, 0.0, 50.0)));
    EXPECT_TRUE(CameraNear(ZevToVector4(cameraNode->LclRotation.Get(), 0.0), ZevVector4(10.0, 20.0, 30.0), 1e-9));
    EXPECT_TRUE(CameraNear(ZevToVector4(camera->InterestPosition.Get(), 0.0), ZevVector4(0.0, 0.0, 0.0)));
    EXPECT_EQ(manipulator->GetCamera(), other);
}

TEST_F(CameraManipulatorTest, ACameraWithAnimatedRollOrNodesIsRefused)
{
    ZevCamera* rolling = nullptr;
    NewCamera("rolling", ZevDouble3(1.0, 0.0, 0.0), rolling);
    // Here the roll itself is animated. For the other camera neither its own properties nor its
    // node are keyed; only the scaling of a parent is, so the check has to climb the hierarchy.
    Key(Animate(rolling->Roll, layer, 0.0), 0, {{0, 0.0f}, {1000, 45.0f}});
    ZevCamera* carried = nullptr;
    ZevNode* carriedNode = NewCamera("carried", ZevDouble3(2.0, 0.0, 0.0), carried);
    ZevNode* parent = ZevNode::Create(scene, "parent");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(carriedNode);
    Key(Animate(parent->LclScaling, layer, 1.0, 1.0, 1.0), 1, {{0, 1.0f}, {1000, 2.0f}});

    for (ZevCamera* refused : {rolling, carried}) {
        EXPECT_FALSE(manipulator->SetCamera(refused)) << refused->GetName();
        // Connecting through the property must be refused just as SetCamera refuses, and after
        // either attempt the earlier camera has to remain the single connection.
        EXPECT_FALSE(manipulator->Camera.ConnectSrcObject(refused)) << refused->GetName();
        EXPECT_EQ(manipulator->GetCamera(), camera);
        EXPECT_EQ(manipulator->Camera.GetSrcObjectCount(), 1);
    }
}

TEST_F(CameraManipulatorTest, AnimatedTargetsGetTheirChannelsWritten)
{
    ZevNode* target = ZevNode::Create(scene, "target");
    scene->GetRootNode()->AddChild(target);
    // With a target node set, the point of interest is that node's translation, so a pan has to
    // move the node.
    cameraNode->SetTarget(target);
    ZevAnimCurveNode* channels = Animate(target->LclTranslation, layer, 0.0, 0.0, 0.0);
    manipulator->Resync();
    manipulator->RunAction(eZevCameraActionPan, 5.0f, 0.0f);
    manipulator->Update(ZevTime(0));
    const ZevVector4 interest = ZevToVector4(target->LclTranslation.Get(), 1.0);
    EXPECT_FALSE(CameraNear(interest, ZevVector4(0.0, 0.0, 0.0)));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(channels->GetChannelValue(i, 99.0f), interest[i], 1e-5) << i;
}

TEST_F(CameraManipulatorTest, FittingABoxOnTheLineOfSightKeepsTheCameraOnThatLine)
{
    NewBox("box", ZevVector4(4.0, -1.0, -1.0), ZevVector4(6.0, 1.0, 1.0));
    ASSERT_TRUE(manipulator->FitAll());
    // The box runs from 4 to 6 in x, so its centre is at 5. The camera slides sideways by the same
    // amount and keeps looking along Z, ending beyond the front face at z 1.
    EXPECT_TRUE(CameraNear(manipulator->GetTargetInterestPosition(), ZevVector4(5.0, 0.0, 0.0)));
    const ZevVector4 fitted = manipulator->GetTargetCameraPosition();
    EXPECT_NEAR(fitted[0], 5.0, 1e-9);
    EXPECT_NEAR(fitted[1], 0.0, 1e-9);
    EXPECT_GT(fitted[2], 1.0);
    manipulator->Update(ZevTime(0));
    EXPECT_TRUE(CameraNear(Position(), fitted));

    EXPECT_FALSE(manipulator->FitSelected()) << "nothing selected";
}

TEST_F(CameraManipulatorTest, ABoxStraddlingTheNearPlaneMovesTheCameraBackTwiceTheNearDistance)
{
    camera->SetNearPlane(10.0);
    camera->SetFarPlane(100000.0);
    // Same cross-section: the deep box reaches within the near distance of
    // the distance the cross-section asks for.
    ZevNode* shallow = NewBox("shallow", ZevVector4(-50.0, -50.0, -1.0), ZevVector4(50.0, 50.0, 1.0));
    ASSERT_TRUE(manipulator->FitAll());
    const double shallowDistance = manipulator->GetTargetCameraPosition()[2];
    // Checks the premise: the front face at z 1 is beyond the near distance of 10, so the shallow
    // fit gives the plain distance with no correction in it.
    ASSERT_GT(shallowDistance - 1.0, 10.0);

    // The front face of the deep box ends 5 units from where the camera would stand, inside the
    // near distance of 10. The expected correction is twice that distance, hence the 20 added
    // below.
    const double depth = shallowDistance - 5.0;
    shallow->Show.Set(false);
    NewBox("deep", ZevVector4(-50.0, -50.0, -depth), ZevVector4(50.0, 50.0, depth));
    // The first fit changed only the target, so this returns to the camera's real position and
    // both fits start from the same state.
    manipulator->Resync();
    ASSERT_TRUE(manipulator->FitAll());
    EXPECT_NEAR(manipulator->GetTargetCameraPosition()[2], shallowDistance + 20.0, 1e-6);
}

TEST_F(CameraManipulatorTest, AnOrthographicFitSetsTheZoomFromTheExtent)
{
    camera->ProjectionType.Set(1);
    camera->FilmAspectRatio.Set(2.0);
    // Attached again, so the saved direction is the current one (+Z).
    manipulator->SetCamera(nullptr);
    manipulator->SetCamera(camera);
    NewBox("box", ZevVector4(-3.0, -2.0, -7.0), ZevVector4(3.0, 2.0, 7.0));
    ASSERT_TRUE(manipulator->FitAll());
    // Across +Z the box spans 6 by 4, each scaled by the aspect.
    EXPECT_NEAR(manipulator->GetTargetOrthoZoom(), std::sqrt(12.0 * 12.0 + 8.0 * 8.0) * 0.001, 1e-12);
    const ZevVector4 fitted = manipulator->GetTargetCameraPosition();
    EXPECT_NEAR(fitted[0], 0.0, 1e-9);
    EXPECT_NEAR(fitted[1], 0.0, 1e-9);
}

TEST_F(CameraManipulatorTest, FocusMovesTheInterestOntoTheNearestSurfaceOrNowhere)
{
    manipulator->FocusOnScreenPoint(5.0f, 5.0f, false);
    EXPECT_TRUE(CameraNear(manipulator->GetTargetInterestPosition(), ZevVector4(0.0, 0.0, 0.0))) << "no candidates";

    NewBox("far", ZevVector4(-10.0, -10.0, -20.0), ZevVector4(10.0, 10.0, -10.0));
    NewBox("near", ZevVector4(-10.0, -10.0, 5.0), ZevVector4(10.0, 10.0, 8.0));
    // The centre of the 640 by 480 viewport looks straight down -Z and meets z 8 before z -10. The
    // far box is created first, so taking the first candidate would give the wrong surface. The
    // hit falls on the diagonal shared by the two front triangles, so a hit on an edge has to
    // count.
    manipulator->FocusOnScreenPoint(320.0f, 240.0f, false);
    EXPECT_TRUE(CameraNear(manipulator->GetTargetInterestPosition(), ZevVector4(0.0, 0.0, 8.0)));
    // The camera moves by the same 8 units as the interest, which keeps the viewing distance at
    // 50.
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(0.0, 0.0, 58.0)));

    // Right of and above the centre, the surface right of and above its middle.
    manipulator->Resync();
    // Screen y grows downward: 200 is 40 pixels above the centre line at 240, and 400 is 80 pixels
    // to the right of 320.
    manipulator->FocusOnScreenPoint(400.0f, 200.0f, false);
    const ZevVector4 aside = manipulator->GetTargetInterestPosition();
    EXPECT_GT(aside[0], 1.0);
    EXPECT_GT(aside[1], 0.5);
    EXPECT_NEAR(aside[2], 8.0, 1e-9);

    // Through the corner of the view the ray passes both boxes: nothing changes.
    manipulator->Resync();
    manipulator->FocusOnScreenPoint(0.0f, 0.0f, false);
    EXPECT_TRUE(CameraNear(manipulator->GetTargetInterestPosition(), ZevVector4(0.0, 0.0, 0.0)));
    EXPECT_TRUE(CameraNear(manipulator->GetTargetCameraPosition(), ZevVector4(0.0, 0.0, 50.0)));
}

TEST_F(CameraManipulatorTest, WithoutASceneNothingIsFramed)
{
    // Created from the manager and not from a scene. It accepts the camera, but has no scene to
    // search for boxes, even though the camera's own scene holds one.
    ZevScopedDestroyPointer<ZevCameraManipulator> loose(ZevCameraManipulator::Create(manager, "loose"));
    EXPECT_TRUE(loose->SetCamera(camera));
    NewBox("box", ZevVector4(-1.0, -1.0, -1.0), ZevVector4(1.0, 1.0, 1.0));
    EXPECT_FALSE(loose->FitAll());
    loose->SetCamera(nullptr);
    EXPECT_EQ(loose->GetCamera(), nullptr);
    // With no camera attached, a gesture does not start and the action stays idle.
    loose->Begin(eZevCameraActionOrbit, 0.0f, 0.0f);
    EXPECT_EQ(loose->GetActiveAction(), eZevCameraActionIdle);
}
