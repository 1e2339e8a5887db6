#pragma once

// The parts of a geometry's layer block the ZEV 7 and ZEV 6 writers share:
// the opening of an element record, the typed-index map and the "Layer"
// records that name the elements by it.

class ZevFieldFile;
class ZevLayerContainer;
class ZevLayerElement;
class ZevSortedPointerMap;

void Zev7EnterTypedIndex(ZevSortedPointerMap& typedIndices, const ZevLayerElement* element, int number);
// The record's opening: its number, block, and the four common fields.
void Zev7BeginElementRecord(ZevFieldFile& file, const char* recordName, int number, int version,
                            const ZevLayerElement& element);
void Zev7EndElementRecord(ZevFieldFile& file);
// One "Layer" record per layer holding any element; each entry carries the
// typed index the map has for its element. A fixed element that got no
// record is left out, or the reader would place another layer's record
// there; materials (when no material got a record) and textures still
// stand, with typed index 0 when they got none.
void Zev7WriteLayerRecords(ZevFieldFile& file, ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
