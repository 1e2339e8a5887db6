#pragma once

// The scene changes the ZEV 7 and ZEV 6 writers both make before writing an
// older form, each recorded so that Zev7UndoSceneChanges takes it back and
// the scene after the write equals the scene before it.

#include "scene/formats/zev7/zev7_scene_changes.h"

#include <string>
#include <vector>

class ZevCharacter;
class ZevFileWriter;
class ZevLight;
class ZevProperty;
class ZevScene;

// The sources of the scene's root property of the class (derived classes
// included), in connection order; none for an unknown class.
std::vector<ZevObject*> Zev7SceneObjectsOfClass(ZevScene& scene, const char* className);
// Sets the not-savable flag and records it; nothing when already set.
void Zev7RecordHiddenProperty(Zev7SceneChanges& changes, ZevObject* object, ZevProperty property);
// Clears the savable flag and records it; nothing when already clear.
void Zev7RecordExcludedObject(Zev7SceneChanges& changes, ZevObject* object);
// Forms that hold blend-shape targets inside their base geometry (ZEV 6,
// ZEV 7 as ZEV201100) have no place for a geometry that stands on nothing
// but target shapes (the mesh a morph's target was read from): it stays
// out of the file with the shapes, recorded; the number of them.
int Zev7ExcludeShapeTargetGeometries(ZevScene& scene, Zev7SceneChanges& changes);
// "the meshes of 2 blend-shape targets", what the forms above drop.
std::string Zev7WordShapeTargetGeometries(int count);
// What an older form drops of a scene it writes whole otherwise, said once
// the file is written: "not written: <dropped> (.zev holds <holds> only in
// version <version>)".
void Zev7NoteDroppedByVersion(ZevFileWriter& writer, ZevScene& scene, const std::string& dropped,
                              const char* holds, const char* version);
// A light of type 3 (area) becomes a point light (0) for the write.
void Zev7WriteAreaLightAsPointLight(ZevLight& light, Zev7SceneChanges& changes);
// On every light "HotSpot" takes the value and animation of "InnerAngle",
// "Cone angle" those of "OuterAngle" (made when missing, animatable); the
// two sources are hidden when asked.
void Zev7MakeLightAngleProperties(ZevScene& scene, Zev7SceneChanges& changes, bool hideSources);
// The roll extensions with their "Link" and "Mode" forms, then the newer
// character properties, hidden when present.
void Zev7HideNewerCharacterProperties(ZevCharacter& character, Zev7SceneChanges& changes);
// The old roll convention for the write; a character already in it stays.
void Zev7SetLegacyRollVersion(ZevCharacter& character, Zev7SceneChanges& changes);
// The constrained objects of every constraint move from the sources of
// their property to its destinations.
void Zev7TurnConstraintConnections(ZevScene& scene, Zev7SceneChanges& changes);
// Takes back every recorded change and empties the record.
void Zev7UndoSceneChanges(Zev7SceneChanges& changes);
