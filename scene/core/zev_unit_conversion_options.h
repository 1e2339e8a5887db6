#pragma once

// What a unit conversion changes besides the node transforms and their
// animation.
struct ZevUnitConversionOptions {
    // Also scale nodes that do not inherit their parent's scaling ("Rrs").
    bool rrsNodes = true;
    bool limits = true;
    bool clusters = true;
    bool lightIntensity = true;
    bool lightAreaSizes = true;
    bool cameraClipPlanes = true;
};
