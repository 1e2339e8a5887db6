#pragma once

// The document check every plug-in of these formats starts with.

class ZevDocument;
class ZevScene;
class ZevStatus;

// The document as a scene; null with status code 1 "Invalid document
// handle" (none given) or "Document not supported" (not a scene).
ZevScene* ZevSceneOfDocument(ZevDocument* document, ZevStatus& status);
