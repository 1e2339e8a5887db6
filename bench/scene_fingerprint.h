/*
 * Writes a scene to a text file that can be compared with another run's. Write opens the file and
 * hands the root to WriteNode, which prints one line and then recurses into the children, so
 * parents come before their children in child order. Mesh data goes through Hash as raw bytes, and
 * layer elements pass through WriteElement to WriteArray. The comparison is exact: a change in the
 * last bit of one coordinate changes the digest.
 */
#pragma once

// A text digest of an imported scene, one line per node: its name, then
// for a mesh the hashes of its control points, polygons and every layer
// element's modes and arrays (references by count only). Two reads of one
// file that build the same scene give the same digest, so a reader can be
// compared before and after a change.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_array.h"
#include "scene/geometry/zev_layer_element_array_storage.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/geometry/zev_surface_material.h"

#include <cstdint>
#include <cstdio>

namespace scene_fingerprint {

// Each byte is xored in before the multiplication, so the order of bytes matters. Passing an
// earlier result as hash continues it, as if both ranges were one. With size 0 the pointer is not
// read and the start value comes back.
inline uint64_t Hash(const void* bytes, size_t size, uint64_t hash = 1469598103934665603ull)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// A missing array and one without a block both print nothing. For references the hash is printed
// as 0, because pointer values differ from run to run and would spoil the comparison.
inline void WriteArray(std::FILE* out, const char* what, const ZevLayerElementArray* array, bool references)
{
    const ZevLayerElementArrayStorage* storage = array ? array->GetStorage() : nullptr;
    if (!storage || !storage->HasBlock())
        return;
    const size_t bytes = static_cast<size_t>(storage->GetCount()) * storage->GetElementSize();
    std::fprintf(out, " %s%d:%016llx", what, storage->GetCount(),
                 references ? 0ull : static_cast<unsigned long long>(Hash(storage->GetData(), bytes)));
}

inline void WriteElement(std::FILE* out, int type, ZevLayerElement* element)
{
    if (!element)
        return;
    // Only the direct array can hold references; the index array is plain numbers and is hashed
    // for every type.
    const bool references = type == ZevLayerElement::Material || ZevLayerElement::IsChannel(type);
    std::fprintf(out, " [%d m%d r%d %s", type, element->GetMappingMode(), element->GetReferenceMode(),
                 element->GetName().Buffer());
    WriteArray(out, "d", element->DirectArrayOrNull(), references);
    WriteArray(out, "i", element->IndexArrayOrNull(), false);
    std::fputc(']', out);
}

inline void WriteNode(std::FILE* out, ZevNode* node)
{
    std::fprintf(out, "%s", node->GetName());
    // An empty material slot prints a dash, so the later materials keep their places.
    for (int m = 0; m < node->GetMaterialCount(); ++m)
        std::fprintf(out, " mat:%s", node->GetMaterial(m) ? node->GetMaterial(m)->GetName() : "-");
    if (ZevMesh* mesh = node->GetMesh()) {
        uint64_t polygons = Hash(nullptr, 0);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            // Sizes are hashed because the vertex list does not show where polygons end: seven
            // vertices split 3 + 4 or 4 + 3 give the same pv hash but different p hashes.
            const int record[2] = {mesh->GetPolygonSize(p), mesh->GetPolygonGroup(p)};
            polygons = Hash(record, sizeof(record), polygons);
        }
        std::fprintf(out, " cp%d:%016llx pv%d:%016llx p%d:%016llx", mesh->GetControlPointsCount(),
                     static_cast<unsigned long long>(
                         Hash(mesh->GetControlPoints(), sizeof(ZevVector4) * mesh->GetControlPointsCount())),
                     mesh->GetPolygonVertexCount(),
                     static_cast<unsigned long long>(
                         Hash(mesh->GetPolygonVertices(), sizeof(int) * mesh->GetPolygonVertexCount())),
                     mesh->GetPolygonCount(), static_cast<unsigned long long>(polygons));
        for (int l = 0; l < mesh->GetLayerCount(); ++l) {
            ZevLayer* layer = mesh->GetLayer(l);
            std::fprintf(out, " L%d", l);
            for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel; ++type) {
                WriteElement(out, type, layer->GetLayerElementOfType(type));
                // A channel type is looked up a second time with the flag set, and the negated
                // type number tells that element apart from the first.
                if (ZevLayerElement::IsChannel(type))
                    WriteElement(out, -type, layer->GetLayerElementOfType(type, true));
            }
        }
    }
    std::fputc('\n', out);
    for (int c = 0; c < node->GetChildCount(); ++c)
        WriteNode(out, node->GetChild(c));
}

inline void Write(ZevScene* scene, const char* path)
{
    std::FILE* out = std::fopen(path, "w");
    // If the file cannot be opened, nothing is written and the caller gets no result to check.
    if (!out)
        return;
    WriteNode(out, scene->GetRootNode());
    std::fclose(out);
}

} // namespace scene_fingerprint
