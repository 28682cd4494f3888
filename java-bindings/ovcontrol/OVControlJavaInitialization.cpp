// The registration entry of the control layer's Java binding: the 30 Java
// classes of brisen.amberlin.ovcontrol with the runtime class each stands
// for and its constructor table, then the Java names of the selectors.
// The tables are kept for the life of the process (the registry keeps the
// constructor tables by reference) and are registered in their order: a
// later row never undoes an earlier one, and a refused row is the
// registry's complaint while the entry goes on.
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "java-bindings/ovcontrol/OVControlJava.h"
#include "ovcontrol/OVFault.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleBindingEntry.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleObjects.h"

void _OVControlJavaRegisterNatives(JNIEnv* ee);

namespace {

struct Constructor {
  const char* selector;
  const char* javaSignature;
};

struct ClassRow {
  const char* javaName;
  const char* obrtName;
  std::initializer_list<Constructor> constructors;
};

constexpr const char* kRecordInit = "initWithEditingContext:classDescription:globalID:";
constexpr const char* kRecordArguments =
    "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/OVClassDescription;"
    "Lbrisen/amberlin/ovcontrol/OVGlobalID;)";
constexpr const char* kQualifierArrayInit = "initWithQualifierArray:";
constexpr const char* kQualifierArrayArguments = "(Lbrisen/amberlin/keelson/KSArray;)";

const ClassRow classRows[] = {
    {"brisen/amberlin/ovcontrol/OVTemporaryGlobalID", "OVTemporaryGlobalID", {{"init", "()"}}},
    {"brisen/amberlin/ovcontrol/OVNullValue", "OVNull", {}},
    {"brisen/amberlin/ovcontrol/OVGenericRecord", "OVGenericRecord", {{kRecordInit, kRecordArguments}}},
    {"brisen/amberlin/ovcontrol/OVNotQualifier", "OVNotQualifier",
     {{"initWithQualifier:", "(Lbrisen/amberlin/ovcontrol/OVQualifier;)"}}},
    {"brisen/amberlin/ovcontrol/OVKeyGlobalID", "OVKeyGlobalID", {}},
    {"brisen/amberlin/ovcontrol/OVEditingContext", "OVEditingContext",
     {{"initWithParentObjectStore:", "(Lbrisen/amberlin/ovcontrol/OVObjectStore;)"}, {"init", "()"}}},
    {"brisen/amberlin/ovcontrol/OVKeyValueUnarchiver", "OVKeyValueUnarchiver",
     {{"initWithDictionary:", "(Lbrisen/amberlin/keelson/KSDictionary;)"}}},
    {"brisen/amberlin/ovcontrol/OVDataSource", "OVDataSource", {}},
    {"brisen/amberlin/ovcontrol/OVSortOrdering", "OVSortOrdering",
     {{"initWithKey:selector:", "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSSelector;)"}}},
    {"brisen/amberlin/ovcontrol/OVDelayedObserver", "OVDelayedObserver", {}},
    {"brisen/amberlin/ovcontrol/OVGlobalID", "OVGlobalID", {}},
    {"brisen/amberlin/ovcontrol/OVObjectStoreCoordinator", "OVObjectStoreCoordinator", {{"init", "()"}}},
    {"brisen/amberlin/ovcontrol/OVCooperatingObjectStore", "OVCooperatingObjectStore", {}},
    {"brisen/amberlin/ovcontrol/OVAndQualifier", "OVAndQualifier", {{kQualifierArrayInit, kQualifierArrayArguments}}},
    {"brisen/amberlin/ovcontrol/OVDelayedObserverQueue", "OVDelayedObserverQueue", {}},
    {"brisen/amberlin/ovcontrol/OVObserverCenter", "OVObserverCenter", {}},
    {"brisen/amberlin/ovcontrol/OVClassDescription", "OVClassDescription", {}},
    {"brisen/amberlin/ovcontrol/OVKeyComparisonQualifier", "OVKeyComparisonQualifier",
     {{"initWithLeftKey:operatorSelector:rightKey:",
       "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSSelector;Ljava/lang/String;)"}}},
    {"brisen/amberlin/ovcontrol/OVKeyValueQualifier", "OVKeyValueQualifier",
     {{"initWithKey:operatorSelector:value:",
       "(Ljava/lang/String;Lbrisen/amberlin/keelson/KSSelector;Ljava/lang/Object;)"}}},
    {"brisen/amberlin/ovcontrol/OVQualifier", "OVQualifier", {}},
    {"brisen/amberlin/ovcontrol/OVQualifierVariable", "OVQualifierVariable", {{"initWithKey:", "(Ljava/lang/String;)"}}},
    {"brisen/amberlin/ovcontrol/OVDetailDataSource", "OVDetailDataSource",
     {{"initWithMasterClassDescription:detailKey:", "(Lbrisen/amberlin/ovcontrol/OVClassDescription;Ljava/lang/String;)"},
      {"initWithMasterDataSource:detailKey:", "(Lbrisen/amberlin/ovcontrol/OVDataSource;Ljava/lang/String;)"}}},
    {"brisen/amberlin/ovcontrol/OVFetchSpecification", "OVFetchSpecification",
     {{"init", "()"},
      {"initWithEntityName:qualifier:sortOrderings:usesDistinct:isDeep:hints:",
       "(Ljava/lang/String;Lbrisen/amberlin/ovcontrol/OVQualifier;Lbrisen/amberlin/keelson/KSArray;ZZ"
       "Lbrisen/amberlin/keelson/KSDictionary;)"},
      {"initWithEntityName:qualifier:sortOrderings:",
       "(Ljava/lang/String;Lbrisen/amberlin/ovcontrol/OVQualifier;Lbrisen/amberlin/keelson/KSArray;)"}}},
    {"brisen/amberlin/ovcontrol/OVArrayDataSource", "OVArrayDataSource",
     {{"initWithClassDescription:editingContext:",
       "(Lbrisen/amberlin/ovcontrol/OVClassDescription;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"}}},
    {"brisen/amberlin/ovcontrol/OVCustomObject", "OVCustomObject", {{kRecordInit, kRecordArguments}}},
    {"brisen/amberlin/ovcontrol/OVKeyValueArchiver", "OVKeyValueArchiver", {}},
    {"brisen/amberlin/ovcontrol/OVObserverProxy", "OVObserverProxy",
     {{"initWithTarget:action:priority:", "(Ljava/lang/Object;Lbrisen/amberlin/keelson/KSSelector;I)"}}},
    {"brisen/amberlin/ovcontrol/OVFaultHandler", "OVFaultHandler", {}},
    {"brisen/amberlin/ovcontrol/OVObjectStore", "OVObjectStore", {}},
    {"brisen/amberlin/ovcontrol/OVOrQualifier", "OVOrQualifier", {{kQualifierArrayInit, kQualifierArrayArguments}}},
};

struct SelectorRow {
  const char* javaName;
  const char* selector;
  const char* javaSignature;  // only for a name several overloads share
};

const SelectorRow selectorRows[] = {
    {"addObjectToBothSidesOfRelationshipWithKey", "addObject:toBothSidesOfRelationshipWithKey:", nullptr},
    {"addObjectToPropertyWithKey", "addObject:toPropertyWithKey:", nullptr},
    {"referenceToEncodeForObject", "archiver:referenceToEncodeForObject:", nullptr},
    {"awakeFromFetch", "awakeFromFetchInEditingContext:", nullptr},
    {"awakeFromInsertion", "awakeFromInsertionInEditingContext:", nullptr},
    {"awakeObjectFromFetch", "awakeObject:fromFetchInEditingContext:", nullptr},
    {"awakeObjectFromInsertion", "awakeObject:fromInsertionInEditingContext:", nullptr},
    {"editingContextDidForgetObjectWithGlobalID", "editingContext:didForgetObjectWithGlobalID:", nullptr},
    {"editingContextPresentErrorMessage", "editingContext:presentErrorMessage:", nullptr},
    {"editingContextShouldContinueFetching",
     "editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:", nullptr},
    {"editingContextShouldFetchObjects", "editingContext:shouldFetchObjectsDescribedByFetchSpecification:", nullptr},
    {"editingContextShouldInvalidateObject", "editingContext:shouldInvalidateObject:globalID:", nullptr},
    {"editingContextShouldMergeChangesForObject", "editingContext:shouldMergeChangesForObject:", nullptr},
    {"editingContextShouldPresentException", "editingContext:shouldPresentException:", nullptr},
    {"encodeObjectWithCoder", "encodeObject:withCoder:", nullptr},
    {"faultForRawRow", "faultForRawRow:entityNamed:", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;"},
    {"faultForRawRow", "faultForRawRow:entityNamed:editingContext:",
     "(Ljava/lang/Object;Ljava/lang/String;Lbrisen/amberlin/ovcontrol/OVEditingContext;)Ljava/lang/Object;"},
    {"filterArrayWithQualifier", "filterArray:withQualifier:", nullptr},
    {"filteredArrayWithQualifier", "filteredArray:withQualifier:", nullptr},
    {"handleTakeValueForUnboundKey", "handleTakeValue:forUnboundKey:", nullptr},
    {"initObjectWithCoder", "initObject:withCoder:", nullptr},
    {"initFetchSpec", "initWithEntityName:qualifier:sortOrderings:usesDistinct:isDeep:hints:", nullptr},
    {"insertObjectWithGlobalID", "insertObject:withGlobalID:", nullptr},
    {"nullValue", "null", nullptr},
    {"objectsWithFetchSpecification", "objectsWithFetchSpecification:",
     "(Lbrisen/amberlin/ovcontrol/OVFetchSpecification;)Lbrisen/amberlin/keelson/KSArray;"},
    {"objectsWithFetchSpecification", "objectsWithFetchSpecification:editingContext:",
     "(Lbrisen/amberlin/ovcontrol/OVFetchSpecification;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"
     "Lbrisen/amberlin/keelson/KSArray;"},
    {"removeObjectFromBothSidesOfRelationshipWithKey", "removeObject:fromBothSidesOfRelationshipWithKey:", nullptr},
    {"removeObjectFromPropertyWithKey", "removeObject:fromPropertyWithKey:", nullptr},
    {"respondsToSelectorForFault", "respondsToSelector:forFault:", nullptr},
    {"sortArrayUsingKeyOrderArray", "sortArray:usingKeyOrderArray:", nullptr},
    {"sortedArrayUsingKeyOrderArray", "sortedArray:usingKeyOrderArray:", nullptr},
    {"takeStoredValueForKey", "takeStoredValue:forKey:", nullptr},
    {"takeValueForKey", "takeValue:forKey:", nullptr},
    {"takeValueForKeyPath", "takeValue:forKeyPath:", nullptr},
    {"unableToSetNullForKey", "unableToSetNilForKey:", nullptr},
    {"unarchiverObjectForReference", "unarchiver:objectForReference:", nullptr},
};

// The Java validation methods implement the raising selectors, so that the
// returning operations reach a Java override (OVCustomObject+OVValidation).
const SelectorRow validationRows[] = {
    {"validateForDelete", "raisingValidateForDelete", nullptr},
    {"validateForInsert", "raisingValidateForInsert", nullptr},
    {"validateForSave", "raisingValidateForSave", nullptr},
    {"validateForUpdate", "raisingValidateForUpdate", nullptr},
    {"validateValueForKey", "raisingValidateValue:forKey:", nullptr},
    {"validateTakeValueForKeyPath", "validateTakeValue:forKeyPath:", nullptr},
    {"createInstanceWithEditingContext", "createInstanceWithEditingContext:globalID:zone:", nullptr},
};

// The constructor tables, made once with their selectors and kept.
const std::vector<std::vector<BRIDGEConstructorEntry>>& constructorTables() {
  static const std::vector<std::vector<BRIDGEConstructorEntry>> tables = [] {
    std::vector<std::vector<BRIDGEConstructorEntry>> made;
    for (const ClassRow& row : classRows) {
      std::vector<BRIDGEConstructorEntry> entries;
      for (const Constructor& each : row.constructors)
        entries.push_back({sel_registerName(each.selector), each.javaSignature});
      made.push_back(std::move(entries));
    }
    return made;
  }();
  return tables;
}

void registerEverything() {
  const auto& tables = constructorTables();
  for (size_t i = 0; i < std::size(classRows); ++i) {
    const std::vector<BRIDGEConstructorEntry>& table = tables[i];
    KSSetJavaClassAndConstructorsForObrtClass(classRows[i].javaName, classRows[i].obrtName,
                                              static_cast<int32_t>(table.size()), table.empty() ? nullptr : table.data());
  }
  trestle::registerSelectorRows(selectorRows);
  _InitializeOVControlJava();
  _OVControlJavaRegisterNatives(javavm::EE());
}

}  // namespace

extern "C" jobject _OVFaultToJavaHandle(id fault) {
  // A fault answers its target's class without firing.
  Class target = ks::send<Class>(fault, ks::sel<"class">());
  jclass javaClass = KSObrtClassToJavaClass(target);
  _BRIDGEReplaceRetainReleaseMethods(target);
  return KSCreateExplicitJavaWrapper(fault, javaClass);
}

extern "C" void _InitializeOVControlJava(void) {
  JAVAKVCKeyValueInitialization();
  // No Java class of this name exists: the mapping only gives faults their
  // conversion to Java, and nothing converts back to OVFault.
  KSSetJavaClassMappings("-FakeJavaClassName", "OVFault", nullptr, _OVFaultToJavaHandle);
  _BRIDGEReplaceRetainReleaseMethods(ks::send<Class>(ks::classAsObject(&OVFault::_obrt_class), ks::sel<"class">()));
  trestle::registerSelectorRows(validationRows);
}

// In a pool of its own, which a raise inside the entry does not leave
// pushed (trestle::runInOwnPool).
extern "C" JNIEXPORT void OVControlJavaInitialization(void) {
  // Binding the natives initializes each Java class, whose static
  // initializer asks KSRuntime to load this library again before the first
  // load is recorded: that call, and any later one, finds the work done.
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) return;
  trestle::runInOwnPool(registerEverything);
}
