#pragma once

// An import that answers whether the reader kept the whole file. A reader
// says what it had to leave out either in its status or, going on past it,
// in a file notification whose detail starts with the error mark (the
// status left at success). Both cost the scene alike, so both fail here:
// the second puts the reader's words in the status, so every caller
// refuses it, and says why, as it does a status error.

class ZevDocument;
class ZevImporter;

// What starts a file notification's detail that names an error.
inline constexpr char kZevErrorDetailMark[] = "ERROR: ";

// Imports the importer's initialised file into the document, blocking,
// with the manager's user notification open (readers keep their details
// only then). False when the import fails, its status names an error, or
// a detail the read added names one: the status then holds that detail's
// first line without the mark, as code ZevStatus::kInvalidFile.
bool ZevImportWhole(ZevImporter& importer, ZevDocument* document);
