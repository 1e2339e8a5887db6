/*
 * Turns each agent's input bits into movement, interaction, energy use and death. UpdateRegions
 * runs UpdateAgents as a locked task, which calls UpdateAgent on every matching entity.
 * UpdateAgent walks the input bits first, then applies look, locomotion and carrying, and tests
 * energy last. Camera, collision and death changes go through QueueTask with values captured by
 * copy, and their bodies look the entity up again before touching it.
 */
#include "world/agents/agent_system.h"

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/agent_input.h"
#include "world/agents/agent_locomotion.h"
#include "world/model_component.h"
#include "world/player_component.h"
#include "world/region_manager.h"

namespace world {

namespace {

constexpr float kEyeHeight = 1.7f;
constexpr float kCrouchingEyeHeight = 1.0f;
constexpr float kSprintFactor = 1.375f;
constexpr float kCrouchFactor = 0.1f;
constexpr double kWalkingEnergyPerSecond = 0.1;
constexpr double kActionEnergyPerSecond = 0.001;
constexpr double kDropEnergy = 0.001;
// Upper bound of the input scan: a bit above this one is never handled, so a new highest input
// must replace it.
constexpr uint32_t kLastInput = Eat;

}  // namespace

AgentSystem::AgentSystem(std::string name, World* world) : WorldSystem(std::move(name), world) {
  carryCapacity = config.Get<float>("carryCapacity");
}

void AgentSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto written = static_cast<uint32_t>(types.Bit<Interaction>() | types.Bit<Agent>() | types.Bit<Collision>() |
                                             types.Bit<Position>());
  const auto read = written | static_cast<uint32_t>(types.Bit<Movement>());
  // Position is written too: the look step turns the agents' bodies.
  const LockSet locks(read, written, RegionManager::GetRegionIds(regions));
  const double t = elapsed;
  // The body holds `regions` by reference, which relies on RunTask finishing it before returning.
  TaskManager::Instance().RunTask(Task("Agent", locks, [this, t, &regions] { UpdateAgents(t, regions); }));
}

void AgentSystem::UpdateAgents(double elapsed, const RegionSet& regions) {
  const auto& types = regionManager->typeTable;
  EntityQuery<Position, Movement, Collision, Interaction, Agent> query(
      types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>() | types.Bit<Interaction>() |
          types.Bit<Agent>(),
      regions);
  regionManager->CollectView(query, 0, false);
  for (auto& entity : query) {
    UpdateAgent(entity.Get<Agent>(), entity.Get<Position>(), entity.Get<Movement>(), entity.Get<Collision>(),
                entity.Get<Interaction>(), elapsed);
  }
}

