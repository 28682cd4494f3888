// The access layer's binding in use: Java loads libOVAccessJava.so by name
// the first time the driver touches the package, on the bridge's machine
// (-Xcheck:jni, a warning fails the test). The Java driver
// (ovaccessjavatest.OVAccessDriver) runs the cases Java can see for
// itself; the cases here look at the registrations, the log and the
// runtime side of what it did.
#include <gtest/gtest.h>
#include <jni.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

// A persistent class without a Java class of its own (the entity Plain of
// the test model).
struct OVAJPlainObject : KSObject {
  KS_CLASS_FACE(OVAJPlainObject)
};

namespace {

constexpr const char* kPackage = "brisen/amberlin/ovaccess/";

std::string libraryPath() { return std::string(TARVO_TEST_BUILD_DIR) + "/Executables/libOVAccessJava.so"; }
std::string modelPath() { return std::string(OVACCESSJAVA_TEST_DIR) + "/Kinds.ovmodeld"; }

using trestletest::text;

class Core : public trestletest::BridgeTest {
 protected:
  jclass driver() { return JAVAFindClass(env, "ovaccessjavatest/OVAccessDriver"); }
  jstring call(const char* method, const char* signature = "()Ljava/lang/String;", jobject argument = nullptr) {
    jclass cls = driver();
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(cls, method, signature);
    EXPECT_NE(id, nullptr) << method;
    if (!id) return nullptr;
    auto answer = static_cast<jstring>(argument ? env->CallStaticObjectMethod(cls, id, argument)
                                                : env->CallStaticObjectMethod(cls, id));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      ADD_FAILURE() << method << " threw";
      return nullptr;
    }
    return answer;
  }
  // Checks the driver's count line: every case passed, and some ran.
  void expectPasses(jstring answer) {
    ASSERT_NE(answer, nullptr);
    std::string all = text(env, answer);
    std::printf("%s\n", all.c_str());
    std::string first = all.substr(0, all.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
  // Loads the library the Java way, through the first class touched.
  void load() { ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovaccess/OVDatabase"), nullptr); }
  jclass javaClass(const std::string& simpleName) { return JAVAFindClass(env, (kPackage + simpleName).c_str()); }
};

struct ExpectedConstructor {
  const char* selector;
  const char* signature;
};
struct ExpectedClass {
  const char* name;
  std::vector<ExpectedConstructor> constructors;
};

// The classes and constructor tables as the bridge must have them.
const ExpectedClass expectedClasses[] = {
    {"OVDatabaseChannel", {{"initWithDatabaseContext:", "(Lbrisen/amberlin/ovaccess/OVDatabaseContext;)"}}},
    {"OVSQLExpression", {{"initWithEntity:", "(Lbrisen/amberlin/ovaccess/OVEntity;)"}}},
    {"OVAdaptor", {{"initWithName:", "(Ljava/lang/String;)"}}},
    {"OVDatabase",
     {{"initWithAdaptor:", "(Lbrisen/amberlin/ovaccess/OVAdaptor;)"},
      {"initWithModel:", "(Lbrisen/amberlin/ovaccess/OVModel;)"}}},
    {"OVJoin",
     {{"initWithSourceAttribute:destinationAttribute:", "(Lbrisen/amberlin/ovaccess/OVAttribute;Lbrisen/amberlin/ovaccess/OVAttribute;)"}}},
    {"OVModelGroup", {}},
    {"OVAccessFaultHandler",
     {{"initWithGlobalID:databaseContext:editingContext:", "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"}}},
    {"OVRelationship", {{"initWithPropertyList:owner:", "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}}},
    {"OVEntityClassDescription", {{"initWithEntity:", "(Lbrisen/amberlin/ovaccess/OVEntity;)"}}},
    {"OVAdaptorOperation", {{"initWithEntity:", "(Lbrisen/amberlin/ovaccess/OVEntity;)"}}},
    {"OVModel",
     {{"initWithContentsOfFile:", "(Ljava/lang/String;)"},
      {"initWithTableOfContentsPropertyList:path:", "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/String;)"}}},
    {"OVStoredProcedure",
     {{"initWithPropertyList:owner:", "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"},
      {"initWithName:", "(Ljava/lang/String;)"}}},
    {"OVAdaptorContext", {{"initWithAdaptor:", "(Lbrisen/amberlin/ovaccess/OVAdaptor;)"}}},
    {"OVAttribute", {{"initWithPropertyList:owner:", "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}}},
    {"OVDatabaseOperation",
     {{"initWithGlobalID:object:entity:", "(Lbrisen/amberlin/ovcontrol/OVGlobalID;Ljava/lang/Object;Lbrisen/amberlin/ovaccess/OVEntity;)"}}},
    {"OVDatabaseDataSource",
     {{"initWithEditingContext:entityName:fetchSpecificationName:", "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Ljava/lang/String;Ljava/lang/String;)"},
      {"initWithEditingContext:entityName:", "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Ljava/lang/String;)"}}},
    {"OVSQLQualifier",
     {{"initWithEntity:qualifierFormat:", "(Lbrisen/amberlin/ovaccess/OVEntity;Ljava/lang/String;)"}}},
    {"OVAccessGenericFaultHandler", {}},
    {"OVAccessArrayFaultHandler",
     {{"initWithSourceGlobalID:relationshipName:databaseContext:editingContext:", "(Lbrisen/amberlin/ovcontrol/OVKeyGlobalID;Ljava/lang/String;Lbrisen/amberlin/ovaccess/OVDatabaseContext;Lbrisen/amberlin/ovcontrol/OVEditingContext;)"}}},
    {"OVDatabaseContext", {{"initWithDatabase:", "(Lbrisen/amberlin/ovaccess/OVDatabase;)"}}},
    {"OVAdaptorChannel", {{"initWithAdaptorContext:", "(Lbrisen/amberlin/ovaccess/OVAdaptorContext;)"}}},
    {"OVEntity", {{"initWithPropertyList:owner:", "(Lbrisen/amberlin/keelson/KSDictionary;Ljava/lang/Object;)"}}},
    {"OVLoginPanel", {}},
    {"OVUtilities", {}},
    {"OVAutoMorphedObject",
     {{"initWithEditingContext:classDescription:globalID:", "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/OVClassDescription;Lbrisen/amberlin/ovcontrol/OVGlobalID;)"}}},
};

struct ExpectedName {
  const char* javaName;
  const char* selector;
  const char* javaSignature;
};

// The selector names, the entry's and _InitializeOVAccessJava's two.
const ExpectedName expectedNames[] = {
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
    {"subEntityForEntity", "subEntityForEntity:primaryKey:", nullptr},
    {"fetchRow", "fetchRowWithZone:", nullptr},
};

// The start-up: each class mapped both ways, with its constructor entries.
class Startup : public Core {};

TEST_F(Startup, TheClassesMapBothWaysWithTheirConstructors) {
  load();
  size_t entries = 0;
  for (const ExpectedClass& row : expectedClasses) {
    SCOPED_TRACE(row.name);
    Class cls = obrt_lookUpClass(row.name);
    ASSERT_NE(cls, nullptr);
    jclass java = javaClass(row.name);
    ASSERT_NE(java, nullptr);
    EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(cls), java));
    EXPECT_EQ(KSJavaClassToObrtClass(java, NO), cls);
    for (const ExpectedConstructor& entry : row.constructors) {
      SEL selector = sel_registerName(entry.selector);
      const char* signature = KSGetJavaConstructorSignature(cls, selector);
      ASSERT_NE(signature, nullptr) << entry.selector;
      EXPECT_STREQ(signature, entry.signature) << entry.selector;
      EXPECT_EQ(KSSelectorForJavaConstructor(cls, (std::string(entry.signature) + "V").c_str()), selector);
      ++entries;
    }
  }
  EXPECT_EQ(entries, 25u);
  EXPECT_EQ(std::size(expectedClasses), 25u);
}

TEST_F(Startup, TheSelectorNamesMapBothWays) {
  load();
  EXPECT_EQ(std::size(expectedNames), 81u);
  for (const ExpectedName& row : expectedNames) {
    SCOPED_TRACE(row.selector);
    SEL selector = sel_registerName(row.selector);
    EXPECT_EQ(KSLookupJavaMethodName(row.javaName, row.javaSignature), selector);
    const char* name = nullptr;
    const char* signature = nullptr;
    ASSERT_TRUE(KSGetJavaMethodForSelector(selector, &name, &signature));
    EXPECT_STREQ(name, row.javaName);
    if (row.javaSignature) {
      ASSERT_NE(signature, nullptr);
      EXPECT_STREQ(signature, row.javaSignature);
    }
  }
  // The two overloads of one Java name give two selectors by descriptor.
  EXPECT_NE(KSLookupJavaMethodName("isObjectLockedWithGlobalID", "(Lbrisen/amberlin/ovcontrol/OVGlobalID;)Z"),
            KSLookupJavaMethodName("isObjectLockedWithGlobalID",
                                   "(Lbrisen/amberlin/ovcontrol/OVGlobalID;Lbrisen/amberlin/ovcontrol/OVEditingContext;)Z"));
}

// A Java OVDatabase made with the ODBC adaptor loaded by name reaches
// initWithAdaptor:, and the bridge answers OVModel's signature with
// initWithModel: for the same class.
TEST_F(Startup, ADatabaseIsMadeWithAnAdaptorAndTheOtherConstructorIsKnown) {
  expectPasses(call("runStartup"));
  EXPECT_EQ(KSSelectorForJavaConstructor(obrt_lookUpClass("OVDatabase"), "(Lbrisen/amberlin/ovaccess/OVModel;)"),
            sel_registerName("initWithModel:"));
}

// A second call of the entry registers everything again: the bridge logs
// its duplicate lines and keeps what it had.
TEST_F(Startup, ASecondEntryLogsDuplicatesAndChangesNothing) {
  load();
  auto entry = reinterpret_cast<void (*)()>(
      _KSAddressOfFunctionInLibrary(libraryPath().c_str(), "OVAccessJavaInitialization"));
  ASSERT_NE(entry, nullptr);
  LogCapture log;
  entry();
  EXPECT_GE(log.count("warning: duplicate selector mapping"), 79u);
  EXPECT_GE(log.count("already exists"), 25u);
  EXPECT_EQ(log.count("this will throw an exception soon"), 0u) << "a name changed its selector";
  for (const ExpectedClass& row : expectedClasses)
    EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(obrt_lookUpClass(row.name)), javaClass(row.name))) << row.name;
  EXPECT_EQ(KSLookupJavaMethodName("fetchRow", nullptr), sel_registerName("fetchRowWithZone:"));
}

// The entity-loaded hook: a loaded entity whose class has no Java class of
// its own maps that class to OVAutoMorphedObject; one whose class has a
// Java class (the generic record's) is left alone.
TEST_F(Startup, AnEntityClassWithoutAJavaClassBecomesAutoMorphed) {
  load();
  OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::stringFromText(modelPath()))->autorelease();
  ASSERT_NE(model->entityNamed(ks::stringFromText("Plain")), nullptr);
  ASSERT_NE(model->entityNamed(ks::stringFromText("Kind")), nullptr);
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(obrt_lookUpClass("OVAJPlainObject")), javaClass("OVAutoMorphedObject")));
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(obrt_lookUpClass("OVGenericRecord")),
                                JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVGenericRecord")));
}

// The kinds and marks, one case each in the driver.
class StubKinds : public Core {};

TEST_F(StubKinds, EveryKindAndMarkConverts) {
  expectPasses(call("runKinds", "(Ljava/lang/String;)Ljava/lang/String;", env->NewStringUTF(modelPath().c_str())));
  // The unsigned count the driver set through an int was the runtime's 2^31.
  OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::stringFromText(modelPath()))->autorelease();
  OVEntity* entity = model->entityNamed(ks::stringFromText("Kind"));
  ASSERT_NE(entity, nullptr);
  entity->setMaxNumberOfInstancesToBatchFetch(0x80000000u);
  jobject handle = KSIdToJavaHandle(entity);
  jmethodID read = env->GetMethodID(javaClass("OVEntity"), "maxNumberOfInstancesToBatchFetch", "()I");
  jint count = env->CallIntMethod(handle, read);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(count, INT32_MIN);
}

// A class result without a Java class of its own or of a superclass (the
// runtime's root class; every KSObject has KSObject's): the bridge logs
// and answers the root Java class.
TEST_F(StubKinds, AnUnmappedClassResultIsTheRootClassWithAComplaint) {
  load();
  Class before = OVDatabaseContext::class_()->contextClassToRegister();
  OVDatabaseContext::class_()->setContextClassToRegister(obrt_lookUpClass("Object"));
  LogCapture log;
  std::string name = text(env, call("contextClassName"));
  OVDatabaseContext::class_()->setContextClassToRegister(before);
  EXPECT_EQ(name, "brisen.amberlin.keelson.KSObject");
  EXPECT_GE(log.count("can't find Java class for Obrt class Object"), 1u) << "no complaint about the unmapped class";
}

// Every native the jar's classes declare has one table row and one bound
// function, and no row lacks a declaration. The classes whose tables are
// complete have the counts of their bindings.
class Symbols : public Core {};

std::map<std::string, std::set<std::string>> tableRows() {
  std::map<std::string, std::set<std::string>> rows;
  for (const ExpectedClass& cls : expectedClasses) {
    std::ifstream in(std::string(OVACCESSJAVA_STUBS_DIR) + "/" + cls.name + ".stubs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#' || line.rfind("class ", 0) == 0 || line.rfind("obrt ", 0) == 0 ||
          line.rfind("include ", 0) == 0)
        continue;
      rows[cls.name].insert(line.substr(0, line.find(' ')));
    }
  }
  return rows;
}

