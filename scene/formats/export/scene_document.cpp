/*
 * Checks a document before casting it to a scene; a failed check sets the status and returns null,
 * while success leaves the status as it was.
 */
#include "scene/formats/export/scene_document.h"

#include "scene/core/zev_status.h"
#include "scene/model/zev_scene.h"

ZevScene* ZevSceneOfDocument(ZevDocument* document, ZevStatus& status)
{
    if (!document) {
        status.SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return nullptr;
    }
    if (!document->GetClassId().Is(ZevScene::ClassId)) {
        status.SetCode(ZevStatus::kUnknownError, "Document not supported");
        return nullptr;
    }
    return static_cast<ZevScene*>(document);
}