void AgentSystem::UpdateAgent(Agent& agent, Position& body, Movement& movement, Collision& collision,
                              Interaction& interaction, double elapsed) {
  // A zero mask means the held entity no longer exists; clearing the id frees the agent to lift
  // something else.
  if (agent.heldItem != 0 && MaskOf(agent.heldItem) == 0) agent.heldItem = 0;
  platform::math::float3 move{0, 0, 0};
  bool jump = false;
  agent.eyeOffset.y = kEyeHeight;
  if (agent.movementState == 0) {
    // Charged for being in state 0, even with no move input set: 10 seconds cost 0.1 * 10 = 1.
    SpendEnergy(agent, kWalkingEnergyPerSecond * elapsed);
    agent.speed = kWalkingSpeed;
  } else if (agent.movementState == 1) {
    agent.speed = kFlyingSpeed;
  }
  interaction.mode = 0;

  // Bits are handled in ascending order, so when PickUp and Interact are both set, the higher bit
  // decides interaction.mode.
  for (uint32_t bit = 1; bit <= kLastInput; bit <<= 1) {
    if ((agent.allowedInputs & bit) == 0) continue;
    const bool edge = (bit & kEdgeInputs) != 0;
    if ((agent.inputs & bit) == 0) {
      if (edge) agent.latchedInputs &= ~bit;
      continue;
    }
    // Edge inputs act once per press. Held for three updates, the bit acts in the first and is
    // latched; the next two skip it. The first update without it clears the latch above, so a new
    // press acts again.
    if (edge) {
      if ((agent.latchedInputs & bit) != 0) continue;
      agent.latchedInputs |= bit;
    }
    switch (bit) {
      case MoveForward: move.z += 1; break;
      case MoveBackward: move.z -= 1; break;
      case MoveRight: move.x += 1; break;
      case MoveLeft: move.x -= 1; break;
      // Factors multiply the speed set above: Sprint with Crouch gives 1.375 * 0.1 = 0.1375 of it.
      case Sprint: agent.speed *= kSprintFactor; break;
      case Crouch:
        SpendEnergy(agent, kActionEnergyPerSecond * elapsed);
        agent.eyeOffset.y = kCrouchingEyeHeight;
        agent.speed *= kCrouchFactor;
        break;
      case Jump: jump = jump || agent.movementState == 0; break;
      case PickUp:
        interaction.mode = 2;
        SpendEnergy(agent, kActionEnergyPerSecond * elapsed);
        break;
      case Drop:
        // A flat cost per handled drop, not scaled by elapsed like the others.
        SpendEnergy(agent, kDropEnergy);
        DropItem(agent);
        break;
      case ToggleCamera:
      case ToggleCameraAlt: {
        // Copied because the task runs after this update, when the reference may no longer hold.
        const Position kept = body;
        QueueTask("Agent ToggleCamera", static_cast<uint32_t>(regionManager->typeTable.Bit<Player>()),
                  static_cast<uint32_t>(regionManager->typeTable.Bit<Player>()),
                  regionManager->GetEntityRegionIds(body.id), [this, kept] { FlipCamera(kept); });
        break;
      }
      case ToggleMovementState: {
        const bool collides = SwitchMovementState(agent);
        const uint32_t id = body.id;
        const auto bit32 = static_cast<uint32_t>(regionManager->typeTable.Bit<Collision>());
        QueueTask("Agent ToggleMovementState", bit32, bit32, regionManager->GetEntityRegionIds(id),
                  [this, id, collides] { SetCollisionEnabled(id, collides); });
        break;
      }
      case Ascend:
        if (agent.movementState == 1) move.y += 1;
        break;
      case Interact:
        interaction.mode = 1;
        SpendEnergy(agent, kActionEnergyPerSecond * elapsed);
        break;
      case Eat: SpendEnergy(agent, kActionEnergyPerSecond * elapsed); break;
      default: break;
    }
  }

  ApplyLook(agent, body);
  ApplyLocomotion(agent, collision, movement, move, jump, elapsed);
  // Must follow the input loop, which sets interaction.mode.
  PickUpTarget(agent, interaction);
  if (agent.heldItem != 0) QueueHeldItemPlacement(agent, body);
  // Tested after all of this update's spending; exactly 0 is already death, and a dying agent does
  // not age. The write mask covers every component the agent has, since Die clears them all.
  if (agent.energy <= 0) {
    const Agent kept = agent;
    QueueTask("Agent death", 0, static_cast<uint32_t>(MaskOf(agent.id)), regionManager->GetEntityRegionIds(agent.id),
              [this, kept] { Die(kept); });
  } else {
    agent.age += elapsed;
  }
}

uint64_t AgentSystem::MaskOf(uint32_t entityId) {
  EntityIdTableEntry entry;
  return regionManager->entityIds.Lookup(entityId, entry) ? entry.mask : 0;
}

template <typename... Ts>
bool AgentSystem::Holds(uint32_t entityId) {
  // Every requested bit must be present: bits 0b101 against mask 0b100 give false. Without the
  // zero test, empty bits would match any entity.
  const uint64_t bits = (regionManager->typeTable.Bit<Ts>() | ...);
  return (MaskOf(entityId) & bits) == bits && bits != 0;
}

// The template body lives in this source file, so a type combination used from another one needs
// its own line here.
template bool AgentSystem::Holds<Player>(uint32_t);
template bool AgentSystem::Holds<Position>(uint32_t);
template bool AgentSystem::Holds<Collision>(uint32_t);
template bool AgentSystem::Holds<Model>(uint32_t);
template bool AgentSystem::Holds<Position, Model>(uint32_t);
template bool AgentSystem::Holds<Position, Model, Collision>(uint32_t);

void AgentSystem::QueueTask(const std::string& taskName, uint32_t readMask, uint32_t writeMask,
                            std::unordered_set<uint32_t> regionIds, std::function<void()> body) {
  regionManager->deferredTasks.Add(Task(taskName, LockSet(readMask, writeMask, std::move(regionIds)), std::move(body)));
}

void AgentSystem::FlipCamera(const Position& kept) {
  if (!Holds<Player>(kept.id)) return;
  const auto proxy = regionManager->GetProxy<Player>(kept.id);
  if (!proxy) return;
  int32_t& mode = proxy->Get<Player>().cameraMode;
  // Any nonzero mode returns to 0, so repeated toggles alternate between 0 and 1.
  mode = mode == 0 ? 1 : 0;
}

void AgentSystem::SetCollisionEnabled(uint32_t entityId, bool enabled) {
  if (!Holds<Collision>(entityId)) return;
  const auto proxy = regionManager->GetProxy<Collision>(entityId);
  if (proxy) proxy->Get<Collision>().enabled = enabled ? 1 : 0;
}

void AgentSystem::Die(const Agent& kept) {
  // A second death queued for the same agent stops here once the mask is 0, so AgentDied is not
  // raised twice.
  if (MaskOf(kept.id) == 0) return;
  // Raised before the mask is cleared, while the entity still has its components.
  EventBus::Raise<int32_t>(event_id::AgentDied, static_cast<int32_t>(kept.id));
  regionManager->SetComponentMask(kept.id, 0);
}

}  // namespace world
