// OVQualifier, the abstract base of the qualifier tree: an immutable
// condition on the values of an object (a key path against a constant or
// against another key path, and the combinations and, or and not). The
// class side holds the operator table; copying any qualifier answers the
// receiver itself, since a qualifier never changes after creation.
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSCoder;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVAndQualifier;
struct OVEntity;
struct OVOrQualifier;
struct OVSQLExpression;
struct OVKeyValueArchiver;
struct OVKeyValueUnarchiver;
struct OVRelationship;

extern "C" {
// Raised when a qualifier that still holds a variable is evaluated, and when
// a required binding is missing.
extern KSString* const OVQualifierVariableSubstitutionException;

// Asked before a qualifier decoded from an archive (typed stream or key-value)
// takes its operator: answers whether the selector named may be performed on
// the values the qualifier compares. A refused name raises
// KSInconsistentArchiveException. Null (the default) allows every selector.
typedef BOOL (*OVQualifierSelectorFilter)(const char* selectorName);
void OVSetQualifierSelectorFilter(OVQualifierSelectorFilter filter);
OVQualifierSelectorFilter OVQualifierSelectorFilterInUse(void);
}

struct OVQualifier : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The operator for a text of the qualifier format, case ignored; the null
    // selector for an unknown text.
    SEL operatorSelectorForString(KSString* text) {
      return ks::send<SEL>(this, ks::sel<"operatorSelectorForString:">(), text);
    }
    // The text an operator prints as; any other selector prints its name.
    KSString* stringForOperatorSelector(SEL selector) {
      return ks::send<KSString*>(this, ks::sel<"stringForOperatorSelector:">(), selector);
    }
    // The eight operator texts, shared.
    KSArray* allQualifierOperators() { return ks::send<KSArray*>(this, ks::sel<"allQualifierOperators">()); }
    // The first six of them, shared.
    KSArray* relationalQualifierOperators() {
      return ks::send<KSArray*>(this, ks::sel<"relationalQualifierOperators">());
    }
    // Autoreleased: one equality per entry, last key first.
    OVAndQualifier* qualifierToMatchAllValues(KSDictionary* values) {
      return ks::send<OVAndQualifier*>(this, ks::sel<"qualifierToMatchAllValues:">(), values);
    }
    OVOrQualifier* qualifierToMatchAnyValue(KSDictionary* values) {
      return ks::send<OVOrQualifier*>(this, ks::sel<"qualifierToMatchAnyValue:">(), values);
    }
    // From the qualifier parser (OVQualifierParser): a qualifier from text,
    // nil for an empty format.
    template <class... T>
    OVQualifier* qualifierWithQualifierFormat(KSString* format, T... args) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierWithQualifierFormat:">(), format,
                                    ks::ArgPack<T...>(args...).list());
    }
    OVQualifier* qualifierWithQualifierFormat_varargList(KSString* format, KSArgList args) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierWithQualifierFormat:varargList:">(), format, args);
    }
    OVQualifier* qualifierWithQualifierFormat_arguments(KSString* format, KSArray* arguments) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierWithQualifierFormat:arguments:">(), format, arguments);
    }
    // From the category OVF1_Compatibility (ovaccess): the qualifier of an
    // entity's primary key, of the destination rows a source row reaches
    // through a relationship, and of those an object reaches (through the
    // first step of a flattened relationship).
    OVQualifier* qualifierForEntity_primaryKey(OVEntity* entity, KSDictionary* key) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierForEntity:primaryKey:">(), entity, key);
    }
    OVQualifier* qualifierForRow_relationship(KSDictionary* row, OVRelationship* relationship) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierForRow:relationship:">(), row, relationship);
    }
    OVQualifier* qualifierForObject_relationship(id object, OVRelationship* relationship) {
      return ks::send<OVQualifier*>(this, ks::sel<"qualifierForObject:relationship:">(), object, relationship);
    }
  };
  KS_CLASS_FACE(OVQualifier)

  OVQualifier* copy() { return ks::send<OVQualifier*>(this, ks::sel<"copy">()); }
  OVQualifier* copyWithZone(KSZone* zone) { return ks::send<OVQualifier*>(this, ks::sel<"copyWithZone:">(), zone); }

  BOOL evaluateWithObject(id object) { return ks::send<BOOL>(this, ks::sel<"evaluateWithObject:">(), object); }
  // Nil when every key path is valid for the description, else an exception
  // (not raised) naming the first invalid one.
  id validateKeysWithRootClassDescription(id classDescription) {
    return ks::send<id>(this, ks::sel<"validateKeysWithRootClassDescription:">(), classDescription);
  }
  // The qualifier with its variables replaced from bindings; nil when
  // nothing is left (see OVQualifierVariable.h).
  OVQualifier* qualifierWithBindings_requiresAllVariables(KSDictionary* bindings, BOOL requiresAll) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierWithBindings:requiresAllVariables:">(), bindings,
                                  requiresAll);
  }
  // Adds variable name -> key path for every variable of the tree.
  void _addBindingsToDictionary(KSMutableDictionary* bindings) {
    ks::send<void>(this, ks::sel<"_addBindingsToDictionary:">(), bindings);
  }
  KSArray* bindingKeys() { return ks::send<KSArray*>(this, ks::sel<"bindingKeys">()); }
  KSString* keyPathForBindingKey(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"keyPathForBindingKey:">(), name);
  }
  // The receiver itself (sent by copy) unless the coder asks for a reference.
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
  void encodeWithKeyValueArchiver(OVKeyValueArchiver* archiver) {
    ks::send<void>(this, ks::sel<"encodeWithKeyValueArchiver:">(), archiver);
  }
  id initWithKeyValueUnarchiver(OVKeyValueUnarchiver* unarchiver) {
    return ks::send<id>(this, ks::sel<"initWithKeyValueUnarchiver:">(), unarchiver);
  }

  // From the category OVQualifierSQLGeneration (ovaccess): the receiver's
  // WHERE text, written by the expression's matching sqlStringFor...: hook
  // (nil when it writes nothing); and the receiver with relationships
  // compared with objects rewritten as foreign-key comparisons (the receiver
  // itself when nothing changes). The abstract class raises for both.
  KSString* sqlStringForSQLExpression(OVSQLExpression* expression) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForSQLExpression:">(), expression);
  }
  OVQualifier* schemaBasedQualifierWithRootEntity(OVEntity* entity) {
    return ks::send<OVQualifier*>(this, ks::sel<"schemaBasedQualifierWithRootEntity:">(), entity);
  }

  // From the category OVModelExtensions (ovaccess): the qualifier with its
  // keys valid from the destination of relationshipPath, for a receiver
  // whose keys are valid from entity; always a new qualifier. The abstract
  // class raises KSInvalidArgumentException.
  OVQualifier* qualifierMigratedFromEntity_relationshipPath(OVEntity* entity, KSString* relationshipPath) {
    return ks::send<OVQualifier*>(this, ks::sel<"qualifierMigratedFromEntity:relationshipPath:">(), entity,
                                  relationshipPath);
  }
  // The receiver itself when subEntity is parent or no parent relationship
  // leads from one to the other.
  OVQualifier* _qualifierMigratedToSubEntity_fromParentEntity(OVEntity* subEntity, OVEntity* parent) {
    return ks::send<OVQualifier*>(this, ks::sel<"_qualifierMigratedToSubEntity:fromParentEntity:">(), subEntity,
                                  parent);
  }
  // From the category OVF1_Compatibility (ovaccess): NO but for a SQL-text
  // qualifier that was told otherwise.
  BOOL usesDistinct() { return ks::send<BOOL>(this, ks::sel<"usesDistinct">()); }
};
