// The generated natives of the editing context, the coordinator and the
// global IDs, the qualifiers, fetch specifications and sort orderings,
// generic records and custom objects, called by Java on the bridge's
// machine (-Xcheck:jni, a warning fails the test) with libOVControlJava.so
// loaded by Java itself. The Java driver ovcontroljavatest.NativesIDriver
// runs what Java sees for itself; the cases here hand Java runtime objects,
// call a superclass's native past Java's dispatch, or hold each Java
// class's natives against its stub table and the library's functions.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleRuntimeNatives.h"
#include "java-bindings/ovcontrol/tests/ovcontroljava_library_path.h"
#include "trestle/tests/TrestleFixture.h"

// A class description with one to-many relationship "items", owned, whose
// delete rule is deny and whose inverse is "owner".
struct OVJRelationsDescription : OVClassDescription {
  KS_CLASS_FACE(OVJRelationsDescription)
};

namespace {

// The stub table whose "class" line names javaClass (a table's file is
// named after what it holds, not always after its Java class).
std::string tableOf(const std::string& javaClass) {
  for (const auto& entry : std::filesystem::directory_iterator(OVCONTROLJAVA_STUBS_DIR)) {
    if (entry.path().extension() != ".stubs") continue;
    std::ifstream table(entry.path());
    for (std::string line; std::getline(table, line);) {
      if (line == "class " + javaClass) return entry.path().string();
    }
  }
  return {};
}

bool isItems(KSString* key) { return key && key->isEqualToString(ks::stringFromText("items")); }
KSArray* relationsToMany(OVJRelationsDescription*, SEL) {
  return KSArray::class_()->arrayWithObject(ks::stringFromText("items"));
}
uint32_t relationsDeleteRule(OVJRelationsDescription*, SEL, KSString* key) { return isItems(key) ? 2 : 0; }
BOOL relationsOwns(OVJRelationsDescription*, SEL, KSString* key) { return isItems(key) ? YES : NO; }
KSString* relationsInverse(OVJRelationsDescription*, SEL, KSString* key) {
  return isItems(key) ? ks::stringFromText("owner") : nullptr;
}

const char* kPackage = "brisen/amberlin/ovcontrol/";

using ovcontroljavatest::libraryPath;

class NativesI : public trestletest::BridgeTest {
 protected:
  jclass javaClass(const std::string& name) {
    jclass cls = JAVAFindClass(env, (kPackage + name).c_str());
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
  std::string text(jstring string) {
    if (!string) return "(null)";
    const char* chars = env->GetStringUTFChars(string, nullptr);
    std::string copy(chars);
    env->ReleaseStringUTFChars(string, chars);
    return copy;
  }
  // A generic record of the description, made and called through Java.
  jobject javaRecord(OVClassDescription* description) {
    jclass cls = javaClass("OVGenericRecord");
    jmethodID make = env->GetMethodID(cls, "<init>",
                                      "(Lbrisen/amberlin/ovcontrol/OVEditingContext;Lbrisen/amberlin/ovcontrol/"
                                      "OVClassDescription;Lbrisen/amberlin/ovcontrol/OVGlobalID;)V");
    jobject record = env->NewObject(cls, make, nullptr, KSIdToJavaHandle(description), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    return record;
  }
};

// The driver goes first: its class-wide cases run before anything in this
// process made an editing context or a coordinator.
TEST_F(NativesI, JavaDriverPassesEveryCase) {
  jclass cls = JAVAFindClass(env, "ovcontroljavatest/NativesIDriver");
  ASSERT_NE(cls, nullptr);
  jmethodID run = env->GetStaticMethodID(cls, "runAll", "()Ljava/lang/String;");
  ASSERT_NE(run, nullptr);
  auto answer = static_cast<jstring>(env->CallStaticObjectMethod(cls, run));
  ASSERT_FALSE(env->ExceptionCheck());
  std::string all = text(answer);
  std::printf("%s\n", all.c_str());
  std::string first = all.substr(0, all.find('\n'));
  EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
  EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
}

// Every native a Java class declares is a row of its table and one function
// of the library, and each class has as many as it should.
TEST_F(NativesI, EveryDeclaredNativeHasOneRowAndOneFunction) {
  const std::map<std::string, size_t> counts = {
      {"OVEditingContext", 73},    {"OVObjectStoreCoordinator", 26}, {"OVGlobalID", 1},
      {"OVTemporaryGlobalID", 2},  {"OVKeyGlobalID", 7},             {"OVQualifier", 11},
      {"OVAndQualifier", 5},       {"OVOrQualifier", 5},             {"OVNotQualifier", 5},
      {"OVKeyValueQualifier", 7},  {"OVKeyComparisonQualifier", 7},  {"OVQualifierVariable", 3},
      {"OVFetchSpecification", 32}, {"OVSortOrdering", 6},           {"OVGenericRecord", 50},
      {"OVCustomObject", 50}};
  jclass classClass = JAVAFindClass(env, "java/lang/Class");
  jclass methodClass = JAVAFindClass(env, "java/lang/reflect/Method");
  jmethodID declared = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
  jmethodID modifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
  jmethodID name = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
  ASSERT_TRUE(declared && modifiers && name);
  constexpr jint kNative = 0x100;  // java.lang.reflect.Modifier.NATIVE
  for (const auto& [javaName, count] : counts) {
    std::multiset<std::string> natives;
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(javaClass(javaName), declared));
    ASSERT_FALSE(env->ExceptionCheck()) << javaName;
    for (jsize i = 0; i < env->GetArrayLength(methods); ++i) {
      jobject method = env->GetObjectArrayElement(methods, i);
      jint flags = env->CallIntMethod(method, modifiers);
      ASSERT_FALSE(env->ExceptionCheck());
      if (flags & kNative) {
        auto methodName = static_cast<jstring>(env->CallObjectMethod(method, name));
        ASSERT_FALSE(env->ExceptionCheck());
        natives.insert(text(methodName));
        env->DeleteLocalRef(methodName);
      }
      env->DeleteLocalRef(method);
    }
    std::multiset<std::string> rows;
    std::ifstream table(tableOf("brisen.amberlin.ovcontrol." + javaName));
    ASSERT_TRUE(table.good()) << javaName;
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line.substr(0, line.find('#')));
      std::string first;
      if (fields >> first && first != "class" && first != "obrt" && first != "include") rows.insert(first);
    }
    EXPECT_EQ(natives.size(), count) << javaName;
    EXPECT_EQ(natives, rows) << javaName << ": the Java natives and the table's rows";
    for (const std::string& method : natives) {
      std::string symbol = "Java_brisen_amberlin_ovcontrol_" + javaName + "_" + method + "_stub";
      EXPECT_NE(_KSAddressOfFunctionInLibrary(libraryPath().c_str(), symbol.c_str()), nullptr) << symbol;
    }
  }
}

