#include "world/systems/collision_system.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/box.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "world/contact_friction.h"
#include "world/nominal_update.h"
#include "world/region_manager.h"
#include "world/systems/terrain_floor.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"
#include "world/voxel_grid_model.h"

namespace world {

using platform::math::BoundingBox;
using platform::math::float3;
using platform::math::float4x4;

// The event listener's way back to the system while it lives; the listener
// outlives it until the world's generation moves on.
struct CollisionSystem::Handle {
  std::shared_mutex mutex;
  CollisionSystem* system = nullptr;
};

namespace {

constexpr float kContactFriction = 0.25f;
// Deeper than this under the surface once the triangles had their say, a
// body lies whole below them (or met them where no way out was found).
constexpr float kBuriedDepth = 2 * CollisionSystem::kMinimumContactDepth;

// The shift along one axis that keeps [c - e, c + e] inside [0, width]; the
// lower edge wins for a body wider than the world.
float ShiftInside(float centre, float extent, float width) {
  const float m = centre < width - extent ? centre : width - extent;
  return std::max(m, extent) - centre;
}

// Moves a placed model by `step`, each volume as it is: a translation
// matrix would also turn every box to the matrix's own rotation, none.
void Translate(geometry::CollisionModel& placed, const float3& step) {
  const float4x4 moved = float4x4::Translation(step);
  for (const auto& volume : placed.volumes) {
    if (!volume) continue;
    if (auto* box = dynamic_cast<geometry::Box*>(volume.get())) {
      box->centre = box->centre + step;
    } else {
      volume->Transform(moved);
    }
  }
}

std::shared_ptr<geometry::ConvexHull> Triangle(float3 a, float3 b, float3 c) {
  auto hull = std::make_shared<geometry::ConvexHull>();
  hull->AddPoint(a);
  hull->AddPoint(b);
  hull->AddPoint(c);
  return hull;
}

// Static friction. Contact friction takes a share of the slide while
// gravity feeds it again, so on a slope a body would creep for ever at the
// speed where the two balance: (1 - friction) / friction times the fall of
// one nominal update along the slope, the same at any update length. A body
// on ground flat enough to stand on (the agents' walkable slope) whose slide
// comes down to `kStaticSlideSteps` nominal updates' fall is held still
// instead.
constexpr float kWalkableNormalY = 0.5f;
constexpr float kStaticSlideSteps = 1.0f / kContactFriction;

// Whether the body, its velocity `before` the update and `after` it, is held
// by its ground; `glide` then gets the velocity of its last move. In the
// update its slide comes down to the limit it glides on as far as friction
// (which keeps `kept` of the slide per update, over 1 - kept) would have
// taken it by then, so that it halts at the same place at any update length.
bool HeldByGround(const std::vector<ContactInfo>& contacts, const float3& before, const float3& after,
                  float fallPerNominalUpdate, float kept, float3& glide) {
  using platform::math::Dot;
  using platform::math::Length;
  const float limit = fallPerNominalUpdate * kStaticSlideSteps;
  for (const ContactInfo& contact : contacts) {
    if (contact.normal.y < kWalkableNormalY) continue;
    const float3 slide = after - contact.normal * Dot(contact.normal, after);
    const float speed = Length(slide);
    if (!(speed <= limit)) continue;
    const float from = Length(before - contact.normal * Dot(contact.normal, before));
    const float on = kept < 1 ? std::max(0.0f, from - limit) * kept / (1 - kept) : 0.0f;
    glide = speed > 0 ? slide * (std::min(on, speed) / speed) : float3{0, 0, 0};
    return true;
  }
  return false;
}

// What is left of a velocity change once the contacts found anew have had
// their say: nothing of it into their surfaces.
float3 AgainstContacts(const std::vector<ContactInfo>& contacts, const float3& v, float3 change) {
  using platform::math::Dot;
  for (const ContactInfo& contact : contacts) {
    if (contact.resolved) continue;
    const float d = Dot(contact.normal, change);
    if (d < 0) change = change - contact.normal * d;
    // A body that lands keeps no speed into the surface either; left in,
    // it would carry on sinking by its impact speed every frame. Taken
    // from what the earlier contacts left, so that two contacts do not
    // both take the same speed away and throw the body back up.
    const float into = Dot(contact.normal, v + change);
    if (into < 0) change = change - contact.normal * into;
  }
  return change;
}

// A body under the ground comes straight up onto it, the lift being its
// contact with the ground: the way out through the nearest triangle's
// underside would take it further down.
bool LiftOutOfGround(const TerrainSystem& terrain, std::vector<ContactInfo>& contacts,
                     const geometry::CollisionModel& body, const BoundingBox& bounds,
                     const CollisionSystem::ContactCallback& callback) {
  const float depth = BodyOverGround(terrain, body).DepthAt({0, 0, 0});
  if (!(depth > kBuriedDepth)) return false;
  ContactInfo lift;
  lift.point = bounds.center - float3{0, bounds.extents.y, 0};
  lift.normal = {0, 1, 0};
  lift.depth = depth;
  lift.friction = kContactFriction;
  contacts.push_back(lift);
  if (callback) callback(contacts.back());
  return true;
}

}  // namespace

std::shared_ptr<geometry::CollisionModel> CollisionModelOf(const Collision& collision) {
  const auto asset = AssetManager::Instance()->GetModelById(collision.modelId, collision.assetSource);
  if (!asset) return nullptr;
  auto model = asset->GetCollisionModel();
  if (!model || model->volumes.empty()) return nullptr;
  return model;
}

CollisionSystem::CollisionSystem(std::string name, World* world)
    : WorldSystem(std::move(name), world), handle(std::make_shared<Handle>()) {
  handle->system = this;
  EventBus::AddListener<bool&, ContactInfo&, geometry::CollisionModel&, RegionSet&>(
      event_id::CollisionQuery,
      [h = handle](bool& hit, ContactInfo& contact, geometry::CollisionModel& model, RegionSet& regions) {
        std::shared_lock lock(h->mutex);
        if (h->system != nullptr) hit = h->system->TestModel(contact, model, regions);
      },
      EventBus::worldGeneration.load(), false);
}

CollisionSystem::~CollisionSystem() {
  std::unique_lock lock(handle->mutex);
  handle->system = nullptr;
}

void CollisionSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const uint32_t written = static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Position>() | types.Bit<Movement>());
  const uint32_t read = written | static_cast<uint32_t>(types.Bit<VoxelGridModel>());
  const LockSet locks(read, written, RegionManager::GetRegionIds(regions));
  TaskManager::Instance().RunTask(
      Task("CollisionSystem", locks, [this, &elapsed, &regions] { CollideRegions(elapsed, regions); }));
}

