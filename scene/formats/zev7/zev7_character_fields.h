#pragma once

// The content of a character record, shared by the ZEV 7 and ZEV 6
// writers: single-node and group blocks of links with their offsets and
// rotation spaces. ZEV 6 files leave out the leaf roll elements.

class ZevCharacter;
class ZevFieldFile;
class ZevScene;
struct ZevCharacterLink;

// Group elements of this version or later (the leaf rolls) are not part
// of ZEV 6 files.
inline constexpr int kZev7LeafRollElementVersion = 2016500;

// The named bool property of the character; false when it has none.
bool Zev7CharacterBoolProperty(const ZevCharacter& character, const char* propertyName);
// A link is written when its node is in the scene being written or it
// names a template.
bool Zev7CharacterLinkIsWritten(const ZevCharacter& character, int nodeId, const ZevScene* scene);
// The offsets (refreshed from their properties) and the rotation space.
void Zev7WriteCharacterLinkFields(ZevFieldFile& file, ZevCharacter& character, int nodeId);
void Zev7WriteCharacterRotationSpaceFields(ZevFieldFile& file, const ZevCharacterLink& link);
// One "LINK" block per written element of the group.
void Zev7WriteCharacterGroupLinks(ZevFieldFile& file, ZevCharacter& character, int group, const ZevScene* scene,
                                  bool skipLeafRolls);
// Every single-node block, then every group block, in file order.
void Zev7WriteCharacterBlocks(ZevFieldFile& file, ZevCharacter& character, const ZevScene* scene,
                              bool skipLeafRolls);
