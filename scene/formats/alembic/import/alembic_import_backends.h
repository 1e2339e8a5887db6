#pragma once

// Installs the Alembic import as the reader plug-in's back end and as the
// cache object's archive reader. Called once at start-up.
void AlembicInstallImportBackends();
