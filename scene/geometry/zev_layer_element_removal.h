#pragma once

// Ending one layer element of a container. A file may place one element in
// several layers (or several slots of one), so every slot that holds it is
// emptied first: a slot left holding an ended element is read later.

class ZevLayerContainer;
class ZevLayerElement;

// Empties every slot of the container's layers holding the element, then
// releases it. A null element does nothing.
void ZevRemoveLayerElement(ZevLayerContainer& container, ZevLayerElement* element);
