// The generated natives of class descriptions, fault handlers, the null
// value, key-value archives, data sources and observers, called from Java
// on the bridge's machine (-Xcheck:jni, a warning fails the test). The
// Java driver (ovcontroljavatest.NativesIIDriver) runs what Java sees for
// itself; the cases here hand it runtime objects or look at the runtime
// side of what it did. The symbol check reads the binding library's
// dynamic symbols and the natives the package's classes declare.
#include <elf.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleObjects.h"
#include "java-bindings/ovcontrol/tests/ovcontroljava_library_path.h"
#include "trestle/tests/TrestleFixture.h"

// Keeps the priorities it is asked to notify up to (recordedLimits).
struct OVJ2RecordingQueue : OVDelayedObserverQueue {
  KS_CLASS_FACE(OVJ2RecordingQueue)
};

// The target of an observer proxy: counts its action.
struct OVJ2ProxyTarget : KSObject {
  KS_CLASS_FACE(OVJ2ProxyTarget)
  int _changes;
};

// Keeps the class a description was asked for.
struct OVJ2DescriptionWatcher : KSObject {
  KS_CLASS_FACE(OVJ2DescriptionWatcher)
  id _asked;
};

namespace {

std::vector<int> recordedLimits;
void recordLimit(OVJ2RecordingQueue*, SEL, int limit) { recordedLimits.push_back(limit); }
void proxyChanged(OVJ2ProxyTarget* self, SEL, id) { self->_changes++; }
void descriptionNeeded(OVJ2DescriptionWatcher* self, SEL, KSNotification* notification) {
  self->_asked = notification->object();
}

using ovcontroljavatest::libraryPath;

// The package's jar: the first entry of the machine's class path.
std::string packageJar() {
  std::string path = TRESTLE_TEST_JAR;
  return path.substr(0, path.find(':'));
}

// The names of the functions the library defines and exports, from its
// dynamic symbol table.
std::set<std::string> exportedFunctions(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  const char* base = bytes.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) return names;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const char* strings = base + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t s = 0; s < count; ++s) {
      if (symbols[s].st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbols[s].st_info) != STT_FUNC) continue;
      names.insert(strings + symbols[s].st_name);
    }
  }
  return names;
}

// "class.method" -> signature of every row of the library's stub tables.
std::map<std::string, std::string> tableRows(const std::string& folder) {
  std::map<std::string, std::string> rows;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".stubs") continue;
    std::ifstream table(entry.path());
    std::string line, javaClass;
    while (std::getline(table, line)) {
      std::istringstream fields(line.substr(0, line.find('#')));
      std::vector<std::string> words;
      for (std::string word; fields >> word;) words.push_back(word);
      if (words.size() == 2 && words[0] == "class") javaClass = words[1];
      if (words.size() == 7) rows[javaClass + "." + words[0]] = words[1];
    }
  }
  return rows;
}

// The function name of a native, as the generator writes it.
std::string stubName(const std::string& javaClass, const std::string& method) {
  std::string name = "Java_";
  for (char c : javaClass) name += c == '.' ? std::string("_") : c == '_' ? std::string("_0005f") : std::string(1, c);
  return name + "_" + method + "_stub";
}

