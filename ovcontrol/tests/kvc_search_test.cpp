// Tests of the key-value coding search orders: for each set of accessor
// methods and instance variables a class has, which member each of the four
// primitives reaches, with instance variables allowed or not and the stored
// orders in force or not; and the candidates that do not qualify, methods
// managing memory among them.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRange.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "kvc_test_classes.h"
#include "ovcontrol/OVKeyValueCoding.h"
#include "ovcontrol_fixtures.h"

namespace kvc_search_test {

namespace {

std::string lastSetter;

id getName(id, SEL) { return ks::str<"getName">(); }
id name(id, SEL) { return ks::str<"name">(); }
id underscoreGetName(id, SEL) { return ks::str<"_getName">(); }
id underscoreName(id, SEL) { return ks::str<"_name">(); }
void setName(id, SEL, id) { lastSetter = "setName:"; }
void underscoreSetName(id, SEL, id) { lastSetter = "_setName:"; }
BOOL yes(Class, SEL) { return YES; }
BOOL no(Class, SEL) { return NO; }

enum Member : unsigned {
  kGetName = 1, kName = 2, kUnderscoreGetName = 4, kUnderscoreName = 8, kSetName = 16, kUnderscoreSetName = 32,
  kIvarName = 64, kIvarUnderscoreName = 128,
  kAllMethods = 63, kBothIvars = 192,
};

struct SearchCase {
  const char* label;
  unsigned members;
  bool ivars;   // accessInstanceVariablesDirectly
  bool stored;  // useStoredAccessor
  // The member each primitive reaches: valueForKey:, storedValueForKey:,
  // takeValue:forKey:, takeStoredValue:forKey: ("unknown": the key is unbound).
  const char *get, *storedGet, *set, *storedSet;
};

Class classFor(const SearchCase& c) {
  std::vector<obrt_method> methods;
  if (c.members & kGetName) methods.push_back(ks::method<getName>("getName"));
  if (c.members & kName) methods.push_back(ks::method<name>("name"));
  if (c.members & kUnderscoreGetName) methods.push_back(ks::method<underscoreGetName>("_getName"));
  if (c.members & kUnderscoreName) methods.push_back(ks::method<underscoreName>("_name"));
  if (c.members & kSetName) methods.push_back(ks::method<setName>("setName:"));
  if (c.members & kUnderscoreSetName) methods.push_back(ks::method<underscoreSetName>("_setName:"));
  std::vector<obrt_ivar> ivars;
  if (c.members & kIvarName) ivars.push_back(ks::ivar<&KVCProbe::name>("name"));
  if (c.members & kIvarUnderscoreName) ivars.push_back(ks::ivar<&KVCProbe::_name>("_name"));
  std::vector<obrt_method> classMethods{
      c.ivars ? ks::method<yes>("accessInstanceVariablesDirectly") : ks::method<no>("accessInstanceVariablesDirectly"),
      c.stored ? ks::method<yes>("useStoredAccessor") : ks::method<no>("useStoredAccessor")};
  return makeClass(KVCProbe::class_(), std::string("SearchOrder_") + c.label, methods, classMethods, ivars);
}

KVCProbe* probeOf(Class cls) {
  KVCProbe* probe = ks::as<KVCProbe>(KSAutorelease(ks::send<id>(ks::classAsObject(cls), ks::sel<"new">())));
  probe->name = ks::str<"ivar name">();
  probe->_name = ks::str<"ivar _name">();
  return probe;
}

std::string readThrough(KVCProbe* probe, bool stored) {
  std::string reached;
  Raised r = raisedBy([&] {
    reached = describe(stored ? probe->storedValueForKey(ks::str<"name">()) : probe->valueForKey(ks::str<"name">()));
  });
  return r.name == "OVUnknownKeyException" ? "unknown" : r.name.empty() ? reached : r.name;
}

std::string writeThrough(KVCProbe* probe, bool stored) {
  lastSetter.clear();
  KSString* value = KSString::class_()->stringWithCString("written");
  Raised r = raisedBy([&] {
    if (stored)
      probe->takeStoredValue_forKey(value, ks::str<"name">());
    else
      probe->takeValue_forKey(value, ks::str<"name">());
  });
  if (r.name == "OVUnknownKeyException") return "unknown";
  if (!r.name.empty()) return r.name;
  if (!lastSetter.empty()) return lastSetter;
  if (probe->name == value) return "ivar name";
  if (probe->_name == value) return "ivar _name";
  return "nothing";
}

class SearchOrder : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOrder, EachPrimitiveReachesItsMember) {
  ks::AutoreleasePool pool;
  const SearchCase& c = GetParam();
  Class cls = classFor(c);
  EXPECT_EQ(readThrough(probeOf(cls), false), c.get);
  EXPECT_EQ(readThrough(probeOf(cls), true), c.storedGet);
  EXPECT_EQ(writeThrough(probeOf(cls), false), c.set);
  EXPECT_EQ(writeThrough(probeOf(cls), true), c.storedSet);
}

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.label; }

