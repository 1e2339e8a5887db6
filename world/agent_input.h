#pragma once

#include <cstdint>

namespace world {

// The bits a controller sets in world::Agent::inputs, acted on in ascending
// order. Held bits act in every update they are set; edge bits
// (kEdgeInputs) once per press; capabilities are read from allowedInputs.
enum AgentInput : uint32_t {
  MoveForward = 0x1,
  MoveBackward = 0x2,
  MoveRight = 0x4,
  MoveLeft = 0x8,
  Sprint = 0x10,
  Crouch = 0x20,
  Jump = 0x40,  // edge
  PickUp = 0x80,
  Drop = 0x100,                 // edge
  ToggleCamera = 0x200,         // edge
  ToggleCameraAlt = 0x400,      // edge
  ToggleMovementState = 0x800,  // edge
  Ascend = 0x4000,
  Interact = 0x8000,
  RotateHeldItem = 0x10000,  // read from inputs whether allowed or not
  TurnAllowed = 0x20000,     // capability
  PitchAllowed = 0x40000,    // capability
  Eat = 0x80000,
};

// Jump, Drop, both camera toggles, the movement-state toggle and the two
// unnamed bits 0x1000 and 0x2000.
inline constexpr uint32_t kEdgeInputs = 0x3F40;

}  // namespace world