class NativesII : public trestletest::BridgeTest {
 protected:
  jclass driver() { return JAVAFindClass(env, "ovcontroljavatest/NativesIIDriver"); }
  jmethodID method(const char* name, const char* signature) {
    jclass cls = driver();
    return cls ? env->GetStaticMethodID(cls, name, signature) : nullptr;
  }
  std::string text(jstring string) {
    if (!string) return "";
    const char* chars = env->GetStringUTFChars(string, nullptr);
    std::string result(chars);
    env->ReleaseStringUTFChars(string, chars);
    return result;
  }
  // Checks the driver's count line: every case passed, and some ran.
  void expectPasses(jstring answer) {
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(answer, nullptr);
    std::string all = text(answer);
    std::printf("%s\n", all.c_str());
    std::string first = all.substr(0, all.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
};

TEST_F(NativesII, JavaDriverPassesEveryCase) {
  jmethodID run = method("runAll", "()Ljava/lang/String;");
  ASSERT_NE(run, nullptr);
  expectPasses(static_cast<jstring>(env->CallStaticObjectMethod(driver(), run)));
}

// classDescriptionForClass with a Java subclass of OVCustomObject asks, by
// the control layer's notification, for the runtime class the bridge maps
// to it.
TEST_F(NativesII, ADescriptionIsAskedForTheRuntimeClassOfTheJavaClass) {
  jmethodID ask = method("askForPersonsDescription", "()Lbrisen/amberlin/ovcontrol/OVClassDescription;");
  ASSERT_NE(ask, nullptr);
  // An earlier look-up (inserting a Person) leaves a placeholder that
  // answers without asking again.
  OVClassDescription::class_()->invalidateClassDescriptionCache();
  auto* watcher = OVJ2DescriptionWatcher::class_()->new_()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(watcher, ks::sel<"descriptionNeeded:">(),
                                           OVClassDescriptionNeededForClassNotification, nil);
  jobject answer = env->CallStaticObjectMethod(driver(), ask);
  center->removeObserver(watcher);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(answer, nullptr);
  ASSERT_NE(watcher->_asked, nil);
  auto* asked = reinterpret_cast<Class>(watcher->_asked);
  EXPECT_EQ(asked, _KSConvertClassFromJava(JAVAFindClass(env, "ovcontroljavatest/Person")));
  // OVCustomObject is the binding library's class, which the test program
  // does not link.
  bool custom = false;
  for (Class each = asked; each; each = class_getSuperclass(each)) custom = custom || std::strcmp(each->name, "OVCustomObject") == 0;
  EXPECT_TRUE(custom) << asked->name << " is a subclass of OVCustomObject";
}

// An archive written in Java reads back with the runtime's unarchiver, and
// one the runtime writes reads back in Java; a true boolean is stored as the
// archiver stores 1, a false one as it stores 0 (nothing).
TEST_F(NativesII, ArchivesCrossBothWays) {
  jmethodID write = method("archiveFromJava", "()Lbrisen/amberlin/keelson/KSDictionary;");
  ASSERT_NE(write, nullptr);
  jobject archive = env->CallStaticObjectMethod(driver(), write);
  ASSERT_FALSE(env->ExceptionCheck());
  auto* dictionary = ks::as<KSDictionary>(KSJavaHandleToId(archive));
  ASSERT_NE(dictionary, nil);
  EXPECT_TRUE(ks::as<KSString>(dictionary->objectForKey(ks::stringFromText("yes")))->isEqualToString(ks::stringFromText("YES")));
  EXPECT_EQ(dictionary->objectForKey(ks::stringFromText("no")), nil);
  auto* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(dictionary)->autorelease();
  EXPECT_TRUE(ks::as<KSString>(unarchiver->decodeObjectForKey(ks::stringFromText("text")))
                  ->isEqualToString(ks::stringFromText("a string")));
  EXPECT_TRUE(unarchiver->decodeBoolForKey(ks::stringFromText("yes")));
  EXPECT_FALSE(unarchiver->decodeBoolForKey(ks::stringFromText("no")));
  EXPECT_EQ(unarchiver->decodeIntForKey(ks::stringFromText("lowest")), INT_MIN);
  EXPECT_EQ(unarchiver->decodeIntForKey(ks::stringFromText("minusOne")), -1);

  auto* archiver = OVKeyValueArchiver::class_()->new_()->autorelease();
  archiver->encodeObject_forKey(ks::stringFromText("a string"), ks::stringFromText("text"));
  archiver->encodeBool_forKey(YES, ks::stringFromText("yes"));
  archiver->encodeBool_forKey(NO, ks::stringFromText("no"));
  archiver->encodeInt_forKey(INT_MIN, ks::stringFromText("lowest"));
  archiver->encodeInt_forKey(-1, ks::stringFromText("minusOne"));
  jmethodID read = method("readArchive", "(Lbrisen/amberlin/keelson/KSDictionary;)Ljava/lang/String;");
  ASSERT_NE(read, nullptr);
  expectPasses(static_cast<jstring>(env->CallStaticObjectMethod(driver(), read, KSIdToJavaHandle(archiver->dictionary()))));
}

// The queue's native hands its int to the runtime unchanged, extremes and
// negative values included.
TEST_F(NativesII, NotifyObserversUpToPriorityPassesItsInt) {
  jmethodID notify = method("notifyUpTo", "(Lbrisen/amberlin/ovcontrol/OVDelayedObserverQueue;[I)V");
  ASSERT_NE(notify, nullptr);
  auto* queue = OVJ2RecordingQueue::class_()->new_()->autorelease();
  recordedLimits.clear();
  const std::vector<int> limits = {0, 7, -1, INT_MAX, INT_MIN};
  jintArray values = env->NewIntArray(jsize(limits.size()));
  env->SetIntArrayRegion(values, 0, jsize(limits.size()), limits.data());
  env->CallStaticVoidMethod(driver(), notify, KSIdToJavaHandle(queue), values);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(recordedLimits, limits);
}

// The default queue from Java is the runtime's one, as the one Java object
// associated with it.
TEST_F(NativesII, TheDefaultObserverQueueIsTheRuntimesQueue) {
  jclass cls = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVDelayedObserverQueue");
  ASSERT_NE(cls, nullptr);
  jmethodID get = env->GetStaticMethodID(cls, "defaultObserverQueue", "()Lbrisen/amberlin/ovcontrol/OVDelayedObserverQueue;");
  jobject first = env->CallStaticObjectMethod(cls, get);
  ASSERT_FALSE(env->ExceptionCheck());
  id runtime = OVDelayedObserverQueue::class_()->defaultObserverQueue();
  EXPECT_EQ(KSJavaHandleToId(first), runtime);
  EXPECT_TRUE(env->IsSameObject(first, KSIdToJavaHandle(runtime)));
}

// A proxy made in Java carries the selector of its Java selector object and
// its priority; a null action is a null selector; subjectChanged sends the
// action to the target.
TEST_F(NativesII, ProxiesCarryTheirSelectorAndPriority) {
  jmethodID make = method("proxies", "(Ljava/lang/Object;)[Lbrisen/amberlin/ovcontrol/OVObserverProxy;");
  ASSERT_NE(make, nullptr);
  auto* target = OVJ2ProxyTarget::class_()->new_()->autorelease();
  auto proxies = static_cast<jobjectArray>(env->CallStaticObjectMethod(driver(), make, KSIdToJavaHandle(target)));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(proxies, nullptr);
  auto* acting = reinterpret_cast<OVObserverProxy*>(KSJavaHandleToId(env->GetObjectArrayElement(proxies, 0)));
  auto* idle = reinterpret_cast<OVObserverProxy*>(KSJavaHandleToId(env->GetObjectArrayElement(proxies, 1)));
  ASSERT_NE(acting, nullptr);
  ASSERT_NE(idle, nullptr);
  ASSERT_NE(acting->_action, nullptr);
  EXPECT_STREQ(sel_getName(acting->_action), "changed:");
  EXPECT_EQ(acting->_priority, 2);
  EXPECT_EQ(acting->_target, target);
  EXPECT_EQ(idle->_action, nullptr);
  EXPECT_EQ(idle->_priority, 5);
  EXPECT_EQ(target->_changes, 1);
}

// Every native a class of the package declares has its function in the
// library and its row, of the same signature, in the stub tables; every
// function of the library's natives and every row has a declaration; the
// classes of these natives declare as many as the control layer's tables
// list.
TEST_F(NativesII, EveryDeclaredNativeHasAFunctionAndEveryFunctionADeclaration) {
  jmethodID list = method("declaredNatives", "(Ljava/lang/String;)[Ljava/lang/String;");
  ASSERT_NE(list, nullptr);
  auto natives = static_cast<jobjectArray>(env->CallStaticObjectMethod(driver(), list, env->NewStringUTF(packageJar().c_str())));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(natives, nullptr);
  std::set<std::string> declared;
  std::map<std::string, std::string> signatures;
  std::map<std::string, int> perClass;
  for (jsize i = 0; i < env->GetArrayLength(natives); ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(natives, i));
    std::istringstream row(text(element));
    env->DeleteLocalRef(element);
    std::string javaClass, name, signature;
    row >> javaClass >> name >> signature;
    EXPECT_TRUE(declared.insert(stubName(javaClass, name)).second) << javaClass << "." << name << " is overloaded";
    perClass[javaClass.substr(javaClass.rfind('.') + 1)]++;
    signatures[javaClass + "." + name] = signature;
  }
  // The tables the natives are generated from say what the compiled classes declare.
  const std::map<std::string, std::string> rows = tableRows(std::string(TARVO_SOURCE_DIR) + "/java-bindings/ovcontrol/stubs");
  for (const auto& [native, signature] : signatures) {
    auto row = rows.find(native);
    if (row == rows.end())
      ADD_FAILURE() << "no table row for " << native;
    else
      EXPECT_EQ(row->second, signature) << native;
  }
  for (const auto& [native, signature] : rows) EXPECT_EQ(signatures.count(native), 1u) << "no declaration of " << native;

  std::set<std::string> functions;
  for (const std::string& name : exportedFunctions(libraryPath()))
    if (name.rfind("Java_brisen_amberlin_ovcontrol_", 0) == 0) functions.insert(name);
  ASSERT_FALSE(functions.empty()) << "no natives in " << libraryPath();
  for (const std::string& name : declared) EXPECT_EQ(functions.count(name), 1u) << "no function " << name;
  for (const std::string& name : functions) EXPECT_EQ(declared.count(name), 1u) << "no declaration of " << name;

  const std::map<std::string, int> counts = {
      {"OVClassDescription", 25}, {"OVFaultHandler", 15},       {"OVNullValue", 5},
      {"OVKeyValueArchiver", 7},  {"OVKeyValueUnarchiver", 11}, {"OVDataSource", 4},
      {"OVDetailDataSource", 12}, {"OVArrayDataSource", 6},     {"OVDelayedObserver", 4},
      {"OVDelayedObserverQueue", 6}, {"OVObserverCenter", 10},  {"OVObserverProxy", 2},
  };
  for (const auto& [javaClass, count] : counts) EXPECT_EQ(perClass[javaClass], count) << javaClass;
}

class OVControlJavaThreads : public NativesII {};

// The cases of objects of their own of every driver of the control layer
// (NativesIIDriver, NativesIDriver, OVControlDriver) from two Java threads
// at once, each with its own editing contexts and objects.
TEST_F(OVControlJavaThreads, TwoJavaThreadsRunTheCasesOnTheirOwnObjects) {
  jmethodID run = method("runThreads", "()Ljava/lang/String;");
  ASSERT_NE(run, nullptr);
  expectPasses(static_cast<jstring>(env->CallStaticObjectMethod(driver(), run)));
}

}  // namespace

KS_CLASS_DEFINITION(OVJ2RecordingQueue, OVDelayedObserverQueue);
KS_REGISTER_CLASS(OVJ2RecordingQueue, {ks::method<recordLimit>("notifyObserversUpToPriority:")}, {});
KS_CLASS_DEFINITION(OVJ2ProxyTarget, KSObject);
KS_REGISTER_CLASS(OVJ2ProxyTarget, {ks::method<proxyChanged>("changed:")}, {},
                  {ks::ivar<&OVJ2ProxyTarget::_changes>("_changes")});
KS_CLASS_DEFINITION(OVJ2DescriptionWatcher, KSObject);
KS_REGISTER_CLASS(OVJ2DescriptionWatcher, {ks::method<descriptionNeeded>("descriptionNeeded:")}, {},
                  {ks::ivar<&OVJ2DescriptionWatcher::_asked>("_asked")});
