#pragma once

// Linking scene_startup installs the toolkit's 97 built-in classes as the
// table the first manager registers. The installation runs from a static
// initialiser, and the library's link options keep this object file in
// every program that links the library (a static library would otherwise
// drop it, since nothing calls into it).

// Referenced by the link option that keeps the table linked.
extern "C" const int ZevBuiltInClassesLinked;