void CollisionSystem::FillQueries(MovingQuery& moving, RestingQuery& resting) {
  regionManager->CollectView(moving, 0, false);
  const auto& types = regionManager->typeTable;
  regionManager->CollectView(resting, IncludeExclude(resting.mask, types.Bit<Movement>()));
}

std::shared_ptr<TerrainSystem> CollisionSystem::Terrain() const {
  return systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
}

void CollisionSystem::CollideRegions(double elapsed, const RegionSet& regions) {
  const auto& types = regionManager->typeTable;
  MovingQuery moving(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>(), regions);
  RestingQuery resting(types.Bit<Position>() | types.Bit<Collision>(), regions);
  FillQueries(moving, resting);
  restingReach.Measure(resting);

  const std::shared_ptr<TerrainSystem> terrain = Terrain();
  WithGroundRead("Collision_TerrainLock", *regionManager, terrain, regions,
                 [&] { CollideMovingEntities(elapsed, moving, resting, terrain); });
}

void CollisionSystem::CollideMovingEntities(double elapsed, MovingQuery& moving, RestingQuery& resting,
                                            const std::shared_ptr<TerrainSystem>& terrain) {
  for (auto& entity : moving) {
    Collision& collision = entity.Get<Collision>();
    if (!collision.enabled) continue;
    const auto shape = CollisionModelOf(collision);
    if (!shape) continue;
    Position& position = entity.Get<Position>();
    geometry::CollisionModel placed = shape->Transformed(position.GetWorldMatrix());
    const BoundingBox bounds = placed.GetBounds();
    if (terrain) {
      const float width = static_cast<float>(terrain->GetWorldWidth());
      const float3 shift{ShiftInside(bounds.center.x, bounds.extents.x, width), 0,
                         ShiftInside(bounds.center.z, bounds.extents.z, width)};
      position.position += shift;
      Translate(placed, shift);
    }
    std::vector<ContactInfo> contacts;
    // Push the body out of each contact as soon as it is found, so that
    // later pairs see it corrected.
    const ContactCallback pushOut = [&position, &placed](ContactInfo& contact) {
      const float3 step = contact.normal * contact.depth;
      position.position += step;
      Translate(placed, step);
    };
    DetectContacts(position.id, contacts, placed, moving, resting, false, pushOut, &restingReach);
    // Another body may have pushed this one into the ground (a player
    // stepping onto a tool lying there): the ground gives way to nothing,
    // so the body comes back up onto it and the pusher is the one moved.
    if (terrain && LiftOutOfGround(*terrain, contacts, placed, placed.GetBounds(), pushOut)) {
      contacts.back().entity = TerrainEntityId();
    }
    // A body at rest sits exactly on its ground and touches nothing deeper:
    // it keeps the contacts it came to rest on, so that whoever asks what it
    // stands on (a walking agent) still finds its ground.
    if (contacts.empty() && collision.rest) {
      if (StillSupported(position.id, placed, moving, resting, &restingReach)) continue;
      collision.rest = false;  // its ground went away, or it was carried off and let go
    }
    // A body pushed out of its ground in the last step lies exactly on it
    // and touches nothing. It stands there all the same: what holds it up is
    // its contact, so that it does not sink in again and bob, and friction
    // and the ground under a walker do not come and go every other step.
    if (contacts.empty() && !collision.Contacts().empty()) {
      StillSupported(position.id, placed, moving, resting, &restingReach, &contacts);
    }
    collision.ringCounter = (collision.ringCounter + 1) % Collision::kRingSize;
    collision.Contacts() = std::move(contacts);
  }
  Integrate(elapsed, moving);
}

