#pragma once

// The canonical text of an imported scene, for comparing what two readers
// (or two versions of one) make of a file: one line per fact, in scene
// order, numbers with "%.6g".

#include <cstdio>

class ZevManager;
class ZevScene;

// status: the importer's code and text; notifications: entry 7's details.
void DumpScene(std::FILE* out, ZevManager& manager, ZevScene& scene);
