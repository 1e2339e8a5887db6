#pragma once

// The option declarations of the built-in reader and writer plug-ins, run
// into every new IO settings object through the registry. Each adds its
// group under an existing parent and does nothing when that is missing.

class ZevIOSettings;

void ZevDeclareZevImportOptions(ZevIOSettings& settings);
// Runs once per ZEV writer format; only the first run adds anything.
void ZevDeclareZevExportOptions(ZevIOSettings& settings);

void ZevDeclareDxfImportOptions(ZevIOSettings& settings);
void ZevDeclareDxfExportOptions(ZevIOSettings& settings);
void ZevDeclareObjImportOptions(ZevIOSettings& settings);
void ZevDeclareObjExportOptions(ZevIOSettings& settings);
void ZevDeclareThreeDsImportOptions(ZevIOSettings& settings);
void ZevDeclareColladaExportOptions(ZevIOSettings& settings);

// The shared "Motion_Base" groups, declared by whichever motion plug-in
// runs first; the export frame rate is the global time mode's.
void ZevDeclareMotionImportBase(ZevIOSettings& settings);
void ZevDeclareMotionExportBase(ZevIOSettings& settings);
// Base then the format's group.
void ZevDeclareBvhImportOptions(ZevIOSettings& settings);
void ZevDeclareBvhExportOptions(ZevIOSettings& settings);
void ZevDeclareHtrImportOptions(ZevIOSettings& settings);
void ZevDeclareHtrExportOptions(ZevIOSettings& settings);
void ZevDeclareTrcImportOptions(ZevIOSettings& settings);
void ZevDeclareTrcExportOptions(ZevIOSettings& settings);
void ZevDeclareAsfImportOptions(ZevIOSettings& settings);
void ZevDeclareAsfExportOptions(ZevIOSettings& settings);
void ZevDeclareAmcImportOptions(ZevIOSettings& settings);
void ZevDeclareAmcExportOptions(ZevIOSettings& settings);
