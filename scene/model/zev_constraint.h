/*
 * Declares the constraint kinds: each class pairs a fixed type number with the typed properties
 * and reference properties that hold its settings. Readers and writers can work through
 * ZevConstraint, whose virtual queries give the type, the constrained object and the sources.
 * ZevSourcedConstraint answers those queries for the position, rotation, scale, aim and parent
 * kinds by asking the concrete class which of its properties holds the references. The single
 * chain IK and custom kinds derive from ZevConstraint directly, so the base queries find no
 * references on them. Weights are kept apart from the source connections, in a property named
 * after the source.
 */
#pragma once

// Constraints tie a constrained object to weighted sources. The toolkit
// keeps them as data only: settings are typed properties, references are
// connections, so readers build them and writers store them again.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"

class ZevConstraint : public ZevRegisteredClass<ZevConstraint, ZevObject> {
public:
    // The numbers are written out, so adding a kind in the middle cannot silently renumber the
    // others.
    enum EType {
        eUnknown = 0,
        ePosition = 1,
        eRotation = 2,
        eScale = 3,
        eParent = 4,
        eSingleChainIK = 5,
        eAim = 6,
        eCharacter = 7,
        eCustom = 8,
    };

    using ZevRegisteredClass::ZevRegisteredClass;

    // ZevConstraintCustom has no override, so this version builds its whole property set; the
    // other concrete kinds declare their own.
    void ConstructProperties(bool forceSet) override;

    virtual int GetConstraintType() const { return eUnknown; }
    // These defaults describe a constraint without references. Null and a count of 0 are therefore
    // normal answers, and code that walks constraints through this class has to accept them.
    virtual ZevObject* GetConstrainedObject() const { return nullptr; }
    virtual int GetConstraintSourceCount() const { return 0; }
    virtual ZevObject* GetConstraintSource(int index) const;

    // The "<name>.Weight" property of the source; 100 when absent.
    double GetSourceWeight(const ZevObject* source) const;

    // Weight belongs to the constraint as a whole, while the weight of one source is read through
    // GetSourceWeight.
    ZevTypedProperty<double> Weight;
    ZevTypedProperty<bool> Active;
    ZevTypedProperty<bool> Lock;

protected:
    // Connects the source and writes its weight property; null does nothing.
    void AddWeightedSource(ZevProperty& sourceProperty, ZevObject* source, double weight);
};

// The shared shape of the kinds whose references are a constrained object
// and a list of sources.
template <typename Self>
class ZevSourcedConstraint : public ZevRegisteredClass<Self, ZevConstraint> {
public:
    using ZevRegisteredClass<Self, ZevConstraint>::ZevRegisteredClass;

    // The overrides here go through ConstrainedProperty and SourceProperty, which are pure virtual
    // at this level. They need a finished concrete object and must not be called from a
    // constructor or destructor of this template.
    ZevObject* GetConstrainedObject() const override;
    int GetConstraintSourceCount() const override { return SourceProperty().GetSrcObjectCount(); }
    ZevObject* GetConstraintSource(int index) const override;
    // Neither setter is virtual, and each Self gives a separate base class, so there is no common
    // base of the sourced kinds to call them on. Code holding just a ZevConstraint pointer can
    // read the references but must know the concrete kind to change them.
    bool SetConstrainedObject(ZevObject* object);
    void AddConstraintSource(ZevObject* source, double weight = 100.0);

protected:
    // Both hooks return a reference, so an override has to name a member that lives as long as the
    // constraint; a temporary would dangle.
    virtual const ZevProperty& ConstrainedProperty() const = 0;
    virtual const ZevProperty& SourceProperty() const = 0;
};

class ZevConstraintPosition : public ZevSourcedConstraint<ZevConstraintPosition> {
public:
    using ZevSourcedConstraint::ZevSourcedConstraint;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return ePosition; }
    // True for any non-null source; its weight property stays.
    bool RemoveConstraintSource(ZevObject* source);

    // Position, rotation and scale share this layout and differ in their type number and in the
    // last vector, here Translation. The hooks below hand these two properties to the shared
    // queries.
    ZevProperty ConstrainedObject;
    ZevProperty Source;
    ZevTypedProperty<bool> AffectX, AffectY, AffectZ;
    ZevTypedProperty<ZevDouble3> Translation;

protected:
    const ZevProperty& ConstrainedProperty() const override { return ConstrainedObject; }
    const ZevProperty& SourceProperty() const override { return Source; }
};

class ZevConstraintRotation : public ZevSourcedConstraint<ZevConstraintRotation> {
public:
    using ZevSourcedConstraint::ZevSourcedConstraint;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return eRotation; }

    ZevProperty ConstrainedObject;
    ZevProperty Source;
    ZevTypedProperty<bool> AffectX, AffectY, AffectZ;
    ZevTypedProperty<ZevDouble3> Rotation;

protected:
    const ZevProperty& ConstrainedProperty() const override { return ConstrainedObject; }
    const ZevProperty& SourceProperty() const override { return Source; }
};

