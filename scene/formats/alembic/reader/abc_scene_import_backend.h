#pragma once

// What the Alembic reader needs of the code that builds an Alembic archive
// into a scene: open an archive, tell whether one is open, import it. The
// Alembic import library implements it and installs a factory; until one
// is installed the reader has no back end and every .abc file fails.

class ZevScene;

class AbcSceneImportBackend {
public:
    virtual ~AbcSceneImportBackend() = default;
    // False for a null or empty path; true at once when the same path is
    // already open.
    virtual bool Open(const char* path, int mode) = 0;
    virtual bool IsOpen() const = 0;
    // Why the last Open failed ("" when it did not say).
    virtual const char* GetOpenError() const { return ""; }
    // Builds the open archive's objects into the scene.
    virtual bool ImportScene(ZevScene& scene) = 0;
};

// Makes a back end in the given mode (the reader asks for mode 1); the
// result is deleted with delete. Null when it cannot be made.
using AbcSceneImportBackendFactory = AbcSceneImportBackend* (*)(int mode);

// Null uninstalls. Installed at start-up, before readers are made.
void AbcSetSceneImportBackendFactory(AbcSceneImportBackendFactory factory);
AbcSceneImportBackendFactory AbcGetSceneImportBackendFactory();