INSTANTIATE_TEST_SUITE_P(
    Members, SearchOrder,
    ::testing::Values(
        SearchCase{"Everything", kAllMethods | kBothIvars, true, true, "getName", "_getName", "setName:", "_setName:"},
        SearchCase{"EverythingPlainStored", kAllMethods | kBothIvars, true, false, "getName", "getName", "setName:",
                   "setName:"},
        SearchCase{"NameMethodsAndIvars", kName | kUnderscoreName | kBothIvars, true, true, "name", "_name",
                   "ivar name", "ivar _name"},
        SearchCase{"PublicGettersAndIvars", kGetName | kName | kBothIvars, true, true, "getName", "ivar _name",
                   "ivar name", "ivar _name"},
        SearchCase{"PublicGettersAndIvarsPlainStored", kGetName | kName | kBothIvars, true, false, "getName",
                   "getName", "ivar name", "ivar name"},
        SearchCase{"GetterAndPlainIvar", kGetName | kIvarName, true, true, "getName", "ivar name", "ivar name",
                   "ivar name"},
        SearchCase{"IvarsNotAllowed", kGetName | kSetName | kBothIvars, false, true, "getName", "getName",
                   "setName:", "setName:"},
        SearchCase{"OnlyIvarsNotAllowed", kIvarName, false, true, "unknown", "unknown", "unknown", "unknown"},
        SearchCase{"PrivateAccessorsOnly", kUnderscoreGetName | kUnderscoreSetName, true, true, "_getName",
                   "_getName", "_setName:", "_setName:"},
        SearchCase{"NameAndSetterWithPrivateIvar", kName | kSetName | kIvarUnderscoreName, true, true, "name",
                   "ivar _name", "setName:", "ivar _name"},
        SearchCase{"PrivateNameMethodPlainStored", kUnderscoreName | kIvarName, true, false, "_name", "_name",
                   "ivar name", "ivar name"},
        SearchCase{"NothingAtAll", 0, true, true, "unknown", "unknown", "unknown", "unknown"}),
    [](const auto& info) { return std::string(info.param.label); });

// Members that do not qualify are passed over, and the search goes on.
KSRange rangeName(id, SEL) { return KSRange{1, 2}; }
int voidCalls = 0;
void touch(id, SEL) { voidCalls++; }
id getURL(id, SEL) { return ks::str<"getURL">(); }
void setURL(id, SEL, id) { lastSetter = "setURL:"; }
id nameWithArgument(id, SEL, id) { return ks::str<"wrong">(); }

