#pragma once

// The content of a character record, shared by the ZEV 7 and ZEV 6
// writers and readers: single-node and group blocks of links with their
// offsets and rotation spaces. ZEV 6 files leave out the leaf roll
// elements.

class ZevCharacter;
class ZevFieldFile;
class ZevStreamFieldFile;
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

// How the readers differ: ZEV 6 link names may carry a class prefix, and
// absent rotation-space vectors are zero there (ZEV 7 keeps the link's own,
// and an absent maximum repeats the minimum).
struct Zev7CharacterReadForm {
    bool stripNamePrefix = false;
    bool absentVectorsAreZero = false;
};

// Reading, with the block current: the link of the node id (nothing when
// the character has no such link), its rotation space, a group's "LINK"
// fields by element name or by position (links past the group's elements
// skipped), and every single-node and group block.
void Zev7ReadCharacterLinkFields(ZevStreamFieldFile& file, ZevCharacter& character, int nodeId,
                                 const Zev7CharacterReadForm& form);
// The "ROTATIONSPACE" field of the current block: the flag, and the fields
// of its block.
void Zev7ReadCharacterRotationSpace(ZevStreamFieldFile& file, ZevCharacterLink& link,
                                    const Zev7CharacterReadForm& form);
void Zev7ReadCharacterRotationSpaceFields(ZevStreamFieldFile& file, ZevCharacterLink& link,
                                          const Zev7CharacterReadForm& form);
void Zev7ReadCharacterGroupLinks(ZevStreamFieldFile& file, ZevCharacter& character, int group,
                                 const Zev7CharacterReadForm& form);
void Zev7ReadCharacterBlocks(ZevStreamFieldFile& file, ZevCharacter& character, const Zev7CharacterReadForm& form);