bool CollisionSystem::StillSupported(uint32_t self, const geometry::CollisionModel& placed, MovingQuery& moving,
                                     RestingQuery& resting, const ColliderReach* near,
                                     std::vector<ContactInfo>* support) {
  // The copy shares the placed volumes: they are let down and put back.
  geometry::CollisionModel lowered = placed;
  Translate(lowered, {0, -kSupportProbe, 0});
  std::vector<ContactInfo> found;
  const bool supported = DetectContacts(self, found, lowered, moving, resting, true, [](ContactInfo&) {}, near);
  Translate(lowered, {0, kSupportProbe, 0});
  if (support != nullptr) *support = std::move(found);
  return supported;
}

void CollisionSystem::Integrate(double elapsed, MovingQuery& moving) {
  using platform::math::LengthSquared;
  uint64_t count = 0;
  for (auto& entity : moving) {
    Collision& collision = entity.Get<Collision>();
    float3& v = entity.Get<Movement>().velocity;
    const float3 impulse = collision.impulse;
    const float3 push = collision.push;
    const float pushShare = collision.pushShare;
    const float k = collision.factor;
    const bool pushed = LengthSquared(impulse) > 0 || LengthSquared(push) > 0;
    if (pushed) collision.rest = false;
    collision.impulse = {0, 0, 0};
    collision.push = {0, 0, 0};
    collision.pushShare = 0;
    ++count;
    if (!collision.enabled) {
      v += (impulse + push * WeightOver(pushShare, elapsed)) * k;
      continue;
    }
    std::vector<ContactInfo>& contacts = collision.Contacts();
    const bool touchedAnew = std::any_of(contacts.begin(), contacts.end(), [](const ContactInfo& c) { return !c.resolved; });
    if (collision.rest && !touchedAnew) {
      v = {0, 0, 0};  // asleep on its ground until something pushes it
      continue;
    }
    const float fall = k * kGravity;
    const float3 pulled{impulse.x, static_cast<float>(static_cast<double>(impulse.y) - fall * elapsed), impulse.z};
    // The push and the contacts' friction each close a share of a gap per
    // nominal update; weighed together over the update's length, they
    // balance at the same velocity, reached alike, whatever the length.
    const float friction = FrictionShare(contacts, k);
    const float weight = WeightOver(pushShare + friction, elapsed);
    const float3 unslowed = AgainstContacts(contacts, v, pulled + push * weight);
    float3 change = unslowed;
    // Friction takes its share of the slide the update leaves without it,
    // gravity's pull along a slope included, so that a body creeps down a
    // slope at the same speed at any update length.
    const float3 slide = v + AgainstContacts(contacts, v, pulled);
    if (LengthSquared(slide) != 0) change = change - FrictionPull(contacts, k, slide) * weight;
    for (ContactInfo& contact : contacts) contact.resolved = true;
    const float3 before = v;
    v += change;
    // Rest by what moves the body before friction slows it, in a nominal
    // update: a body set down on a slope steeper than the ground it can stand
    // on starts to slide at any update length.
    const float perNominal = elapsed > 0 ? static_cast<float>(kNominalUpdate / elapsed) : 1.0f;
    if (LengthSquared(unslowed * perNominal) < kRestThreshold && LengthSquared(v) < kRestThreshold) v = {0, 0, 0};
    float3 glide{0, 0, 0};
    const float kept = 1 - ShareOver(friction, elapsed);
    collision.rest = !pushed && HeldByGround(contacts, before, v, static_cast<float>(fall * kNominalUpdate), kept, glide);
    if (collision.rest) v = glide;
  }
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Awake", std::to_string(count));
}