class ZevConstraintScale : public ZevSourcedConstraint<ZevConstraintScale> {
public:
    using ZevSourcedConstraint::ZevSourcedConstraint;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return eScale; }

    ZevProperty ConstrainedObject;
    ZevProperty Source;
    ZevTypedProperty<bool> AffectX, AffectY, AffectZ;
    ZevTypedProperty<ZevDouble3> Scaling;

protected:
    const ZevProperty& ConstrainedProperty() const override { return ConstrainedObject; }
    const ZevProperty& SourceProperty() const override { return Source; }
};

// The sources of the shared queries are the AimAtObject connections, because SourceProperty
// returns that property. With two objects connected there, GetConstraintSourceCount gives 2;
// WorldUpObject is not counted and is reached through its own accessors.
class ZevConstraintAim : public ZevSourcedConstraint<ZevConstraintAim> {
public:
    using ZevSourcedConstraint::ZevSourcedConstraint;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return eAim; }
    bool SetWorldUpObject(ZevObject* object);
    ZevObject* GetWorldUpObject() const;

    ZevProperty ConstrainedObject;
    ZevProperty AimAtObject;
    ZevProperty WorldUpObject;
    ZevTypedProperty<int> WorldUpType;
    ZevTypedProperty<ZevDouble3> RotationOffset, WorldUpVector, UpVector, AimVector;
    ZevTypedProperty<bool> AffectX, AffectY, AffectZ;

protected:
    const ZevProperty& ConstrainedProperty() const override { return ConstrainedObject; }
    const ZevProperty& SourceProperty() const override { return AimAtObject; }
};

// AddConstraintSource here hides the shared one rather than overriding it, since neither is
// virtual. The static type of the caller decides which runs: the shared version, reached through
// the ZevSourcedConstraint base, does not come to this class for the offsets.
class ZevConstraintParent : public ZevSourcedConstraint<ZevConstraintParent> {
public:
    using ZevSourcedConstraint::ZevSourcedConstraint;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return eParent; }
    // Virtual, unlike SetTranslationOffset, so a derived class can replace how the rotation offset
    // is stored.
    virtual void SetRotationOffset(const ZevObject* source, const ZevVector4& offset);

    // Also creates the source's ".Offset T" and ".Offset R" at zero.
    void AddConstraintSource(ZevObject* source, double weight = 100.0);
    void SetTranslationOffset(const ZevObject* source, const ZevVector4& offset);
    // 0,0,0,1 for null or when the property is missing.
    ZevVector4 GetTranslationOffset(const ZevObject* source) const;
    ZevVector4 GetRotationOffset(const ZevObject* source) const;

    ZevProperty ConstrainedObject;
    ZevProperty Source;
    ZevTypedProperty<bool> AffectTranslationX, AffectTranslationY, AffectTranslationZ;
    ZevTypedProperty<bool> AffectRotationX, AffectRotationY, AffectRotationZ;
    ZevTypedProperty<bool> AffectScalingX, AffectScalingY, AffectScalingZ;

protected:
    const ZevProperty& ConstrainedProperty() const override { return ConstrainedObject; }
    const ZevProperty& SourceProperty() const override { return Source; }

private:
    // Taking the suffix as an argument lets one helper pair serve both the translation and the
    // rotation offset.
    void SetOffset(const ZevObject* source, const char* suffix, const ZevVector4& offset);
    ZevVector4 GetOffset(const ZevObject* source, const char* suffix) const;
};

// Its references are not exposed through the base queries.
class ZevConstraintSingleChainIK : public ZevRegisteredClass<ZevConstraintSingleChainIK, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;
    int GetConstraintType() const override { return eSingleChainIK; }

    // Not virtual, and ZevConstraint has no such method, so it can be called just on this class.
    void AddConstraintSource(ZevObject* source, double weight = 100.0);
    // The pole vector list. Non-const so that they do not override the
    // base queries, which answer no sources for this kind.
    int GetConstraintSourceCount() { return PoleVectorObject.GetSrcObjectCount(); }
    // Constness picks the overload. With two pole vector objects, the count asked on a non-const
    // ZevConstraintSingleChainIK is 2, but on a const one or through a ZevConstraint pointer it is
    // 0. The using lines keep the const versions visible, which the declarations here would
    // otherwise hide.
    ZevObject* GetConstraintSource(int index);
    using ZevConstraint::GetConstraintSource;
    using ZevConstraint::GetConstraintSourceCount;
    bool SetFirstJointObject(ZevObject* object);
    ZevObject* GetFirstJointObject() const;
    bool SetEndJointObject(ZevObject* object);
    ZevObject* GetEndJointObject() const;
    bool SetEffectorObject(ZevObject* object);
    ZevObject* GetEffectorObject() const;

    // The three joint and effector references have accessor pairs of their own; the pole vector
    // objects are the list that the non-const source methods count.
    ZevProperty FirstJoint, EndJoint, Effector, PoleVectorObject;
    ZevTypedProperty<int> SolverType, PoleVectorType, EvaluateTSAnim;
    ZevTypedProperty<ZevDouble3> PoleVector;
    ZevTypedProperty<double> Twist;
};

// Adds nothing but its type number, so the reference queries keep the answers of ZevConstraint:
// null and 0.
class ZevConstraintCustom : public ZevRegisteredClass<ZevConstraintCustom, ZevConstraint> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetConstraintType() const override { return eCustom; }
};
