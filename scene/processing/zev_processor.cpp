/*
 * Runs a processor over a collection, between a begin and an end step; the results of HandleObject
 * and EndCollection are ignored, so a refused object does not stop the walk.
 */
#include "scene/processing/zev_processor.h"

bool ZevProcessor::WalkCollection(ZevObject* collection)
{
    if (!collection)
        return true;
    const ZevCriteria objects = ZevCriteria::ObjectType(ZevObject::ClassId);
    // Counted once, so objects a handler connects at the end are not visited.
    const int count = collection->GetRootProperty().GetSrcObjectCount(objects);
    for (int i = 0; i < count; ++i) {
        ZevObject* object = collection->GetRootProperty().GetSrcObject(objects, i);
        if (!object)
            break;
        HandleObject(object);
    }
    return true;
}

bool ZevProcessor::ApplyToCollection(ZevObject* collection)
{
    if (!BeginCollection(collection))
        return false;
    const bool walked = WalkCollection(collection);
    EndCollection(collection);
    return walked;
}