TEST(SearchCandidates, AStructureGetterIsSkipped) {
  ks::AutoreleasePool pool;
  Class withIvar = makeClass(KVCProbe::class_(), "StructGetterWithIvar", {ks::method<rangeName>("name")}, {},
                             {ks::ivar<&KVCProbe::name>("name")});
  EXPECT_EQ(readThrough(probeOf(withIvar), false), "ivar name");
  Class ivarsNotAllowed = makeClass(KVCProbe::class_(), "StructGetterNoIvars", {ks::method<rangeName>("name")},
                                    {ks::method<no>("accessInstanceVariablesDirectly")},
                                    {ks::ivar<&KVCProbe::name>("name")});
  EXPECT_EQ(readThrough(probeOf(ivarsNotAllowed), false), "unknown");
}

TEST(SearchCandidates, AGetterTakingAnArgumentIsSkipped) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "GetterWithArgument", {ks::method<nameWithArgument>("getName:")}, {},
                        {ks::ivar<&KVCProbe::_name>("_name")});
  EXPECT_EQ(readThrough(probeOf(cls), false), "ivar _name");
}

TEST(SearchCandidates, AMethodWithoutResultIsCalledAndAnswersNil) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "VoidGetter", {ks::method<touch>("touch")});
  KVCProbe* probe = probeOf(cls);
  voidCalls = 0;
  EXPECT_EQ(probe->valueForKey(ks::str<"touch">()), nil);
  EXPECT_EQ(voidCalls, 1);
  EXPECT_EQ(raisedBy([&] { probe->takeValue_forKey(nil, ks::str<"touch">()); }).name, "OVUnknownKeyException")
      << "a method without result is no setter";
}

TEST(SearchCandidates, AnUpperCaseKeyKeepsItsCase) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "URLAccessors",
                        {ks::method<getURL>("getURL"), ks::method<setURL>("setURL:")});
  KVCProbe* probe = probeOf(cls);
  EXPECT_EQ(describe(probe->valueForKey(ks::str<"URL">())), "getURL");
  lastSetter.clear();
  probe->takeValue_forKey(ks::str<"x">(), ks::str<"URL">());
  EXPECT_EQ(lastSetter, "setURL:");
}

// A method managing memory is no getter, whatever key names it: the object
// read is neither retained, freed nor copied, and the key is unknown.
// Names that only begin like such a family still read.
id copyLabel(id, SEL) { return ks::str<"copyLabel">(); }
id initials(id, SEL) { return ks::str<"initials">(); }
id copyright(id, SEL) { return ks::str<"copyright">(); }

TEST(SearchCandidates, MethodsManagingMemoryAreNoGetters) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "MemoryManagementKeys",
                        {ks::method<copyLabel>("copyLabel"), ks::method<initials>("initials"),
                         ks::method<copyright>("copyright")});
  KVCProbe* probe = probeOf(cls);
  uint32_t references = probe->retainCount();
  for (const char* key : {"retain", "release", "autorelease", "dealloc", "init", "copy", "mutableCopy", "copyLabel"}) {
    {
      ks::AutoreleasePool exceptions;  // their user info holds the probe
      KSString* name = KSString::class_()->stringWithCString(key);
      EXPECT_EQ(raisedBy([&] { probe->valueForKey(name); }).name, "OVUnknownKeyException") << key;
      EXPECT_EQ(raisedBy([&] { probe->storedValueForKey(name); }).name, "OVUnknownKeyException") << key;
    }
    EXPECT_EQ(probe->retainCount(), references) << key;
  }
  EXPECT_EQ(describe(probe->valueForKey(ks::str<"initials">())), "initials");
  EXPECT_EQ(describe(probe->valueForKey(ks::str<"copyright">())), "copyright");
}

// Neither a method managing memory in any candidate form of its name nor
// one that ends a process or loop or takes a lock is read as a key, of an
// object as an instance method or of a class as a class method (the key
// "exit" sent to the thread class would end the thread); the method never
// runs and the key is unknown. A method without result still reads, as an
// action.
int acted = 0;
void act(id, SEL) { acted++; }

