#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "world/component_types.h"

// What a record read from a region's stores must hold before the world
// takes it: values the world itself could have made (finite, within their
// ranges), the entity's own id, and only references to things that exist.
// A record that fails is left out with its whole entity, and the opening
// says why (world/entity_table_agreement.h).
namespace world {

// Why a stored entity is left out, the worst first.
enum class RecordFault : uint8_t {
  kNone,
  // The mask's stores hold different numbers of records, or a serialised
  // record that cannot be read: none of the mask's records can be matched.
  kDamaged,
  // Id 0, or not the id its sibling records in the other stores give.
  kOtherThing,
  // An id held twice in the region's stores of one mask.
  kHeldTwice,
  kNotANumber,
  kOutOfRange,
  // A position far outside the world.
  kOutsideWorld,
  // A model asset (or item kind) that the world's asset sets do not hold.
  kUnknownModel,
  // An entity id beyond those the entity table ever handed out.
  kUnknownEntity,
};

// The words for the menu: "<file> holds values that are not numbers".
std::string DescribeRecordFault(RecordFault fault, const std::string& file);

// What the checks compare records with.
struct RecordCheck {
  // Where entities may stand in x and z: the world's square grown by its
  // width on every side. A thing stands in its region's square only as
  // far as the moves between regions keep up with it, and worlds saved by
  // earlier builds hold things far from their region.
  float minX = 0;
  float maxX = 0;
  float minZ = 0;
  float maxZ = 0;
  // The ids handed out: a reference above it names no entity that ever was.
  uint32_t idsHandedOut = 0;
  // Whether the asset set of the source (0 the game's, 1 the world's) holds
  // a model of that id; none accepts every model.
  std::function<bool(int32_t id, int32_t source)> holdsModel;
};

// The first fault of the record, kNone when it is sound. Ids are checked
// by the caller, which knows the entity's.
RecordFault CheckRecord(const Position& record, const RecordCheck& check);
RecordFault CheckRecord(const Movement& record, const RecordCheck& check);
RecordFault CheckRecord(const Player& record, const RecordCheck& check);
RecordFault CheckRecord(const Interaction& record, const RecordCheck& check);
RecordFault CheckRecord(const VoxelGridModel& record, const RecordCheck& check);
RecordFault CheckRecord(const Collision& record, const RecordCheck& check);
RecordFault CheckRecord(const Model& record, const RecordCheck& check);
RecordFault CheckRecord(const Plant& record, const RecordCheck& check);
RecordFault CheckRecord(const Inventory& record, const RecordCheck& check);
RecordFault CheckRecord(const Agent& record, const RecordCheck& check);
RecordFault CheckRecord(const Terrain& record, const RecordCheck& check);
RecordFault CheckRecord(const AI& record, const RecordCheck& check);

}  // namespace world
