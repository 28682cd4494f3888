// The registration entry of the access layer's Java binding: the 25 Java
// classes of brisen.amberlin.ovaccess with the runtime class each stands
// for and its constructor table, then the Java names of the selectors
// whose Java methods are not named after their first keyword (the
// delegates' methods above all), then _InitializeOVAccessJava. The
// registry keeps the constructor tables by reference, so they are static;
// selectors exist only once registered with the runtime, so each table's
// are stored just before its registration. A refused row is the
// registry's complaint and the entry goes on.
#include <jni.h>

#include <atomic>
#include <cstdint>

#include "java-bindings/ovaccess/OVAccessJava.h"
#include "keelson/os/KSNotificationCenter.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleBindingEntry.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleSelectorRegistry.h"

void _OVAccessJavaRegisterNatives(JNIEnv* ee);

namespace {

struct ClassRow {
  const char* javaName;
  const char* obrtName;
  const char* const* selectors;  // the init selector of each entry
  BRIDGEConstructorEntry* constructors;
  int32_t count;
};

const char* const databaseChannelSelectors[] = {"initWithDatabaseContext:"};
BRIDGEConstructorEntry databaseChannelConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVDatabaseContext;)"}};
const char* const sqlExpressionSelectors[] = {"initWithEntity:"};
BRIDGEConstructorEntry sqlExpressionConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVEntity;)"}};
const char* const adaptorSelectors[] = {"initWithName:"};
BRIDGEConstructorEntry adaptorConstructors[] = {{nullptr, "(Ljava/lang/String;)"}};
const char* const databaseSelectors[] = {"initWithAdaptor:", "initWithModel:"};
BRIDGEConstructorEntry databaseConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovaccess/OVAdaptor;)"},
    {nullptr, "(Lbrisen/amberlin/ovaccess/OVModel;)"}};
const char* const joinSelectors[] = {"initWithSourceAttribute:destinationAttribute:"};
BRIDGEConstructorEntry joinConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovaccess/OVAttribute;Lbrisen/amberlin/ovaccess/OVAttribute;)"}};
const char* const accessFaultHandlerSelectors[] = {"initWithGlobalID:databaseContext:editingContext:"};
BRIDGEConstructorEntry accessFaultHandlerConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"}};
const char* const relationshipSelectors[] = {"initWithPropertyList:owner:"};
BRIDGEConstructorEntry relationshipConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}};
const char* const entityClassDescriptionSelectors[] = {"initWithEntity:"};
BRIDGEConstructorEntry entityClassDescriptionConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVEntity;)"}};
const char* const adaptorOperationSelectors[] = {"initWithEntity:"};
BRIDGEConstructorEntry adaptorOperationConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVEntity;)"}};
const char* const modelSelectors[] = {"initWithContentsOfFile:", "initWithTableOfContentsPropertyList:path:"};
BRIDGEConstructorEntry modelConstructors[] = {
    {nullptr, "(Ljava/lang/String;)"},
    {nullptr, "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/String;)"}};
const char* const storedProcedureSelectors[] = {"initWithPropertyList:owner:", "initWithName:"};
BRIDGEConstructorEntry storedProcedureConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"},
    {nullptr, "(Ljava/lang/String;)"}};
const char* const adaptorContextSelectors[] = {"initWithAdaptor:"};
BRIDGEConstructorEntry adaptorContextConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVAdaptor;)"}};
const char* const attributeSelectors[] = {"initWithPropertyList:owner:"};
BRIDGEConstructorEntry attributeConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}};
const char* const databaseOperationSelectors[] = {"initWithGlobalID:object:entity:"};
BRIDGEConstructorEntry databaseOperationConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVGlobalID;Ljava/lang/Object;Lbrisen/amberlin/ovaccess/OVEntity;)"}};
const char* const databaseDataSourceSelectors[] = {
    "initWithEditingContext:entityName:fetchSpecificationName:",
    "initWithEditingContext:entityName:"};