// The stub generator refuses a table that drifted from its compiled class,
// so the build fails; the table as it is passes.
TEST_F(NativesI, TheGeneratorRefusesATableThatDriftedFromItsClass) {
  std::ifstream source(std::string(OVCONTROLJAVA_STUBS_DIR) + "/OVKeyGlobalID.stubs");
  std::stringstream whole;
  whole << source.rdbuf();
  const std::string table = whole.str();
  // The line of a row, its newline included.
  auto rowOf = [&](const std::string& method) {
    size_t at = table.find("\n" + method + " ");
    if (at == std::string::npos) return std::string();
    return table.substr(at + 1, table.find('\n', at + 1) - at);
  };
  auto without = [&](const std::string& row) { return std::string(table).erase(table.find(row), row.size()); };
  auto with = [&](const std::string& row, const std::string& changed) {
    return std::string(table).replace(table.find(row), row.size(), changed);
  };
  const std::string keyCount = rowOf("keyCount");
  ASSERT_FALSE(keyCount.empty());
  ASSERT_FALSE(rowOf("hashCode").empty());
  std::string asBoolean = keyCount;
  asBoolean.replace(asBoolean.find("()I"), 3, "()Z").replace(asBoolean.find(" int "), 5, " boolean ");
  std::string asStatic = keyCount;
  asStatic.replace(asStatic.find("instance"), 8, "static");
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // "" when the table passes
  };
  const Case cases[] = {
      {"the table as it is", table, ""},
      {"a row missing", without(rowOf("hashCode")), "without a row: hashCode"},
      {"another signature", with(keyCount, asBoolean),
       "keyCount is ()I in brisen.amberlin.ovcontrol.OVKeyGlobalID, ()Z in the table"},
      {"another form", with(keyCount, asStatic), "keyCount is not static"},
      {"a row of no native", table + "undeclared ()V undeclared void - instance -\n", "declares no native undeclared"},
  };
  char made[] = "/tmp/ovcontroljava_stubs_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string directory = made;
  for (const Case& each : cases) {
    const std::string path = directory + "/OVKeyGlobalID.stubs";
    std::ofstream(path) << each.text;
    std::string command = std::string("python3 '") + OVCONTROLJAVA_STUB_TOOL + "' --javap '" + OVCONTROLJAVA_JAVAP +
                          "' --classpath '" + OVCONTROLJAVA_JAR + "' '" + directory + "/natives.cpp' _R '" + path +
                          "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = pclose(pipe);
    if (!*each.message) {
      EXPECT_EQ(status, 0) << each.what << ": " << output;
    } else {
      EXPECT_NE(status, 0) << each.what;
      EXPECT_NE(output.find(each.message), std::string::npos) << each.what << ": " << output;
    }
  }
  std::remove((directory + "/OVKeyGlobalID.stubs").c_str());
  std::remove((directory + "/natives.cpp").c_str());
  rmdir(made);
}

