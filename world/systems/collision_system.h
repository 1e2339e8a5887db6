#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/bounding_volumes.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/contact_info.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/systems/collider_reach.h"
#include "world/world_system.h"

namespace geometry {
struct CollisionModel;
}

namespace world {

class TerrainSystem;

// Gives moving bodies their physical behaviour: keeps them on the terrain's
// extent, finds their contacts with the terrain and with other colliders,
// pushes them out, and integrates impulses, gravity, contacts and friction
// into their velocities (the movement system moves them). Also answers
// event 38: does a placed model touch anything? Registered as
// "CollisionSystem".
class CollisionSystem : public WorldSystem {
 public:
  using MovingQuery = EntityQuery<Position, Movement, Collision>;
  using RestingQuery = EntityQuery<Position, Collision>;
  using ContactCallback = std::function<void(ContactInfo&)>;

  static constexpr float kGravity = 9.8f;
  static constexpr float kRestThreshold = 0.02f;

  CollisionSystem(std::string name, World* world);
  ~CollisionSystem() override;

  std::string GetName() override { return "Collision"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // True when the model, already placed in world coordinates, touches the
  // terrain or a collider of the regions; `contact` then gets the first
  // contact found. Runs under the locks of the caller's task.
  bool TestModel(ContactInfo& contact, const geometry::CollisionModel& model, const RegionSet& regions);

  // Appends every contact of the placed model with the terrain under it,
  // the enabled resting colliders and the enabled moving ones other than
  // selfId, each stamped with the touched entity's id. A model found under
  // the terrain's surface after its triangles had their say lies whole
  // below them: its contact lifts it straight up onto the ground. True when
  // the list ends non-empty. With `near` (measured over `resting`), only the
  // resting colliders of regions that may touch the model are tested.
  bool DetectContacts(uint32_t selfId, std::vector<ContactInfo>& contacts, const geometry::CollisionModel& model,
                      MovingQuery& moving, RestingQuery& resting, bool stopAtFirst, const ContactCallback& callback,
                      const ColliderReach* near = nullptr);
  // Two triangles per whole terrain cell under the box (centre, half extents).
  std::shared_ptr<geometry::CollisionModel> BuildTerrainModel(const platform::math::float3& centre,
                                                              const platform::math::float3& extents);
  // Impulses, pushes, gravity, contacts, friction and rest over every
  // moving body.
  void Integrate(double elapsed, MovingQuery& moving);
  // Whether the placed model, let down by `kSupportProbe`, touches anything:
  // a body at rest is still held up by what it lay on. `support`, if given,
  // gets the contact that holds it up.
  bool StillSupported(uint32_t self, const geometry::CollisionModel& placed, MovingQuery& moving,
                      RestingQuery& resting, const ColliderReach* near = nullptr,
                      std::vector<ContactInfo>* support = nullptr);
  static constexpr float kSupportProbe = 0.01f;

  // A contact must be deeper than this; touching is none.
  static constexpr float kMinimumContactDepth = 0.001f;

  // Tests every volume of `first` against every volume of `second` (both
  // placed in world coordinates) and appends each contact deeper than the
  // minimum, its normal pointing towards `first`; `callback` sees each
  // appended contact. With stopAtFirst the first contact ends the search.
  // True when this call appended a contact.
  static bool CollideModels(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& first,
                            const geometry::CollisionModel& second, bool stopAtFirst,
                            const std::function<void(ContactInfo&)>& callback);
  // The same against the terrain's triangles (`ground`, from
  // BuildTerrainModel): a contact pushes the body up along the normal of
  // the ground's face under it, never down through them.
  static bool CollideWithGround(std::vector<ContactInfo>& contacts, const geometry::CollisionModel& body,
                                const geometry::CollisionModel& ground, bool stopAtFirst,
                                const std::function<void(ContactInfo&)>& callback);

  // The box spanning the eight corners of the model's own bounds moved by
  // the matrix: cheaper than the moved volumes' bounds, and never smaller.
  static platform::math::BoundingBox CornerBounds(const platform::math::BoundingBox& local,
                                                  const platform::math::float4x4& world);
  // Touching boxes are not disjoint.
  static bool Disjoint(const platform::math::BoundingBox& a, const platform::math::BoundingBox& b);

 private:
  struct Handle;

  void CollideRegions(double elapsed, const RegionSet& regions);
  void CollideMovingEntities(double elapsed, MovingQuery& moving, RestingQuery& resting,
                             const std::shared_ptr<TerrainSystem>& terrain);
  void FillQueries(MovingQuery& moving, RestingQuery& resting);
  std::shared_ptr<TerrainSystem> Terrain() const;
  uint32_t TerrainEntityId();
  // Tests one collider and stamps the contacts it gave; true when it gave any.
  bool CollideWith(uint32_t colliderId, const Position& where, const Collision& collision,
                   std::vector<ContactInfo>& contacts, const geometry::CollisionModel& model,
                   const platform::math::BoundingBox& bounds, bool stopAtFirst, const ContactCallback& callback);

  std::shared_ptr<Handle> handle;
  // The resting colliders' reach in the current update.
  ColliderReach restingReach;
};

// The collision model of the collision's model asset; empty when the asset
// or its collision model is missing or the model has no volumes (such a
// body has no bounds and takes no part in collisions).
std::shared_ptr<geometry::CollisionModel> CollisionModelOf(const Collision& collision);

}  // namespace world