TEST_F(Symbols, EveryDeclaredNativeHasOneRowAndOneFunction) {
  std::map<std::string, std::set<std::string>> declared;
  std::istringstream lines(text(env, call("nativeMethods")));
  std::string line;
  size_t declarations = 0;
  while (std::getline(lines, line)) {
    size_t dot = line.find('.');
    ASSERT_NE(dot, std::string::npos) << line;
    EXPECT_TRUE(declared[line.substr(0, dot)].insert(line.substr(dot + 1)).second) << "declared twice: " << line;
    ++declarations;
  }
  std::map<std::string, std::set<std::string>> rows = tableRows();
  EXPECT_EQ(declared, rows);
  for (const auto& [cls, methods] : rows)
    for (const std::string& method : methods) {
      std::string symbol = "Java_brisen_amberlin_ovaccess_" + cls + "_" + method + "_stub";
      EXPECT_NE(_KSAddressOfFunctionInLibrary(libraryPath().c_str(), symbol.c_str()), nullptr) << symbol;
    }
  // Every table is complete: each class's natives, hand-written ones
  // included, and the library's 672 in all, each with one row and one
  // function.
  const std::map<std::string, size_t> complete = {
      {"OVDatabase", 29},
      {"OVJoin", 4},
      // The model classes.
      {"OVModel", 33},
      {"OVModelGroup", 21},
      {"OVEntity", 70},
      {"OVEntityClassDescription", 2},
      {"OVAttribute", 58},
      {"OVRelationship", 41},
      {"OVStoredProcedure", 14},
      // The adaptor layer and SQL generation.
      {"OVAdaptor", 36},
      {"OVAdaptorContext", 20},
      {"OVAdaptorChannel", 33},
      {"OVAdaptorOperation", 15},
      {"OVLoginPanel", 2},
      {"OVSQLExpression", 85},
      {"OVSQLQualifier", 5},
      // The database layer.
      {"OVDatabaseContext", 57},
      {"OVDatabaseChannel", 15},
      {"OVDatabaseOperation", 18},
      {"OVDatabaseDataSource", 20},
      {"OVAccessGenericFaultHandler", 4},
      {"OVAccessFaultHandler", 5},
      {"OVAccessArrayFaultHandler", 6},
      // The utilities and the objects of classes Java does not know.
      {"OVUtilities", 29},
      {"OVAutoMorphedObject", 50},
  };
  size_t total = 0;
  for (const auto& [cls, count] : complete) {
    EXPECT_EQ(rows[cls].size(), count) << cls;
    total += rows[cls].size();
  }
  EXPECT_EQ(total, 672u);
  EXPECT_EQ(declarations, 672u);
  for (const ExpectedClass& cls : expectedClasses) EXPECT_EQ(complete.count(cls.name), 1u) << cls.name;
}

