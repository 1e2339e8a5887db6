#pragma once

// An import that answers whether the reader kept the whole file. A reader
// says what it had to leave out either in its status or, going on past it,
// in a file notification whose detail starts with the error mark (the
// status left at success). Both cost the scene alike, so both fail here:
// the second puts the reader's words in the status, so every caller
// refuses it, and says why, as it does a status error. Warnings (what a
// sound file holds that the reader does not read) leave the import whole
// and join the status text: some readers report in their status, others
// only in file notifications, and every caller shows what either said.

class ZevDocument;
class ZevImporter;
class ZevManager;
class ZevStatus;
class ZevString;
class ZevUserNotification;

// What starts a file notification's detail that names an error.
inline constexpr char kZevErrorDetailMark[] = "ERROR: ";

// The file notification details a read or a write adds from when this is
// made: the manager's user notification is opened (readers and writers keep
// their details only then) and the details already there are passed over.
class ZevErrorDetails {
public:
    explicit ZevErrorDetails(ZevManager* manager);
    // True when a detail added since names an error: the status then holds
    // the first such detail's first line without the mark, blanks trimmed
    // (the wordless text when nothing is left), with the code.
    bool TakeError(ZevStatus& status, int code, const char* wordless) const;
    // Each detail added since, its line ends made blanks, after the status
    // text (but one equal to that text), "; " between them; the code is
    // kept. A text grown near the status's length says how many more.
    void AddNotes(ZevStatus& status) const;

private:
    ZevUserNotification* mNotification = nullptr;
    int mFrom = 0;
};

// Imports the importer's initialised file into the document, blocking,
// with the manager's user notification open. False when the import fails,
// its status names an error, or a detail the read added names one: the
// status then holds that detail's words, as code ZevStatus::kInvalidFile.
// On success the status holds at code 0 what the read said beside the
// scene: the reader's own report ("14 frames announced, 6 read"), then the
// notes it added (AddNotes); `report`, when given, receives the reader's
// own report alone.
bool ZevImportWhole(ZevImporter& importer, ZevDocument* document, ZevString* report = nullptr);
