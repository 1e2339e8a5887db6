/*
 * Walks the rigs of two scenes side by side and appends one text per difference to a vector the
 * caller owns, so a vector left as it was means no difference was found. Zev7CompareRigs drives
 * the walk: it pairs constraints, then plugs, by index, and passes each pair of the same name to
 * Zev7CompareValueProperties, while character constraints also go through
 * Zev7CompareCharacterLinks. The two sides live in different scenes, so linked objects are matched
 * by name and not by pointer. Each text starts with a path built from the expected side.
 */
#pragma once

// The rig part of a ZEV 7 round trip's scene comparison: constraints by
// connection order (kind, name, value properties, constrained object and
// sources by name), every character link (node, template name, offsets,
// rotation space) and the control-set plugs.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

// Null becomes "(none)", so two absent objects compare equal and an absent one differs from a
// named one without a null check at the call.
inline std::string Zev7RigObjectName(const ZevObject* object) { return object ? object->GetName() : "(none)"; }

// Looks at the first three components and ignores the fourth, so (1, 2, 3, 0) equals (1, 2, 3, 1).
// The match is exact, with no tolerance: a value that loses its last bit on the way through a file
// counts as different.
inline bool Zev7RigVectorsEqual(const ZevVector4& a, const ZevVector4& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// compareNodes false: links whose file form names no node (pose characters).
inline void Zev7CompareCharacterLinks(const ZevCharacter& expected, const ZevCharacter& actual,
                                      const std::string& path, std::vector<std::string>& differences,
                                      bool compareNodes = true)
{
    // Goes through the whole id range and not just the expected links, so a link that only the
    // actual character has is found too.
    for (int id = 0; id < ZevCharacter::kNodeIdCount; ++id) {
        ZevCharacterLink a;
        ZevCharacterLink b;
        const bool hasA = expected.GetCharacterLink(id, &a);
        const bool hasB = actual.GetCharacterLink(id, &b);
        const std::string at = path + " link " + std::to_string(id);
        // "present 1" means the actual side has a link the expected side lacks, "present 0" the
        // reverse. With one side missing there is nothing to compare, hence the continue.
        if (hasA != hasB) {
            differences.push_back(at + ": present " + std::to_string(hasB));
            continue;
        }
        // Both flags are equal by now, so testing one covers both characters.
        if (!hasA)
            continue;
        if (compareNodes && Zev7RigObjectName(a.node) != Zev7RigObjectName(b.node))
            differences.push_back(at + ": node " + Zev7RigObjectName(b.node));
        // One side has to be a std::string for this to compare characters; two plain char pointers
        // would compare addresses.
        if (std::string(a.templateName.Buffer()) != b.templateName.Buffer())
            differences.push_back(at + ": template name " + b.templateName.Buffer());
        if (!Zev7RigVectorsEqual(a.offsetT, b.offsetT) || !Zev7RigVectorsEqual(a.offsetR, b.offsetR) ||
            !Zev7RigVectorsEqual(a.offsetS, b.offsetS) || !Zev7RigVectorsEqual(a.parentROffset, b.parentROffset))
            differences.push_back(at + ": offsets");
        if (a.hasRotationSpace != b.hasRotationSpace) {
            differences.push_back(at + ": rotation space");
            continue;
        }
        // The rotation fields below are compared only when both links carry a rotation space.
        if (!a.hasRotationSpace)
            continue;
        const ZevLimits& la = a.rotationLimits;
        const ZevLimits& lb = b.rotationLimits;
        if (!Zev7RigVectorsEqual(a.preRotation, b.preRotation) || !Zev7RigVectorsEqual(a.postRotation, b.postRotation) ||
            a.rotationOrder != b.rotationOrder || a.axisLength != b.axisLength)
            differences.push_back(at + ": rotation settings");
        // The mask keeps bits 1 to 6 and drops bits 0 and 7: 0x03 and 0x02 both give 0x02 and
        // count as equal.
        const uint8_t axes = 0x7e; // the per-axis enable flags
        if ((la.GetMask() & axes) != (lb.GetMask() & axes) || la.GetMin()[0] != lb.GetMin()[0] ||
            la.GetMin()[1] != lb.GetMin()[1] || la.GetMin()[2] != lb.GetMin()[2] || la.GetMax()[0] != lb.GetMax()[0] ||
            la.GetMax()[1] != lb.GetMax()[1] || la.GetMax()[2] != lb.GetMax()[2])
            differences.push_back(at + ": rotation limits");
    }
}

// Value properties of the expected object by name; references are
// compared through the objects they name.
inline void Zev7CompareValueProperties(const ZevObject& expected, const ZevObject& actual, const std::string& path,
                                       std::vector<std::string>& differences)
{
    // The walk follows the expected object alone, so a property that only the actual object has is
    // not reported.
    for (ZevProperty property = expected.GetFirstProperty(); property.IsValid();
         property = expected.GetNextProperty(property)) {
        if (property.GetPropertyDataType().GetType() == eZevTypeReference)
            continue;
        const std::string name = property.GetHierarchicalName().Buffer();
        const ZevProperty other = actual.FindPropertyHierarchical(name.c_str());
        if (!other.IsValid())
            differences.push_back(path + "." + name + ": missing");
        else if (!other.CompareValue(property))
            differences.push_back(path + "." + name + ": value");
    }
}

inline void Zev7CompareRigs(const ZevScene& expected, const ZevScene& actual, std::vector<std::string>& differences)
{
    const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
    const ZevProperty& ours = expected.GetRootProperty();
    const ZevProperty& theirs = actual.GetRootProperty();
    const int count = ours.GetSrcObjectCount(constraints);
    // Pairs are formed by index, so one lost constraint would shift every pair after it and bury
    // the cause in follow-on differences. The count is reported instead and the comparison ends,
    // plugs included.
    if (count != theirs.GetSrcObjectCount(constraints)) {
        differences.push_back("constraint count " + std::to_string(theirs.GetSrcObjectCount(constraints)));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const ZevConstraint* a = ZevConstraint::Cast(ours.GetSrcObject(constraints, i));
        const ZevConstraint* b = ZevConstraint::Cast(theirs.GetSrcObject(constraints, i));
        const std::string path = std::string("constraint ") + a->GetName();
        // Connection order matters: the same constraints in another order show up here as "became"
        // texts. The continue also guarantees equal types further down, which the character cast
        // of b depends on.
        if (std::string(a->GetName()) != b->GetName() || a->GetConstraintType() != b->GetConstraintType()) {
            differences.push_back(path + ": became " + b->GetName() + " of type " +
                                  std::to_string(b->GetConstraintType()));
            continue;
        }
        Zev7CompareValueProperties(*a, *b, path, differences);
        if (Zev7RigObjectName(a->GetConstrainedObject()) != Zev7RigObjectName(b->GetConstrainedObject()))
            differences.push_back(path + ": constrained " + Zev7RigObjectName(b->GetConstrainedObject()));
        if (a->GetConstraintSourceCount() != b->GetConstraintSourceCount()) {
            differences.push_back(path + ": source count " + std::to_string(b->GetConstraintSourceCount()));
        } else {
            // Sources are compared position by position, so x, y read back as y, x gives two
            // differences.
            for (int s = 0; s < a->GetConstraintSourceCount(); ++s) {
                if (Zev7RigObjectName(a->GetConstraintSource(s)) != Zev7RigObjectName(b->GetConstraintSource(s)))
                    differences.push_back(path + ": source " + Zev7RigObjectName(b->GetConstraintSource(s)));
            }
        }
        // Only a's type is tested; b has the same one, or the loop would have moved on above.
        if (a->GetConstraintType() == ZevConstraint::eCharacter)
            Zev7CompareCharacterLinks(*static_cast<const ZevCharacter*>(a), *static_cast<const ZevCharacter*>(b), path,
                                      differences);
    }
    // Same rule as for constraints: plugs are paired by index, so unequal counts end the
    // comparison.
    if (expected.GetControlSetPlugCount() != actual.GetControlSetPlugCount()) {
        differences.push_back("control set plug count " + std::to_string(actual.GetControlSetPlugCount()));
        return;
    }
    for (int i = 0; i < expected.GetControlSetPlugCount(); ++i) {
        const ZevControlSetPlug* a = expected.GetControlSetPlug(i);
        const ZevControlSetPlug* b = actual.GetControlSetPlug(i);
        const std::string path = std::string("control set plug ") + a->GetName();
        if (std::string(a->GetName()) != b->GetName())
            differences.push_back(path + ": name " + b->GetName());
        else
            Zev7CompareValueProperties(*a, *b, path, differences);
    }
}
