#pragma once

// Runs the name-clash renaming over a whole scene for a writer or reader of
// a format with restricted names. The kind picks direction, case
// sensitivity, replacement, digit prefix, the namespace symbols and what
// happens to namespace clashes; other kinds do nothing.

class ZevNameClashRenamer;
class ZevScene;

class ZevSceneNameRenamer {
public:
    explicit ZevSceneNameRenamer(ZevScene* scene) : mScene(scene) {}
    ZevSceneNameRenamer(const ZevSceneNameRenamer&) = delete;
    ZevSceneNameRenamer& operator=(const ZevSceneNameRenamer&) = delete;

    // Kinds 1, 3 (and 2, 6 without namespaces), 4, 7, 10, 11, 12, 16, 13, 17.
    void RenameFor(int kind);

private:
    ZevNameClashRenamer* mRenamer = nullptr;
    ZevScene* mScene;
};
