/*
 * Points the shared AssetManager at a world's device and its asset factory until detaching sets it
 * back to null, and separately turns a recorded draw's bytes back into world matrices.
 */
#include "tests/world/shipped/drawn_on_device.h"

#include <cstring>
#include <memory>

#include "assets/manager/asset_manager.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/gfxkit/effects.h"

namespace shipped_world {

namespace gfx = platform::gfx;
namespace math = platform::math;

void AttachDrawing(ShippedWorld& world) {
  const auto& device = world.Device();
  AssetManager::Instance()->SetDevice(
      device, std::make_shared<gfx::DeviceAssetFactory>(device, ShippedGame::Instance().Folder() / "Assets"));
  AssetManager::Instance()->LoadEffects(device->GetImmediateContext());
}

void DetachDrawing() { AssetManager::Instance()->SetDevice(nullptr); }

std::vector<math::float4x4> DrawnWorlds(const gfx::NullDraw& draw) {
  std::vector<math::float4x4> worlds;
  // With position 0, rfind tests only the start of the call's text, so whatever follows the name
  // does not matter.
  if (draw.call.rfind("DrawIndexedInstanced", 0) == 0) {
    const std::size_t stride = draw.instanceStride;
    // This also stops a stride of zero, with which the loop below would never advance.
    if (stride < sizeof(gfx::InstanceRecord)) return worlds;
    // Two and a half records at a stride of one record give two matrices; the cut tail is skipped.
    for (std::size_t at = 0; at + sizeof(gfx::InstanceRecord) <= draw.instanceData.size(); at += stride) {
      gfx::InstanceRecord record;
      std::memcpy(&record, draw.instanceData.data() + at, sizeof record);
      worlds.push_back(record.world);
    }
    return worlds;
  }
  math::float4x4 world;
  // Other draws yield one matrix, from the first bytes of their constants, or none if those are
  // too short.
  if (draw.constants.size() >= sizeof world) {
    std::memcpy(&world, draw.constants.data(), sizeof world);
    worlds.push_back(world);
  }
  return worlds;
}

}  // namespace shipped_world