BRIDGEConstructorEntry databaseDataSourceConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Ljava/lang/String;Ljava/lang/String;)"},
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Ljava/lang/String;)"}};
const char* const sqlQualifierSelectors[] = {"initWithEntity:qualifierFormat:"};
BRIDGEConstructorEntry sqlQualifierConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovaccess/OVEntity;Ljava/lang/String;)"}};
const char* const accessArrayFaultHandlerSelectors[] = {
    "initWithSourceGlobalID:relationshipName:databaseContext:editingContext:"};
BRIDGEConstructorEntry accessArrayFaultHandlerConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;Ljava/lang/String;Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"}};
const char* const databaseContextSelectors[] = {"initWithDatabase:"};
BRIDGEConstructorEntry databaseContextConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVDatabase;)"}};
const char* const adaptorChannelSelectors[] = {"initWithAdaptorContext:"};
BRIDGEConstructorEntry adaptorChannelConstructors[] = {{nullptr, "(Lbrisen/amberlin/ovaccess/OVAdaptorContext;)"}};
const char* const entitySelectors[] = {"initWithPropertyList:owner:"};
BRIDGEConstructorEntry entityConstructors[] = {{nullptr, "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}};
const char* const autoMorphedObjectSelectors[] = {"initWithEditingContext:classDescription:globalID:"};
BRIDGEConstructorEntry autoMorphedObjectConstructors[] = {
    {nullptr, "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/OVClassDescription;Lbrisen/amberlin/ovcontrol/OVGlobalID;)"}};

const ClassRow classRows[] = {
    {"brisen/amberlin/ovaccess/OVDatabaseChannel", "OVDatabaseChannel",
     databaseChannelSelectors, databaseChannelConstructors, 1},
    {"brisen/amberlin/ovaccess/OVSQLExpression", "OVSQLExpression",
     sqlExpressionSelectors, sqlExpressionConstructors, 1},
    {"brisen/amberlin/ovaccess/OVAdaptor", "OVAdaptor", adaptorSelectors, adaptorConstructors, 1},
    {"brisen/amberlin/ovaccess/OVDatabase", "OVDatabase", databaseSelectors, databaseConstructors, 2},
    {"brisen/amberlin/ovaccess/OVJoin", "OVJoin", joinSelectors, joinConstructors, 1},
    {"brisen/amberlin/ovaccess/OVModelGroup", "OVModelGroup", nullptr, nullptr, 0},
    {"brisen/amberlin/ovaccess/OVAccessFaultHandler", "OVAccessFaultHandler",
     accessFaultHandlerSelectors, accessFaultHandlerConstructors, 1},
    {"brisen/amberlin/ovaccess/OVRelationship", "OVRelationship", relationshipSelectors, relationshipConstructors, 1},
    {"brisen/amberlin/ovaccess/OVEntityClassDescription", "OVEntityClassDescription",
     entityClassDescriptionSelectors, entityClassDescriptionConstructors, 1},
    {"brisen/amberlin/ovaccess/OVAdaptorOperation", "OVAdaptorOperation",
     adaptorOperationSelectors, adaptorOperationConstructors, 1},
    {"brisen/amberlin/ovaccess/OVModel", "OVModel", modelSelectors, modelConstructors, 2},
    {"brisen/amberlin/ovaccess/OVStoredProcedure", "OVStoredProcedure",
     storedProcedureSelectors, storedProcedureConstructors, 2},
    {"brisen/amberlin/ovaccess/OVAdaptorContext", "OVAdaptorContext",
     adaptorContextSelectors, adaptorContextConstructors, 1},
    {"brisen/amberlin/ovaccess/OVAttribute", "OVAttribute", attributeSelectors, attributeConstructors, 1},
    {"brisen/amberlin/ovaccess/OVDatabaseOperation", "OVDatabaseOperation",
     databaseOperationSelectors, databaseOperationConstructors, 1},
    {"brisen/amberlin/ovaccess/OVDatabaseDataSource", "OVDatabaseDataSource",
     databaseDataSourceSelectors, databaseDataSourceConstructors, 2},
    {"brisen/amberlin/ovaccess/OVSQLQualifier", "OVSQLQualifier", sqlQualifierSelectors, sqlQualifierConstructors, 1},
    {"brisen/amberlin/ovaccess/OVAccessGenericFaultHandler", "OVAccessGenericFaultHandler", nullptr, nullptr, 0},
    {"brisen/amberlin/ovaccess/OVAccessArrayFaultHandler", "OVAccessArrayFaultHandler",
     accessArrayFaultHandlerSelectors, accessArrayFaultHandlerConstructors, 1},
    {"brisen/amberlin/ovaccess/OVDatabaseContext", "OVDatabaseContext",
     databaseContextSelectors, databaseContextConstructors, 1},
    {"brisen/amberlin/ovaccess/OVAdaptorChannel", "OVAdaptorChannel",
     adaptorChannelSelectors, adaptorChannelConstructors, 1},
    {"brisen/amberlin/ovaccess/OVEntity", "OVEntity", entitySelectors, entityConstructors, 1},
    {"brisen/amberlin/ovaccess/OVLoginPanel", "OVLoginPanel", nullptr, nullptr, 0},
    {"brisen/amberlin/ovaccess/OVUtilities", "OVUtilities", nullptr, nullptr, 0},
    {"brisen/amberlin/ovaccess/OVAutoMorphedObject", "OVAutoMorphedObject",
     autoMorphedObjectSelectors, autoMorphedObjectConstructors, 1},
};

struct SelectorRow {
  const char* javaName;
  const char* selector;
  const char* javaSignature;  // only for a name several overloads share
};

const SelectorRow selectorRows[] = {
    {"adaptorFetchedValueForValue", "adaptor:fetchedValueForValue:attribute:", nullptr},
    {"adaptorChannelDidEvaluateExpression", "adaptorChannel:didEvaluateExpression:", nullptr},
    {"adaptorChannelDidExecuteStoredProcedure", "adaptorChannel:didExecuteStoredProcedure:withValues:", nullptr},
    {"adaptorChannelDidFetchRow", "adaptorChannel:didFetchRow:", nullptr},
    {"adaptorChannelDidPerformOperations", "adaptorChannel:didPerformOperations:exception:", nullptr},
    {"adaptorChannelDidSelectAttributes", "adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:",
     nullptr},
    {"adaptorChannelShouldEvaluateExpression", "adaptorChannel:shouldEvaluateExpression:", nullptr},
    {"adaptorChannelShouldExecuteStoredProcedure", "adaptorChannel:shouldExecuteStoredProcedure:withValues:", nullptr},
    {"adaptorChannelShouldReturnValuesForStoredProcedure", "adaptorChannel:shouldReturnValuesForStoredProcedure:",
     nullptr},
    {"adaptorChannelShouldSelectAttributes", "adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:",
     nullptr},
    {"adaptorChannelWillPerformOperations", "adaptorChannel:willPerformOperations:", nullptr},
    {"addJoinClause", "addJoinClauseWithLeftName:rightName:joinSemantic:", nullptr},
    {"addModelWithPath", "addModelWithFile:", nullptr},
    {"appendItemToListString", "appendItem:toListString:", nullptr},
    {"assembleJoinClause", "assembleJoinClauseWithLeftName:rightName:joinSemantic:", nullptr},
    {"databaseContextDidFetchObjects", "databaseContext:didFetchObjects:fetchSpecification:editingContext:", nullptr},
    {"databaseContextDidSelectObjects", "databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:",
     nullptr},
    {"databaseContextFailedToFetchObject", "databaseContext:failedToFetchObject:globalID:", nullptr},
    {"databaseContextNewPrimaryKey", "databaseContext:newPrimaryKeyForObject:entity:", nullptr},
    {"databaseContextShouldFetchArrayFault", "databaseContext:shouldFetchArrayFault:", nullptr},
    {"databaseContextShouldFetchObjectFault", "databaseContext:shouldFetchObjectFault:", nullptr},
    {"databaseContextShouldFetchObjects", "databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:",
     nullptr},
    {"databaseContextShouldInvalidateObjectWithGlobalID", "databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:",
     nullptr},
    {"databaseContextShouldLockObjectWithGlobalID", "databaseContext:shouldLockObjectWithGlobalID:snapshot:", nullptr},
    {"databaseContextShouldRaiseExceptionForLockFailure", "databaseContext:shouldRaiseExceptionForLockFailure:",
     nullptr},
    {"databaseContextShouldSelectObjects", "databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:",
     nullptr},
    {"databaseContextShouldUpdateCurrentSnapshot", "databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:",
     nullptr},
    {"databaseContextShouldUsePessimisticLock", "databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:",
     nullptr},
    {"databaseContextWillOrderAdaptorOperations", "databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:",
     nullptr},
    {"databaseContextWillPerformAdaptorOperations", "databaseContext:willPerformAdaptorOperations:adaptorChannel:",
     nullptr},
    {"databaseContextWillRunLoginPanelToOpenDatabaseChannel", "databaseContext:willRunLoginPanelToOpenDatabaseChannel:",
     nullptr},
    {"connectWithModelNamed", "editingContext:connectWithModelNamed:connectionInfo:", nullptr},
    {"databaseContextForModelNamed", "editingContext:databaseContextForModelNamed:", nullptr},
    {"destinationKeyForSourceObject", "editingContext:destinationKeyForSourceObject:relationshipNamed:", nullptr},
    {"entityForClass", "editingContext:entityForClass:", nullptr},
    {"entityForObject", "editingContext:entityForObject:", nullptr},
    {"entityNamed", "editingContext:entityNamed:", nullptr},
    {"executeStoredProcedureNamed", "editingContext:executeStoredProcedureNamed:arguments:", nullptr},
    {"localInstanceOfObject", "editingContext:localInstanceOfObject:", nullptr},
    {"localInstancesOfObjects", "editingContext:localInstancesOfObjects:", nullptr},
    {"objectMatchingValues", "editingContext:objectForEntityName:matchingValues:", nullptr},
    {"objectWithPrimaryKey", "editingContext:objectForEntityName:primaryKey:", nullptr},
    {"objectWithPrimaryKeyValue", "editingContext:objectForEntityName:primaryKeyValue:", nullptr},
    {"objectFromRawRow", "editingContext:objectForEntityName:rawRow:", nullptr},
    {"objectMatchingKeyAndValue", "editingContext:objectForEntityNamed:matchingKey:value:", nullptr},
    {"objectWithQualifierFormat", "editingContext:objectForEntityNamed:qualifierFormat:args:", nullptr},
    {"objectWithFetchSpecificationAndBindings", "editingContext:objectWithEntityNamed:fetchSpecificationNamed:bindings:",
     nullptr},
    {"objectsMatchingKeyAndValue", "editingContext:objectsForEntityName:matchingKey:value:", nullptr},
    {"objectsMatchingValues", "editingContext:objectsForEntityName:matchingValues:", nullptr},
    {"objectsForEntityNamed", "editingContext:objectsForEntityNamed:", nullptr},
    {"objectsWithQualifierFormat", "editingContext:objectsForEntityNamed:qualifierFormat:args:", nullptr},
    {"objectsOfClass", "editingContext:objectsOfClass:", nullptr},
    {"objectsWithFetchSpecificationAndBindings", "editingContext:objectsWithEntityNamed:fetchSpecificationNamed:bindings:",
     nullptr},
    {"primaryKeyForObject", "editingContext:primaryKeyForObject:", nullptr},
    {"rawRowsMatchingKeyAndValue", "editingContext:rawRowsForEntityName:matchingKey:value:", nullptr},
    {"rawRowsMatchingValues", "editingContext:rawRowsForEntityName:matchingValues:", nullptr},
    {"rawRowsWithQualifierFormat", "editingContext:rawRowsForEntityName:qualifierFormat:args:", nullptr},
    {"rawRowsForSQL", "editingContext:rawRowsForModelName:SQL:", nullptr},
    {"rawRowsForStoredProcedureNamed", "editingContext:rawRowsForStoredProcedureNamed:arguments:", nullptr},
    {"modelGroup", "editingContextModelGroup:", nullptr},
    {"classForObjectWithGlobalID", "entity:classForObjectWithGlobalID:", nullptr},
    {"failedToLookupClassNamed", "entity:failedToLookupClassNamed:", nullptr},
    {"relationshipForRow", "entity:relationshipForRow:relationship:", nullptr},
    {"formatValueForAttribute", "formatValue:forAttribute:", nullptr},
    {"initWithEditingContextEntityName", "initWithEditingContext:entityName:", nullptr},
    {"initWithEditingContextEntityNameFetchSpecificationName", "initWithEditingContext:entityName:fetchSpecificationName:",
     nullptr},
    {"isObjectLockedWithGlobalID", "isObjectLockedWithGlobalID:", "(Lbrisen/amberlin/ovcontrol/OVGlobalID;)Z"},
    {"isObjectLockedWithGlobalID", "isObjectLockedWithGlobalID:editingContext:",
     "(Lbrisen/amberlin/ovcontrol/OVGlobalID;Lbrisen/amberlin/ovcontrol/OVEditingContext;)Z"},
    {"linkAfterHandler", "linkAfter:usingGeneration:", nullptr},
    {"modelGroupEntityNamed", "modelGroup:entityNamed:", nullptr},
    {"qualifierMigratedFromEntity", "qualifier:migratedFromEntity:relationshipPath:", nullptr},
    {"recordSnapshotForGlobalID", "recordSnapshot:forGlobalID:", nullptr},
    {"recordSnapshotForSourceGlobalID", "recordSnapshot:forSourceGlobalID:relationshipName:", nullptr},
    {"relationshipFailedToLookupDestinationWithName", "relationship:failedToLookupDestinationNamed:", nullptr},
    {"sqlPatternFromShellPatternWithEscapeCharacter", "sqlPatternFromShellPattern:withEscapeCharacter:", nullptr},
    {"sqlStringForValue", "sqlStringForValue:attributeNamed:",
     "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/String;"},
    {"sqlStringForValue", "sqlStringForValue:caseInsensitiveLikeKey:",
     "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"},
    {"updateValuesInRowDescribedByQualifier", "updateValues:inRowDescribedByQualifier:entity:", nullptr},
    {"updateValuesInRowsDescribedByQualifier", "updateValues:inRowsDescribedByQualifier:entity:", nullptr},
};

void registerClasses() {
  for (const ClassRow& row : classRows) {
    for (int32_t i = 0; i < row.count; ++i) row.constructors[i].selector = sel_registerName(row.selectors[i]);
    KSSetJavaClassAndConstructorsForObrtClass(row.javaName, row.obrtName, row.count, row.constructors);
  }
}

std::atomic<bool> observing{false};

void registerEverything(bool first) {
  registerClasses();
  trestle::registerSelectorRows(selectorRows);
  _InitializeOVAccessJava();
  // Bound once: a second binding would only bind the same functions again.
  if (first) _OVAccessJavaRegisterNatives(javavm::EE());
}

}  // namespace

extern "C" void _InitializeOVAccessJava(void) {
  // A method of the model group's delegate that no runtime class has, so
  // that the default rule cannot find it on a class.
  KSSetJavaMethodForObrtSelector("subEntityForEntity", sel_registerName("subEntityForEntity:primaryKey:"));
  KSSetJavaMethodForObrtSelector("fetchRow", sel_registerName("fetchRowWithZone:"));
  // One observer for the process: a second entry must not make every
  // entity load run the hook twice.
  if (observing.exchange(true)) return;
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      ks::classAsObject(&OVEntity::_obrt_class), sel_registerName("_ovAccessJavaEntityLoaded:"),
      OVEntityLoadedNotification, nil);
}

// In a pool of its own, which an exception a row raises does not leave
// pushed (trestle::BindingEntry).
extern "C" JNIEXPORT void OVAccessJavaInitialization(void) {
  static trestle::BindingEntry entry;
  entry.run(registerEverything);
}