// hashCode hands over the runtime hash's 32 bits: one of 2^31 or more is a
// negative Java int, a smaller one stays positive.
TEST_F(NativesI, AKeyGlobalIDsHashCrossesAsItsBits) {
  jclass cls = javaClass("OVKeyGlobalID");
  jmethodID hashCode = env->GetMethodID(cls, "hashCode", "()I");
  ASSERT_NE(hashCode, nullptr);
  bool high = false, low = false;
  // Keys spread over the 32 bits, so that their hashes cover both halves.
  for (unsigned i = 0; i < 64 && !(high && low); ++i) {
    id key = KSNumber::class_()->numberWithUnsignedInt(i << 26);
    id gid = OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(ks::stringFromText("Person"), &key, 1,
                                                                                nullptr);
    auto hash = ks::send<uint32_t>(gid, ks::sel<"hash">());
    bool isHigh = hash >= 0x80000000u;
    if (isHigh ? high : low) continue;
    jint fromJava = env->CallIntMethod(KSIdToJavaHandle(gid), hashCode);
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(fromJava, static_cast<jint>(hash)) << i;
    EXPECT_EQ(fromJava < 0, isHigh) << i << ": " << hash;
    (isHigh ? high : low) = true;
  }
  EXPECT_TRUE(high && low) << "no key gave a hash of each kind";
}

// OVGlobalID's own isTemporary native, called past Java's dispatch on a
// temporary ID, answers what the runtime class of the object says.
TEST_F(NativesI, IsTemporaryThroughOVGlobalIDsNative) {
  jclass base = javaClass("OVGlobalID");
  jclass temporary = javaClass("OVTemporaryGlobalID");
  jmethodID isTemporary = env->GetMethodID(base, "isTemporary", "()Z");
  jobject gid = env->NewObject(temporary, env->GetMethodID(temporary, "<init>", "()V"));
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_TRUE(env->CallNonvirtualBooleanMethod(gid, base, isTemporary));
  ASSERT_FALSE(env->ExceptionCheck());
}

// The relationship answers of a record's class description reach Java as
// they are: the delete rule's code, true and false, the inverse's name.
TEST_F(NativesI, RelationshipAnswersCrossUnchanged) {
  jobject record = javaRecord(OVJRelationsDescription::class_()->new_()->autorelease());
  ASSERT_NE(record, nullptr);
  jclass cls = javaClass("OVGenericRecord");
  jmethodID rule = env->GetMethodID(cls, "deleteRuleForRelationshipKey", "(Ljava/lang/String;)I");
  jmethodID toMany = env->GetMethodID(cls, "isToManyKey", "(Ljava/lang/String;)Z");
  jmethodID owns = env->GetMethodID(cls, "ownsDestinationObjectsForRelationshipKey", "(Ljava/lang/String;)Z");
  jmethodID inverse = env->GetMethodID(cls, "inverseForRelationshipKey", "(Ljava/lang/String;)Ljava/lang/String;");
  struct Case {
    const char* key;
    jint rule;
    bool toMany;
    bool owns;
    const char* inverse;
  };
  for (const Case& each : {Case{"items", 2, true, true, "owner"}, Case{"name", 0, false, false, "(null)"}}) {
    jstring key = env->NewStringUTF(each.key);
    jint ruleCode = env->CallIntMethod(record, rule, key);
    ASSERT_FALSE(env->ExceptionCheck()) << each.key;
    jboolean isToMany = env->CallBooleanMethod(record, toMany, key);
    ASSERT_FALSE(env->ExceptionCheck()) << each.key;
    jboolean isOwned = env->CallBooleanMethod(record, owns, key);
    ASSERT_FALSE(env->ExceptionCheck()) << each.key;
    auto inverseName = static_cast<jstring>(env->CallObjectMethod(record, inverse, key));
    ASSERT_FALSE(env->ExceptionCheck()) << each.key;
    EXPECT_EQ(ruleCode, each.rule) << each.key;
    EXPECT_EQ(isToMany == JNI_TRUE, each.toMany) << each.key;
    EXPECT_EQ(isOwned == JNI_TRUE, each.owns) << each.key;
    EXPECT_EQ(text(inverseName), each.inverse) << each.key;
  }
}