// Two Java threads call natives, each on objects of its own.
class StartupThreads : public Core {};

TEST_F(StartupThreads, TwoJavaThreadsCallNatives) { expectPasses(call("runThreads")); }

// A row that raises ends the entry. Run in children, whose class path puts
// a jar with a stand-in OVJoin lacking one native before the package's
// jar, so that binding the natives raises.
void startShadowedMachine() {
  trestletest::prepareStart();
  {
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(SHADOWING_JAR ":" TRESTLE_TEST_JAR), ks::stringFromText("KSJavaClassPath")));
  }
  ASSERT_NE(trestletest::machine(), nullptr);
}

// The level the next push opens: one more than before when a level leaked.
uint32_t nextLevel() {
  uint32_t level = KSPushAutoreleasePool(0);
  KSPopAutoreleasePool(level);
  return level;
}

// Through Java: the exception reaches the bridge's loader, which logs it
// under the library's banner, and Java gets it; the rows before the raise
// stay registered.
TEST(StartupRaising, ARaisingRowReachesTheLoaderAndJava) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("StartupRaising.ARaisingRowReachesTheLoaderAndJava", {}, &output)) << output;
    return;
  }
  startShadowedMachine();
  JNIEnv* env = javavm::EE();
  ks::AutoreleasePool pool;
  LogCapture log;
  jclass shadowed = env->FindClass("brisen/amberlin/ovaccess/OVJoin");
  ASSERT_TRUE(env->ExceptionCheck()) << "the class initialized although its library's entry raised";
  env->ExceptionClear();
  EXPECT_EQ(shadowed, nullptr);
  size_t loader = log.captured.size();
  for (size_t i = 0; i < log.captured.size(); ++i)
    if (log.captured[i].rfind("while trying to initialize wrapper library ", 0) == 0 &&
        log.captured[i].find("libOVAccessJava.so:") != std::string::npos)
      loader = i;
  ASSERT_LT(loader + 1, log.captured.size()) << "the loader did not log the entry's exception";
  EXPECT_EQ(log.captured[loader + 1].rfind("caught exception java/lang/NoSuchMethodError: ", 0), 0u)
      << log.captured[loader + 1];
  EXPECT_EQ(KSLookupJavaMethodName("fetchRow", nullptr), sel_registerName("fetchRowWithZone:"));
}

