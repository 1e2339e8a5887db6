#pragma once

// The material a mesh takes on every polygon when its material mapping
// gives all of them one (AllSame).

class ZevLayerElementMaterial;

// The index its index array names when that is one of the count, else the
// last of the count (a Direct element, or an index naming none).
int ZevAllSameMaterialIndex(ZevLayerElementMaterial& element, int materialCount);