// -1 from Java is the runtime's largest fetch limit, and that limit reads
// back as -1; a limit set by the runtime above 2^31 reads negative.
TEST_F(NativesI, FetchLimitsPassTheir32Bits) {
  jclass cls = javaClass("OVFetchSpecification");
  jobject fetch = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  ASSERT_FALSE(env->ExceptionCheck());
  id spec = KSJavaHandleToId(fetch);
  jmethodID set = env->GetMethodID(cls, "setFetchLimit", "(I)V");
  jmethodID get = env->GetMethodID(cls, "fetchLimit", "()I");
  env->CallVoidMethod(fetch, set, -1);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(ks::send<uint32_t>(spec, ks::sel<"fetchLimit">()), 4294967295u);
  ks::send<void>(spec, ks::sel<"setFetchLimit:">(), 3000000000u);
  jint limit = env->CallIntMethod(fetch, get);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(limit, static_cast<jint>(3000000000u));
  EXPECT_LT(limit, 0);
}

// undo from Java reverts an insertion as the undo manager's own undo does,
// and redo from Java brings it back.
TEST_F(NativesI, UndoFromJavaRevertsLikeTheRuntimesUndo) {
  jclass cls = javaClass("OVEditingContext");
  jmethodID undo = env->GetMethodID(cls, "undo", "()V");
  jmethodID redo = env->GetMethodID(cls, "redo", "()V");
  for (bool fromJava : {true, false}) {
    jobject context = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    ASSERT_FALSE(env->ExceptionCheck());
    auto* ec = reinterpret_cast<OVEditingContext*>(KSJavaHandleToId(context));
    id object = KSObject::class_()->new_()->autorelease();
    ec->insertObject(object);
    ec->processRecentChanges();
    ASSERT_EQ(ec->insertedObjects()->count(), 1u);
    if (fromJava)
      env->CallVoidMethod(context, undo);
    else
      ec->undoManager()->undo();
    ASSERT_FALSE(env->ExceptionCheck());
    ec->processRecentChanges();
    EXPECT_EQ(ec->insertedObjects()->count(), 0u) << (fromJava ? "from Java" : "by the undo manager");
    env->CallVoidMethod(context, redo);
    ASSERT_FALSE(env->ExceptionCheck());
    ec->processRecentChanges();
    ASSERT_EQ(ec->insertedObjects()->count(), 1u);
    EXPECT_EQ(ec->insertedObjects()->objectAtIndex(0), object);
  }
}

// classDescription of a Java subclass's custom object is the description
// registered for the subclass's runtime class.
TEST_F(NativesI, ACustomObjectsClassDescriptionIsTheRegisteredOne) {
  jclass cls = JAVAFindClass(env, "ovcontroljavatest/TrackedObject");
  ASSERT_NE(cls, nullptr);
  jobject object = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  ASSERT_FALSE(env->ExceptionCheck());
  jmethodID classDescription =
      env->GetMethodID(cls, "classDescription", "()Lbrisen/amberlin/ovcontrol/OVClassDescription;");
  jobject none = env->CallObjectMethod(object, classDescription);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(none, nullptr) << "none registered yet";
  auto* description = OVClassDescription::class_()->new_()->autorelease();
  OVClassDescription::class_()->registerClassDescription_forClass(description, KSJavaHandleToId(object)->isa);
  jobject registered = env->CallObjectMethod(object, classDescription);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(KSJavaHandleToId(registered), description);
  OVClassDescription::class_()->registerClassDescription_forClass(nullptr, KSJavaHandleToId(object)->isa);
}

}  // namespace

KS_CLASS_DEFINITION(OVJRelationsDescription, OVClassDescription);
KS_REGISTER_CLASS(OVJRelationsDescription,
                  {ks::method<relationsToMany>("toManyRelationshipKeys"),
                   ks::method<relationsDeleteRule>("deleteRuleForRelationshipKey:"),
                   ks::method<relationsOwns>("ownsDestinationObjectsForRelationshipKey:"),
                   ks::method<relationsInverse>("inverseForRelationshipKey:")},
                  {}, {});