// Called directly (as the loader does, without the level the loader's own
// native guard closes): the exception reaches the caller and the entry's
// pool is gone from the thread.
TEST(StartupRaising, ARaisingRowLeavesNoPoolPushed) {
  if (!javavmtest::inChild()) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild("StartupRaising.ARaisingRowLeavesNoPoolPushed", {}, &output)) << output;
    return;
  }
  startShadowedMachine();
  ASSERT_NE(dlopen(libraryPath().c_str(), RTLD_NOW), nullptr) << dlerror();
  auto entry = reinterpret_cast<void (*)()>(
      _KSAddressOfFunctionInLibrary(libraryPath().c_str(), "OVAccessJavaInitialization"));
  ASSERT_NE(entry, nullptr);
  JNIEnv* env = javavm::EE();
  ks::AutoreleasePool pool;
  uint32_t before = nextLevel();
  std::string text = trestletest::raised(entry);
  if (env->ExceptionCheck()) env->ExceptionClear();
  EXPECT_NE(text.find("NoSuchMethodError"), std::string::npos) << text;
  EXPECT_EQ(nextLevel(), before) << "the entry left its pool pushed";
}

}  // namespace

KS_CLASS_DEFINITION(OVAJPlainObject, KSObject);
KS_REGISTER_CLASS(OVAJPlainObject, {}, {}, {});