TEST(SearchCandidates, LifeCycleAndActingMethodsAreNoGettersOfObjectsOrClasses) {
  struct Case {
    const char* key;
    const char* method;  // the one method of the case's class
    bool reads;
  } cases[] = {
      {"dealloc", "_dealloc", false},
      {"_dealloc", "_dealloc", false},
      {"dealloc", "getDealloc", false},
      {"retain", "_getRetain", false},
      {"release", "_release", false},
      {"copy", "_copy", false},
      {"mutableCopy", "_getMutableCopy", false},
      {"exit", "_exit", false},
      {"exit", "exit", false},
      {"terminate", "terminate", false},
      {"terminate", "_terminate", false},
      {"interrupt", "interrupt", false},
      {"run", "run", false},
      {"stop", "stop", false},
      {"waitUntilExit", "waitUntilExit", false},
      {"lock", "lock", false},
      {"unlock", "unlock", false},
      {"tryLock", "tryLock", false},
      {"lockForWriting", "lockForWriting", false},
      {"wait", "wait", false},
      {"lockRequestHandling", "lockRequestHandling", false},
      {"lockLazyLoading", "_lockLazyLoading", false},
      // Names that only look like them still read.
      {"touch", "touch", true},
      {"locked", "locked", true},
      {"getaway", "getaway", true},
      {"exitCode", "exitCode", true},
  };
  ks::AutoreleasePool pool;
  int made = 0;
  for (const Case& c : cases) {
    std::string n = std::to_string(made++);
    Class instanceSide = makeClass(KVCProbe::class_(), "ActingKey" + n, {ks::method<act>(c.method)});
    Class classSide = makeClass(KVCProbe::class_(), "ActingClassKey" + n, {}, {ks::method<act>(c.method)});
    struct Receiver {
      const char* what;
      KSObject* object;
    } receivers[] = {{"object", probeOf(instanceSide)}, {"class", ks::rootFace(ks::classAsObject(classSide))}};
    for (const Receiver& r : receivers) {
      for (bool stored : {false, true}) {
        acted = 0;
        ks::AutoreleasePool exceptions;  // their user info holds the receiver
        KSString* key = KSString::class_()->stringWithCString(c.key);
        Raised raised = raisedBy([&] { stored ? r.object->storedValueForKey(key) : r.object->valueForKey(key); });
        std::string where = std::string(c.key) + " by " + c.method + " of the " + r.what + (stored ? ", stored" : "");
        EXPECT_EQ(raised.name, c.reads ? "" : "OVUnknownKeyException") << where;
        EXPECT_EQ(acted, c.reads ? 1 : 0) << where;
      }
    }
  }
  // A real lock read through its keys stays free.
  KSLock* lock = KSLock::class_()->alloc()->init()->autorelease();
  for (const char* key : {"lock", "tryLock"}) {
    ks::AutoreleasePool exceptions;
    KSString* name = KSString::class_()->stringWithCString(key);
    EXPECT_EQ(raisedBy([&] { ks::rootFace(lock)->valueForKey(name); }).name, "OVUnknownKeyException") << key;
  }
  ASSERT_TRUE(lock->tryLock()) << "the lock was taken through a key";
  lock->unlock();
}

// A class is read and written through its class methods only, and an
// instance as before: an instance method called on the class, or an
// instance variable's offset taken in the class record, would run on or
// overwrite the record (its superclass at the offset of "name", its version
// at that of the int "count"). The class has, for "instanceOnly", instance
// accessors; for "classOnly", class accessors; for "count", an int
// variable; for "shared", an instance and a class accessor pair and the
// variable "shared" besides, which the instance's stored forms prefer.
id instanceOnly(id, SEL) { return ks::str<"instance instanceOnly">(); }
void setInstanceOnly(id, SEL, id) { lastSetter = "instance setInstanceOnly:"; }
id classOnly(id, SEL) { return ks::str<"class classOnly">(); }
void setClassOnly(id, SEL, id) { lastSetter = "class setClassOnly:"; }
id instanceShared(id, SEL) { return ks::str<"instance shared">(); }
void setInstanceShared(id, SEL, id) { lastSetter = "instance setShared:"; }
id classShared(id, SEL) { return ks::str<"class shared">(); }
void setClassShared(id, SEL, id) { lastSetter = "class setShared:"; }

