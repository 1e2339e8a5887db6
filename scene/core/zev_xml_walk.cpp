/*
 * Steps through a tree by its own child, next and parent links, keeping only the current node.
 */
#include "scene/core/zev_xml_walk.h"

// Iterative, so a deep document cannot exhaust the stack.
void ZevXmlWalk(xmlNode* node, ZevXmlVisitor visit, void* userData)
{
    if (!node || !visit)
        return;
    xmlNode* current = node;
    for (;;) {
        // The node's links are read after the visit, so the visitor must not free it.
        const bool descend = visit(current, userData) && current->type != XML_ENTITY_REF_NODE;
        if (descend && current->children) {
            current = current->children;
            continue;
        }
        // Stops at the start node, whose own siblings are outside the walk.
        while (current != node && !current->next)
            current = current->parent;
        if (current == node)
            return;
        current = current->next;
    }
}
