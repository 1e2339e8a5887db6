#pragma once

// After a ZEV read's connections: each object of the scene's content that
// no link left where the scene reaches it is said, so a damaged connection
// never loses a geometry, a material or a joint unsaid.

#include <cstddef>

class ZevManager;
class ZevObject;

// Says each of the count objects (a read's own, null entries passed over)
// that stands nowhere: a node attribute or geometry (shapes aside) on no
// node or attribute, a deformer on no geometry, a cluster or channel in no
// deformer, a cluster linking no node ("\"SubDeformer::c\" of
// \"Deformer::skin\" links no node the connections name: the skin loses
// that joint"); and a node whose mesh names more materials than the
// connections gave it. The number said.
int ZevSayUnplacedContent(ZevObject* const* objects, size_t count, ZevManager& manager);
