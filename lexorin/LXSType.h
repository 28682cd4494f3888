// The type descriptors of script values: the object type ("id") and void,
// one class, a name resolved through a table of variable types, arrays,
// records with named fields, procedure signatures and the type of a type
// (what a typedef denotes). Descriptors never change, so a copy is the
// receiver. A table of variable types maps a name to a descriptor; a name
// that denotes a type maps to an LXSTypeType. Every variable a parse
// declares enters its descriptor (mostly the shared object type) into the
// parser's table and takes it out again, so descriptors count their
// references in their own field (`_refCount`, through the control layer's
// ov::countedRetain family) rather than in the runtime's side table.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;

struct LXSType : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The two shared plain descriptors, neither retained nor autoreleased.
    LXSType* objectType() { return ks::send<LXSType*>(this, ks::sel<"objectType">()); }
    LXSType* voidType() { return ks::send<LXSType*>(this, ks::sel<"voidType">()); }
    // From the category VLType: the procedure type every method and
    // function is declared under (no argument types, variable, answering
    // the object type), made by _initVLType.
    LXSType* genericMethodType() { return ks::send<LXSType*>(this, ks::sel<"genericMethodType">()); }
    void _initVLType() { ks::send<void>(this, ks::sel<"_initVLType">()); }
  };
  KS_CLASS_FACE(LXSType)

  uint32_t _refCount;  // references beyond the first

  BOOL matchesType_varTypes(LXSType* other, KSDictionary* varTypes) {
    return ks::send<BOOL>(this, ks::sel<"matchesType:varTypes:">(), other, varTypes);
  }
  // Nil unless an array type (or a name denoting one).
  LXSType* baseTypeUsingVarTypes(KSDictionary* varTypes) {
    return ks::send<LXSType*>(this, ks::sel<"baseTypeUsingVarTypes:">(), varTypes);
  }
  // Nil unless a composite type (or a name denoting one).
  KSDictionary* fieldsUsingVarTypes(KSDictionary* varTypes) {
    return ks::send<KSDictionary*>(this, ks::sel<"fieldsUsingVarTypes:">(), varTypes);
  }
  // From the category VLType: the description.
  KSString* descriptionCStyle() { return ks::send<KSString*>(this, ks::sel<"descriptionCStyle">()); }
};

struct LXSAtomicType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* atomicTypeWithClassName(KSString* className) {
      return ks::send<Self*>(this, ks::sel<"atomicTypeWithClassName:">(), className);
    }
  };
  KS_CLASS_FACE(LXSAtomicType)

  KSString* _className;  // copied

  LXSAtomicType* initWithClassName(KSString* className) {
    return ks::send<LXSAtomicType*>(this, ks::sel<"initWithClassName:">(), className);
  }
  KSString* className() { return ks::send<KSString*>(this, ks::sel<"className">()); }
};

struct LXSNamedType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* namedTypeWithName(KSString* name) { return ks::send<Self*>(this, ks::sel<"namedTypeWithName:">(), name); }
  };
  KS_CLASS_FACE(LXSNamedType)

  KSString* _name;  // copied

  LXSNamedType* initWithName(KSString* name) {
    return ks::send<LXSNamedType*>(this, ks::sel<"initWithName:">(), name);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  // The type the name denotes: the table's entry when it is a type of a
  // type, that entry's type; else nil.
  LXSType* referedTypeUsingVarTypes(KSDictionary* varTypes) {
    return ks::send<LXSType*>(this, ks::sel<"referedTypeUsingVarTypes:">(), varTypes);
  }
};

struct LXSArrayType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* arrayTypeWithBaseType(LXSType* baseType) {
      return ks::send<Self*>(this, ks::sel<"arrayTypeWithBaseType:">(), baseType);
    }
  };
  KS_CLASS_FACE(LXSArrayType)

  LXSType* _baseType;  // retained

  LXSArrayType* initWithBaseType(LXSType* baseType) {
    return ks::send<LXSArrayType*>(this, ks::sel<"initWithBaseType:">(), baseType);
  }
  LXSType* baseType() { return ks::send<LXSType*>(this, ks::sel<"baseType">()); }
};

struct LXSCompositeType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* compositeTypeWithFields(KSDictionary* fields) {
      return ks::send<Self*>(this, ks::sel<"compositeTypeWithFields:">(), fields);
    }
  };
  KS_CLASS_FACE(LXSCompositeType)

  KSDictionary* _fields;  // field name to LXSType, retained

  LXSCompositeType* initWithFields(KSDictionary* fields) {
    return ks::send<LXSCompositeType*>(this, ks::sel<"initWithFields:">(), fields);
  }
  KSDictionary* fields() { return ks::send<KSDictionary*>(this, ks::sel<"fields">()); }
};

struct LXSProcType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* procTypeWithArgumentTypes_variable_returnType(KSArray* argumentTypes, BOOL variable, LXSType* returnType) {
      return ks::send<Self*>(this, ks::sel<"procTypeWithArgumentTypes:variable:returnType:">(), argumentTypes,
                             variable, returnType);
    }
  };
  KS_CLASS_FACE(LXSProcType)

  KSArray* _argumentTypes;  // retained; nil for none
  char _variableNumber;     // takes further arguments
  LXSType* _returnType;     // retained; nil for void

  LXSProcType* initWithArgumentTypes_variable_returnType(KSArray* argumentTypes, BOOL variable,
                                                         LXSType* returnType) {
    return ks::send<LXSProcType*>(this, ks::sel<"initWithArgumentTypes:variable:returnType:">(), argumentTypes,
                                  variable, returnType);
  }
  KSArray* argumentTypes() { return ks::send<KSArray*>(this, ks::sel<"argumentTypes">()); }
  BOOL isVariable() { return ks::send<BOOL>(this, ks::sel<"isVariable">()); }
  LXSType* returnType() { return ks::send<LXSType*>(this, ks::sel<"returnType">()); }
};

struct LXSTypeType : LXSType {
  template <class Self>
  struct Meta : LXSType::Meta<Self> {
    Self* typeTypeWithType(LXSType* type) { return ks::send<Self*>(this, ks::sel<"typeTypeWithType:">(), type); }
  };
  KS_CLASS_FACE(LXSTypeType)

  LXSType* _type;  // retained

  LXSTypeType* initWithType(LXSType* type) { return ks::send<LXSTypeType*>(this, ks::sel<"initWithType:">(), type); }
  LXSType* type() { return ks::send<LXSType*>(this, ks::sel<"type">()); }
};
