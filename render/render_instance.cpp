/*
 * Appends or empties both lists together, so that they keep describing the same instances.
 */
#include "render/render_instance.h"

void RenderInstanceLists::Append(const RenderInstanceLists& other) {
  all.insert(all.end(), other.all.begin(), other.all.end());
  transparent.insert(transparent.end(), other.transparent.begin(), other.transparent.end());
}

void RenderInstanceLists::Clear() {
  all.clear();
  transparent.clear();
}