bool CollisionSystem::TestModel(ContactInfo& contact, const geometry::CollisionModel& model,
                                const RegionSet& regions) {
  if (regionManager == nullptr || model.volumes.empty()) return false;
  const auto& types = regionManager->typeTable;
  MovingQuery moving(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>(), regions);
  RestingQuery resting(types.Bit<Position>() | types.Bit<Collision>(), regions);
  FillQueries(moving, resting);
  std::vector<ContactInfo> contacts;
  WithGroundRead("Collision_TerrainLock", *regionManager, Terrain(), regions,
                 [&] { DetectContacts(0, contacts, model, moving, resting, true, nullptr); });
  if (contacts.empty()) return false;
  contact = contacts.front();
  return true;
}

std::shared_ptr<geometry::CollisionModel> CollisionSystem::BuildTerrainModel(const float3& c, const float3& e) {
  auto model = std::make_shared<geometry::CollisionModel>();
  const std::shared_ptr<TerrainSystem> terrain = Terrain();
  if (!terrain) return model;
  const auto area = terrain->GetBounds();
  const auto h = [&terrain](int x, int z) { return terrain->GetHeight(x, z); };
  for (int x = static_cast<int>(std::trunc(c.x - e.x)); static_cast<float>(x) < c.x + e.x; ++x) {
    for (int z = static_cast<int>(std::trunc(c.z - e.z)); static_cast<float>(z) < c.z + e.z; ++z) {
      const auto [x0, z0, w, d] = area;
      if (x < x0 || x >= x0 + w || z < z0 || z >= z0 + d) continue;
      const float3 corner{float(x), h(x, z), float(z)};
      const float3 farCorner{float(x + 1), h(x + 1, z + 1), float(z + 1)};
      model->volumes.push_back(Triangle(corner, {float(x + 1), h(x + 1, z), float(z)}, farCorner));
      model->volumes.push_back(Triangle(corner, farCorner, {float(x), h(x, z + 1), float(z + 1)}));
    }
  }
  return model;
}

uint32_t CollisionSystem::TerrainEntityId() {
  if (regionManager == nullptr || regionManager->grid.empty() || regionManager->grid[0].empty()) return 0;
  const uint64_t bit = regionManager->typeTable.Bit<world::Terrain>();
  EntityQuery<world::Terrain> query(bit, {regionManager->grid[0][0]});
  regionManager->CollectView(query, 0, false);
  uint32_t id = 0;
  for (auto& entity : query) id = entity.Get<world::Terrain>().id;
  return id;
}

