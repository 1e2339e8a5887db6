#pragma once

// The content of selection-node and selection-set records, shared by the
// ZEV 7 and ZEV 6 writers and readers.

class ZevFieldFile;
class ZevSelectionNode;
class ZevSelectionSet;

// "Node", "IsTheNodeInSet" and the three index lists (only when not empty).
void Zev7WriteSelectionNodeFields(ZevFieldFile& file, ZevSelectionNode& selectionNode);
// "NbMembers", then a "Member" per selection node and per other member.
void Zev7WriteSelectionSetMemberFields(ZevFieldFile& file, ZevSelectionSet& selectionSet);

// "Node" (read, not kept), "IsTheNodeInSet" and the three index lists
// appended to the node's, after the record's property block.
void Zev7ReadSelectionNodeFields(ZevFieldFile& file, ZevSelectionNode& selectionNode);
