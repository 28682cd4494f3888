// The class registry: which Java class stands for which runtime class,
// which constructors map to which init selectors, and which Java classes
// convert by functions of their own (type mappings). Binding libraries
// call these while they initialize; every conflict is a complaint, never
// an exception, and a refused registration changes nothing.
//
//   static const BRIDGEConstructorEntry constructors[] = {{sel_registerName("initWithName:"), "(Ljava/lang/String;)"}};
//   KSSetJavaClassAndConstructorsForObrtClass("sample/Thing", "Thing", 1, constructors);
#pragma once

#include "trestle/TrestleMappingRecords.h"

extern "C" {

// A class mapping; null (with a complaint) when the class or the Java name
// already has a record of its own.
JavaInfo* KSSetJavaClassForObrtClass(const char* javaClassName, Class cls);
// The registration of a binding library's class by the runtime class's
// name, with its constructor table (kept by reference).
void KSSetJavaClassAndConstructorsForObrtClass(const char* javaClassName, const char* obrtClassName, int32_t count,
                                               const BRIDGEConstructorEntry* constructorTable);
// A class mapping converting by the two functions.
void KSSetJavaClassMappings(const char* javaClassName, const char* obrtClassName, KSFromJavaFunction fromJava,
                            KSToJavaFunction toJava);
// As above, but several runtime classes may map to one Java class: the
// latest registration converts from Java, each class to Java by its own.
void KSSetOverloadedJavaClassMappings(const char* javaClassName, const char* obrtClassName,
                                      KSFromJavaFunction fromJava, KSToJavaFunction toJava);
// A type mapping: the Java class's values convert to a runtime value of
// size bytes (0: one plain word).
JavaInfo* BRIDGESetJavaTypeMapping(const char* javaClassName, BRIDGEConversionFunction fromJava,
                                   KSFrameToJavaFunction toJava, int32_t size);
// The runtime type string a type mapping's values have in signatures.
void BRIDGESetObrtTypeStringForJavaClass(const char* javaClassName, const char* typeString);
// Obsolete form of BRIDGESetJavaTypeMapping (size 0), with a complaint.
void KSSetJavaTypeMappings(const char* javaClassName, BRIDGEConversionFunction fromJava,
                           KSFrameToJavaFunction toJava);
// Start step of the class registry: nothing to prepare.
void ClassInitialization(void);
}
