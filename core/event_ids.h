#pragma once

#include <cstdint>

// Every event id the game raises or hears, with the parameter lists it is used
// with (a raise reaches only listeners of the same list: see core/event_bus.h).
// "region" is std::shared_ptr<world::Region>, "string" std::string, i32/u32/u64
// std::int32_t/std::uint32_t/std::uint64_t; "&" marks by-reference parameters.
// Scripts reach these ids through Global.Invoke with bool, double, string and
// JsonParser arguments only. Ids 12, 17, 19, 22, 25, 26, 29-32 and 35 are unused.
namespace event_id {

// () - the loaded set of regions is up to date. No listener.
inline constexpr std::int32_t LoadedSetUpdated = 0;
// (region) - a region entered the loaded set.
inline constexpr std::int32_t RegionLoaded = 1;
// (region) - a region left the loaded set.
inline constexpr std::int32_t RegionUnloaded = 2;
// (region, u32 entity id, u64 component mask) - mask 0: the entity left that region.
inline constexpr std::int32_t EntityMaskChanged = 3;
// () - pause the running world.
inline constexpr std::int32_t Pause = 4;
// () - resume the world.
inline constexpr std::int32_t Resume = 5;
// () loads the world named by "CurrentWorld"; (string) loads the named world. Scripts only.
inline constexpr std::int32_t LoadWorld = 6;
// () - close the current world. Scripts only.
inline constexpr std::int32_t CloseWorld = 7;
// (string name, string seed, JsonParser settings) - create a new world. Scripts only.
inline constexpr std::int32_t NewWorld = 8;
// (i32 width, i32 height) - the output size.
inline constexpr std::int32_t OutputSize = 9;
// () - a world finished loading. No listener.
inline constexpr std::int32_t WorldLoaded = 10;
// () - a world is being torn down; raised under that world's own generation.
inline constexpr std::int32_t WorldTeardown = 11;
// (float) - progress shown with the hint; script global "GUI_HintProgress".
inline constexpr std::int32_t HintProgress = 13;
// (string) - show a hint; script global "GUI_ShowHint".
inline constexpr std::int32_t ShowHint = 14;
// () - hide the hint; script global "GUI_HideHint".
inline constexpr std::int32_t HideHint = 15;
// (string menu) - open a menu; script global "GUI_OpenMenu".
inline constexpr std::int32_t OpenMenu = 16;
// (string name, string value) - a named diagnostic value. No listener.
inline constexpr std::int32_t DiagnosticValue = 18;
// (world::Inventory) - an inventory changed.
inline constexpr std::int32_t InventoryChanged = 20;
// (const char* name, std::vector<std::string>), (const char* name, JsonParser),
// (const char* name, std::vector<JsonParser>) - call the script global `name`.
inline constexpr std::int32_t CallScript = 21;
// () - raised after the main menu opens and on resume. No listener.
inline constexpr std::int32_t AfterResume = 23;
// () - raised on pause and at the end of world teardown. No listener.
inline constexpr std::int32_t AfterPause = 24;
// (world::Inventory&, Vector3 position, Quaternion rotation, bool) creates an item
// entity; (world::InventoryItem&, world::Inventory&) updates an inventory. Never raised.
inline constexpr std::int32_t ItemEntity = 27;
// (world::Inventory&, i32 slot) - select an inventory slot.
inline constexpr std::int32_t SelectInventorySlot = 28;
// (float x, float z) - the player's position, for region loading.
inline constexpr std::int32_t PlayerPosition = 33;
// () - the render system was constructed. No listener.
inline constexpr std::int32_t RenderSystemCreated = 34;
// (i32 x, i32 z, float) - edit the terrain around a column. Never raised.
inline constexpr std::int32_t TerrainEdit = 36;
// (world::Position, world::Collision) - remove dirt at a position. Never raised.
inline constexpr std::int32_t RemoveDirt = 37;
// (bool& hit, world::ContactInfo&, geometry::CollisionModel&,
//  std::unordered_set<region>&) - collision query answered through the references.
inline constexpr std::int32_t CollisionQuery = 38;
// (i32 entity id) - an agent dies. No listener.
inline constexpr std::int32_t AgentDied = 39;

}  // namespace event_id