BoundingBox CollisionSystem::CornerBounds(const BoundingBox& local, const float4x4& world) {
  float3 low{0, 0, 0};
  float3 high{0, 0, 0};
  bool first = true;
  for (const float3& corner : local.GetCorners()) {
    const float3 p = platform::math::TransformPoint(corner, world);
    if (first) {
      low = high = p;
      first = false;
      continue;
    }
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  BoundingBox box;
  box.center = (low + high) * 0.5f;
  box.extents = (high - low) * 0.5f;
  return box;
}

bool CollisionSystem::Disjoint(const BoundingBox& a, const BoundingBox& b) {
  const float3 aMin = a.Min(), aMax = a.Max(), bMin = b.Min(), bMax = b.Max();
  return aMin.x > bMax.x || bMin.x > aMax.x || aMin.y > bMax.y || bMin.y > aMax.y || aMin.z > bMax.z ||
         bMin.z > aMax.z;
}

bool CollisionSystem::CollideWith(uint32_t colliderId, const Position& where, const Collision& collision,
                                  std::vector<ContactInfo>& contacts, const geometry::CollisionModel& model,
                                  const BoundingBox& bounds, bool stopAtFirst, const ContactCallback& callback) {
  const auto shape = CollisionModelOf(collision);
  if (!shape) return false;
  const float4x4 world = where.GetWorldMatrix();
  if (Disjoint(CornerBounds(shape->GetBounds(), world), bounds)) return false;
  const size_t before = contacts.size();
  if (!CollideModels(contacts, model, shape->Transformed(world), stopAtFirst, callback)) return false;
  for (size_t i = before; i < contacts.size(); ++i) contacts[i].entity = colliderId;
  return true;
}

bool CollisionSystem::DetectContacts(uint32_t selfId, std::vector<ContactInfo>& contacts,
                                     const geometry::CollisionModel& model, MovingQuery& moving,
                                     RestingQuery& resting, bool stopAtFirst, const ContactCallback& callback,
                                     const ColliderReach* near) {
  // The broad phase keeps the bounds from before any push-out.
  const BoundingBox bounds = model.GetBounds();

  const size_t before = contacts.size();
  const auto ground = BuildTerrainModel(bounds.center, bounds.extents);
  bool touchedGround = CollideWithGround(contacts, model, *ground, stopAtFirst, callback);
  if (!(touchedGround && stopAtFirst)) {
    if (const auto terrain = Terrain(); terrain && LiftOutOfGround(*terrain, contacts, model, bounds, callback)) {
      touchedGround = true;
    }
  }
  if (touchedGround) {
    const uint32_t terrainId = TerrainEntityId();
    for (size_t i = before; i < contacts.size(); ++i) contacts[i].entity = terrainId;
    if (stopAtFirst) return true;
  }

  // Region by region, masks and records in order: the order the query walks.
  for (auto& [region, caches] : resting.regions) {
    if (near != nullptr && !near->MayTouch(region.get(), bounds)) continue;
    const std::vector<float>* reaches = near != nullptr ? near->ReachesOf(region.get()) : nullptr;
    size_t walked = 0;
    for (auto& [mask, tuple] : caches.Entries()) {
      const auto& positions = std::get<0>(tuple);
      const auto& collisions = std::get<1>(tuple);
      if (!positions || !collisions) continue;
      const size_t count = std::min(positions->records.size(), collisions->records.size());
      for (size_t k = 0; k < count; ++k, ++walked) {
        const Collision& collision = collisions->records[k];
        if (!collision.enabled) continue;
        const Position& where = positions->records[k];
        // Out of reach on the ground plane: not worth its model's look-up.
        if (reaches != nullptr && walked < reaches->size()) {
          const float reach = (*reaches)[walked];
          if (std::fabs(where.position.x - bounds.center.x) > reach + bounds.extents.x ||
              std::fabs(where.position.z - bounds.center.z) > reach + bounds.extents.z) {
            continue;
          }
        }
        if (CollideWith(where.id, where, collision, contacts, model, bounds, stopAtFirst, callback) && stopAtFirst) {
          return true;
        }
      }
    }
  }
  for (auto& entity : moving) {
    const Position& where = entity.Get<Position>();
    const Collision& collision = entity.Get<Collision>();
    if (where.id == selfId || !collision.enabled) continue;
    if (CollideWith(where.id, where, collision, contacts, model, bounds, stopAtFirst, callback) && stopAtFirst) {
      return true;
    }
  }
  return !contacts.empty();
}

}  // namespace world
