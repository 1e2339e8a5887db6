#pragma once

// An export that answers whether the writer wrote the whole scene. A writer
// that cannot write part of the scene (a mesh whose indices run outside its
// arrays ...) may go on past it and write the rest, saying so only in a file
// notification whose detail starts with the error mark: its output lacks
// that part, so the export fails here as a failed write does, with the
// writer's words in the status. What the output format cannot hold by
// design is a warning or a note, and leaves the export whole.

class ZevDocument;
class ZevExporter;

// Exports the document to the exporter's initialised file, blocking, with
// the manager's user notification open. False when the export fails or a
// detail the write added names an error: the status then holds that
// detail's words (code ZevStatus::kUnknownError), and the output is as it
// was before: a file the write replaced is put back, a new one removed.
bool ZevExportWhole(ZevExporter& exporter, ZevDocument* document);