TEST(SearchCandidates, AClassReachesItsClassMethodsOnlyAndAnInstanceItsOwnMembers) {
  enum Primitive { kRead, kStoredRead, kWrite, kStoredWrite };
  struct Case {
    const char* key;
    // What each primitive reaches, in the order of Primitive.
    const char* object[4];
    const char* cls[4];
  } cases[] = {
      {"instanceOnly",
       {"instance instanceOnly", "instance instanceOnly", "instance setInstanceOnly:", "instance setInstanceOnly:"},
       {"unknown", "unknown", "unknown", "unknown"}},
      {"classOnly",
       {"unknown", "unknown", "unknown", "unknown"},
       {"class classOnly", "class classOnly", "class setClassOnly:", "class setClassOnly:"}},
      {"count", {"0", "0", "ivar count", "ivar count"}, {"unknown", "unknown", "unknown", "unknown"}},
      // Last: before classes were searched apart, its stored write replaced
      // the class's superclass, and nothing after it could run.
      {"shared",
       {"instance shared", "ivar name", "instance setShared:", "ivar name"},
       {"class shared", "class shared", "class setShared:", "class setShared:"}},
  };
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "ClassAndInstanceKeys",
                        {ks::method<instanceOnly>("instanceOnly"), ks::method<setInstanceOnly>("setInstanceOnly:"),
                         ks::method<instanceShared>("shared"), ks::method<setInstanceShared>("setShared:")},
                        {ks::method<classOnly>("classOnly"), ks::method<setClassOnly>("setClassOnly:"),
                         ks::method<classShared>("shared"), ks::method<setClassShared>("setShared:")},
                        {ks::ivar<&KVCProbe::name>("shared"), ks::ivar<&KVCProbe::willChanges>("count")});
  KSNumber* value = KSNumber::class_()->numberWithInt(7);
  // What a primitive reached on the receiver; probe is the receiver when it
  // is an instance, whose variables then tell which one was written.
  auto reach = [&](KSObject* receiver, KVCProbe* probe, KSString* key, Primitive primitive) -> std::string {
    ks::AutoreleasePool exceptions;  // their user info holds the receiver
    lastSetter.clear();
    std::string answer;
    Raised raised = raisedBy([&] {
      switch (primitive) {
        case kRead: answer = describe(receiver->valueForKey(key)); break;
        case kStoredRead: answer = describe(receiver->storedValueForKey(key)); break;
        case kWrite: receiver->takeValue_forKey(value, key); break;
        case kStoredWrite: receiver->takeStoredValue_forKey(value, key); break;
      }
    });
    if (raised.name == "OVUnknownKeyException") return "unknown";
    if (!raised.name.empty()) return raised.name;
    if (primitive == kRead || primitive == kStoredRead) return answer;
    if (!lastSetter.empty()) return lastSetter;
    if (probe && probe->name == value) return "ivar name";
    if (probe && probe->willChanges == 7) return "ivar count";
    return "nothing";
  };
  for (const Case& c : cases) {
    KSString* key = KSString::class_()->stringWithCString(c.key);
    for (Primitive primitive : {kRead, kStoredRead, kWrite, kStoredWrite}) {
      KVCProbe* probe = probeOf(cls);
      EXPECT_EQ(reach(probe, probe, key, primitive), c.object[primitive]) << c.key << " of an instance, " << primitive;
    }
    for (Primitive primitive : {kRead, kStoredRead, kWrite, kStoredWrite})
      EXPECT_EQ(reach(ks::rootFace(ks::classAsObject(cls)), nullptr, key, primitive), c.cls[primitive])
          << c.key << " of the class, " << primitive;
    EXPECT_EQ(cls->super_class, KVCProbe::class_()) << "the class record after " << c.key;
    EXPECT_EQ(cls->version, 0) << "the class record after " << c.key;
  }
}

}  // namespace

}  // namespace kvc_search_test
