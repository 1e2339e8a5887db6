#pragma once

// Scene fix-ups the ZEV 5 and ZEV 6 readers run after a read alike.

class ZevScene;

// Every light takes its inner and outer angles from the "HotSpot" and
// "Cone angle" properties older files keep them in, when it has them.
void Zev5ApplyLegacyLightAngles(ZevScene& scene);
