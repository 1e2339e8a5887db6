#pragma once

// The free operations the COLLADA reader and writer share: finding elements
// and attributes in the libxml2 tree, "#" references, the format's own
// number parsers (locale-free), element texts of vectors and matrices,
// naming scene objects after COLLADA ids, units and the transform-stack fit.

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_system_unit.h"
#include "scene/core/zev_vector.h"

#include <libxml/tree.h>

class ZevAffineMatrix;
class ZevManager;
class ZevObject;

// Id (or target) to element, as the reader indexes a document.
using ColladaElementMap = ZevRedBlackTree<ZevString, xmlNode*>;
// A sorted set of names.
using ColladaNameSet = ZevRedBlackTree<ZevString, bool>;

namespace ColladaSupport {

// ---- parsing: each takes a zero-terminated text and an optional end
// position, set where parsing stopped (also on failure).
bool ParseInt(const char* text, int& value, const char** end = nullptr);
bool ParseDouble(const char* text, double& value, const char** end = nullptr);
bool ParseToken(const char* text, ZevString& token, const char** end = nullptr);
bool ParseDouble2(const char* text, double& a, double& b, const char** end = nullptr);
bool ParseDouble3(const char* text, double& a, double& b, double& c, const char** end = nullptr);
bool ParseDouble4(const char* text, double& a, double& b, double& c, double& d, const char** end = nullptr);
bool ParseDouble3Value(const char* text, ZevDouble3& value, const char** end = nullptr);
// x, y, z, then w = 1 when all three were read.
bool ParseVectorXYZ(const char* text, ZevVector4& value, const char** end = nullptr);
// Sixteen numbers written row by row become the toolkit matrix transposed:
// the translation column of the text lands in the fourth row.
bool ParseMatrix(const char* text, ZevDouble4x4& matrix, const char** end = nullptr);
// Tokens of a text into strings; the layout picks tokens out of groups of
// inputs and pads output groups. 0 when the values would pass maximum.
struct StringArrayLayout {
    int offset = 0;
    int length = 1;
    int inputGroup = 1;
    int fillBefore = 0;
    int valuesPerGroup = 1;
    int outputGroup = 1;
    const char* fill = "";
};
int ParseStringArray(const char* text, ZevString* strings, int maximum,
                     const StringArrayLayout& layout = StringArrayLayout());

// ---- text forms ("%f", six decimals)
ZevString VectorToText(const ZevVector4& vector);
ZevString AffineMatrixToText(const ZevAffineMatrix& matrix);
ZevString MatrixToText(const ZevDouble4x4& matrix);
// "%XX" escapes decoded; a malformed escape gives the empty string.
ZevString DecodeUrlEscapes(const ZevString& text);
// Every byte a reference cannot hold as it is written "%XX", so
// DecodeUrlEscapes gives the text back byte for byte.
ZevString EncodeUrlEscapes(const ZevString& text);
// Whether the path starts with a drive letter and "|", an old form of "C:".
bool StartsWithDriveBar(const ZevString& path);
// "file://" and the path, its bytes escaped; a drive letter's "|" is ":".
ZevString FileReference(const ZevString& path);
// An element's text without the layout around it: a run of blanks at
// either end that holds a line break is the document's indentation, not
// the text; blanks alone are kept.
ZevString WithoutLayout(const ZevString& text);

// ---- elements and references (a null element gives null, "" or false)
xmlNode* FindChildElement(const xmlNode* parent, const char* name, const xmlNode* after = nullptr);
xmlNode* FindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                              const char* missingText);
ZevString GetAttribute(const xmlNode* element, const char* name);
bool AttributeEquals(const xmlNode* element, const char* name, const char* text);
// Whether the attribute's value is known without a copy: then text is the
// value where the document holds it, or null when there is none.
bool AttributeInPlace(const xmlNode* element, const char* name, const char*& text);
// The attribute read as an int, read where it lies; fallback when it is
// missing, empty or no int.
int IntAttribute(const xmlNode* element, const char* name, int fallback);
void GetElementName(const xmlNode* element, ZevString& name);
void CollectChildren(const xmlNode* element, const char* name, ZevArray<xmlNode*>& children);
void CollectChildrenNamedIn(const xmlNode* element, const ColladaNameSet& names, ZevArray<xmlNode*>& children);
// Depth first, a match before its own descendants.
void CollectDescendants(const xmlNode* element, const char* name, ZevArray<xmlNode*>& found);
// The descendants named as one of up to three names (null for none), each
// into its list, in document order: one walk for several names.
void CollectDescendantsNamed(const xmlNode* element, const char* const (&names)[3],
                             ZevArray<xmlNode*>* const (&lists)[3]);
// The node after this one in document order within the root's subtree,
// its first child first; null after the subtree's last node.
xmlNode* NextInTree(const xmlNode* node, const xmlNode* root);
xmlNode* FindTechnique(const xmlNode* element, const char* profile);
xmlNode* FindCommonAccessor(const xmlNode* element);
// The id after the first "#" of "url"; the part before it into documentPart.
ZevString GetUrlReference(const xmlNode* element, ZevString& documentPart);
ZevString GetSourceReference(const xmlNode* element);
// "target" after its first "#", or whole without one.
ZevString GetTargetReference(const xmlNode* element);
// The element's whole text content (empty when none).
ZevString GetElementText(const xmlNode* element);
// Whether a (non-null) element bears the name, byte for byte.
bool IsNamed(const xmlNode* element, const char* name);
// The line of the document the element starts on, past 65,535 too.
long LineOf(const xmlNode* element);
// The first whitespace-delimited word of the element's text.
ZevString FirstWord(const xmlNode* element);
// The number at the start of the element's text (0 without one).
double ElementReal(const xmlNode* element);
// A new child element (with the text when one is given, kept as it is:
// markup characters in it are escaped on saving); null for a null parent.
xmlNode* NewChild(xmlNode* parent, const char* name, const char* text = nullptr);
// Adds the attribute to a non-null element.
void SetAttribute(xmlNode* element, const char* name, const char* value);

// ---- scene objects
// Names the object (the id when the name is empty) and keeps a non-empty id
// in its "COLLADA_ID" property.
void SetNameAndColladaId(ZevObject* object, const char* name, const char* id);
// Centimetres per unit from "meter" (1 when absent).
ZevSystemUnit ReadUnit(const xmlNode* unitElement);
// Whether the node's transform children fit the pivot-based transform.
bool FitsTransformStack(const xmlNode* node);
// The slot of the pivot-based transform a "translate", "rotate" or "scale"
// goes to by its sid (kStackTranslate, kStackRotate, kStackScale for the
// plain ones); -1 for a sid the stack does not name or another element.
constexpr int kStackTranslate = 0;
constexpr int kStackRotate = 4;
constexpr int kStackScale = 9;
int TransformStackSlot(const xmlNode* element);
// The node's one transform element ("matrix", "translate", "rotate",
// "scale" or "skew"), or null when it has none or several.
xmlNode* OnlyTransform(const xmlNode* node);
void ReportError(ZevManager* manager, const char* text);
void ReportWarning(ZevManager* manager, const char* text);

} // namespace ColladaSupport
