// Tests of the key-value coding binding cache and its hooks: the texts and
// user info of unbound keys, bindings that stay until a flush, misses that
// are searched again, subclasses bound on their own, and a builder override
// that itself uses key-value coding while other threads read and flush.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "kvc_test_classes.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyValueCoding.h"
#include "ovcontrol/_OVKVCPBinding.h"
#include "ovcontrol_fixtures.h"

namespace kvc_cache_test {

// Its read builder first reads a key of another object, as a script
// interpreter's override may, and then builds as every object does.
struct ReentrantBuilder : KVCProbe {
  KS_CLASS_FACE(ReentrantBuilder)
};

// A read binding made elsewhere, as the interpreter makes its own kind.
struct ScriptGetBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(ScriptGetBinding)
};

// A read binding that answers which build made it.
struct NumberedBinding : _OVKVCPGetBinding {
  KS_CLASS_FACE(NumberedBinding)
  int number;
};

namespace {

id getName(id, SEL) { return ks::str<"getName">(); }
id name(id, SEL) { return ks::str<"name">(); }

std::string hex(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(ks::pointerBits(p)));
  return text;
}

KVCProbe* instanceOf(Class cls) {
  return ks::as<KVCProbe>(KSAutorelease(ks::send<id>(ks::classAsObject(cls), ks::sel<"new">())));
}

TEST(UnboundKey, ReadAndWriteRaiseWithTheirTextsAndUserInfo) {
  ks::AutoreleasePool pool;
  KVCProbe* object = KVCProbe::class_()->new_()->autorelease();
  KSString* key = KSString::class_()->stringWithCString("color");
  struct Case {
    std::function<void()> access;
    std::string reason;
  } cases[] = {
      {[&] { object->valueForKey(key); },
       "[<KVCProbe 0x" + hex(object) +
           "> valueForKey:]: lookup of unknown key: 'color'.\nThis class does not have an instance variable of the "
           "name color or _color, nor a method of the name color, _color, getColor, or _getColor"},
      {[&] { object->storedValueForKey(key); },
       "[<KVCProbe 0x" + hex(object) +
           "> valueForKey:]: lookup of unknown key: 'color'.\nThis class does not have an instance variable of the "
           "name color or _color, nor a method of the name color, _color, getColor, or _getColor"},
      {[&] { object->takeValue_forKey(ks::str<"red">(), key); },
       "[<KVCProbe 0x" + hex(object) +
           "> takeValue:forKey:]: attempt to assign value to unknown key: 'color'.\nThis class does not have an "
           "instance variable of the name color or _color, nor a method of the name setColor, or _setColor"},
      {[&] { object->takeStoredValue_forKey(nil, key); },
       "[<KVCProbe 0x" + hex(object) +
           "> takeValue:forKey:]: attempt to assign value to unknown key: 'color'.\nThis class does not have an "
           "instance variable of the name color or _color, nor a method of the name setColor, or _setColor"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.access);
    EXPECT_EQ(r.name, "OVUnknownKeyException");
    EXPECT_EQ(r.reason, c.reason);
    KSDictionary* info = ks::as<KSDictionary>(r.userInfo);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->count(), 2u);
    EXPECT_EQ(info->objectForKey(OVTargetObjectUserInfoKey), static_cast<id>(object));
    EXPECT_EQ(info->objectForKey(OVUnknownUserInfoKey), static_cast<id>(key));
  }
  EXPECT_EQ(text(OVUnknownKeyException), "OVUnknownKeyException");
  EXPECT_EQ(text(OVTargetObjectUserInfoKey), "OVTargetObjectUserInfoKey");
  EXPECT_EQ(text(OVUnknownUserInfoKey), "OVUnknownUserInfoKey");
}

TEST(UnboundKey, ANilKeyIsUnbound) {
  ks::AutoreleasePool pool;
  KVCProbe* object = KVCProbe::class_()->new_()->autorelease();
  Raised read = raisedBy([&] { object->valueForKey(nullptr); });
  EXPECT_EQ(read.name, "OVUnknownKeyException");
  EXPECT_EQ(ks::as<KSDictionary>(read.userInfo)->count(), 1u) << "the nil key is left out";
  EXPECT_EQ(raisedBy([&] { object->takeValue_forKey(nil, nullptr); }).name, "OVUnknownKeyException");
}

TEST(BindingCache, AMethodAddedAfterAMissIsFound) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "GainsAGetter", {});
  KVCProbe* object = instanceOf(cls);
  EXPECT_EQ(raisedBy([&] { object->valueForKey(ks::str<"name">()); }).name, "OVUnknownKeyException");
  addMethod(cls, ks::method<getName>("getName"));
  EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "getName");
}

// Each of the three flushes empties the cache; until then the old binding stays.
TEST(BindingCache, ABindingStaysUntilAFlush) {
  ks::AutoreleasePool pool;
  const std::function<void(KVCProbe*)> flushes[] = {
      [](KVCProbe*) { KSObject::class_()->flushAllKeyBindings(); },
      [](KVCProbe* o) { ks::send<void>(ks::classAsObject(o->isa), ks::sel<"flushClassKeyBindings">()); },
      [](KVCProbe* o) { o->flushKeyBindings(); },
  };
  int round = 0;
  for (const auto& flush : flushes) {
    Class cls = makeClass(KVCProbe::class_(), "KeepsItsBinding" + std::to_string(round++), {}, {},
                          {ks::ivar<&KVCProbe::name>("name")});
    KVCProbe* object = instanceOf(cls);
    object->name = ks::str<"ivar name">();
    EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "ivar name");
    addMethod(cls, ks::method<getName>("getName"));
    EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "ivar name") << "bound before the method came";
    flush(object);
    EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "getName") << "round " << round;
  }
}

// More classes read in turn than the bindings kept on a thread can hold in
// one place: every read answers its own object's value, and a flush still
// reaches every binding kept.
TEST(BindingCache, ManyClassesReadInTurnEachAnswerTheirOwn) {
  ks::AutoreleasePool pool;
  std::vector<KVCProbe*> objects;
  std::vector<KSString*> values;
  for (int i = 0; i < 80; i++) {
    Class cls = makeClass(KVCProbe::class_(), "ReadInTurn" + std::to_string(i), {}, {},
                          {ks::ivar<&KVCProbe::name>("name")});
    objects.push_back(instanceOf(cls));
    values.push_back(KSString::class_()->stringWithCString(("value " + std::to_string(i)).c_str()));
    objects.back()->name = KSRetain(values.back());
  }
  for (int round = 0; round < 3; round++)
    for (size_t i = 0; i < objects.size(); i++)
      ASSERT_EQ(objects[i]->valueForKey(ks::str<"name">()), static_cast<id>(values[i])) << "round " << round << ", " << i;
  for (KVCProbe* object : objects) addMethod(object->isa, ks::method<getName>("getName"));
  for (size_t i = 0; i < objects.size(); i++)
    ASSERT_EQ(objects[i]->valueForKey(ks::str<"name">()), static_cast<id>(values[i])) << "bound before the method came";
  KSObject::class_()->flushAllKeyBindings();
  for (size_t i = 0; i < objects.size(); i++)
    EXPECT_EQ(describe(objects[i]->valueForKey(ks::str<"name">())), "getName") << i;
}

TEST(BindingCache, ASubclassIsBoundOnItsOwn) {
  ks::AutoreleasePool pool;
  Class base = makeClass(KVCProbe::class_(), "BoundBase", {ks::method<name>("name")});
  Class sub = makeClass(base, "BoundSub", {ks::method<getName>("getName")});
  EXPECT_EQ(describe(instanceOf(base)->valueForKey(ks::str<"name">())), "name");
  EXPECT_EQ(describe(instanceOf(sub)->valueForKey(ks::str<"name">())), "getName");
  EXPECT_EQ(describe(instanceOf(base)->valueForKey(ks::str<"name">())), "name");
}

id scriptGet(ScriptGetBinding*, SEL, id) { return ks::str<"from the script">(); }
id scriptBuilder(KVCProbe*, SEL, KSString*, BOOL) {
  return ScriptGetBinding::class_()->alloc()->init()->autorelease();
}

TEST(BindingCache, ABindingSubclassMadeElsewhereIsCalledThroughItsOwnImplementation) {
  ks::AutoreleasePool pool;
  ScriptGetBinding* binding = ScriptGetBinding::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(binding->_funcP, reinterpret_cast<void*>(&scriptGet));
  Class cls = makeClass(KVCProbe::class_(), "ScriptedRecord",
                        {ks::method<scriptBuilder>("_ovkvcGetBindingForKey:useStoredAccessor:")});
  EXPECT_EQ(describe(instanceOf(cls)->valueForKey(ks::str<"anything">())), "from the script");
}

id numberedGet(NumberedBinding* self, SEL, id) { return ks::format("binding %d", self->number); }

// The first build reads the same key of another instance of the class
// before it answers, so a second build finishes and is recorded first.
int builds = 0;
id nestingBuilder(KVCProbe* self, SEL, KSString* key, BOOL) {
  int mine = ++builds;
  if (mine == 1) ks::rootFace(instanceOf(self->isa))->valueForKey(key);
  NumberedBinding* binding = NumberedBinding::class_()->alloc()->init()->autorelease();
  binding->number = mine;
  return binding;
}

TEST(BindingCache, TheFirstBindingRecordedWins) {
  ks::AutoreleasePool pool;
  Class cls = makeClass(KVCProbe::class_(), "NestedBuilds",
                        {ks::method<nestingBuilder>("_ovkvcGetBindingForKey:useStoredAccessor:")});
  builds = 0;
  KVCProbe* object = instanceOf(cls);
  EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "binding 2");
  EXPECT_EQ(describe(object->valueForKey(ks::str<"name">())), "binding 2");
  EXPECT_EQ(builds, 2);
}

// The helper whose key the override reads while it builds.
KVCProbe* helper = nullptr;
id reentrantGetBinding(KVCProbe* self, SEL _cmd, KSString* key, BOOL stored) {
  if (describe(helper->valueForKey(ks::str<"name">())) != "helper") return nil;
  return ks::sendSuper<id>(&ReentrantBuilder::_obrt_class, self, _cmd, key, stored);
}

// Four threads read through a builder that uses key-value coding, while a
// fifth keeps flushing, so bindings are built again and again. Built under
// the non-recursive lock, the first nested read would never return.
TEST(KeyValueCodingThreads, BuilderUsingKeyValueCodingWhileAnotherThreadFlushes) {
  ks::AutoreleasePool pool;
  _KSBecomeMultiThreaded();
  Class helperClass = makeClass(KVCProbe::class_(), "ReentrantHelper", {}, {}, {ks::ivar<&KVCProbe::name>("name")});
  helper = instanceOf(helperClass);
  helper->name = ks::str<"helper">();
  ASSERT_EQ(describe(helper->valueForKey(ks::str<"name">())), "helper");
  ASSERT_NE(_OVKVCLock, nullptr) << "the cache is locked from here on";
  Class readerClass = makeClass(ReentrantBuilder::class_(), "ReentrantReader", {ks::method<getName>("getName")});

  std::atomic<int> readersLeft{4};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 1500; i++) {
        ks::AutoreleasePool inner;
        KVCProbe* reader = instanceOf(readerClass);
        if (describe(reader->valueForKey(ks::str<"name">())) != "getName") wrong++;
      }
      readersLeft--;
    });
  threads.emplace_back([&] {
    int flushes = 0;
    while (readersLeft.load() > 0 || flushes < 10) {
      KSObject::class_()->flushAllKeyBindings();
      flushes++;
      std::this_thread::yield();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

KS_CLASS_DEFINITION(NumberedBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(NumberedBinding, {ks::method<numberedGet>("getValueFromObject:")}, {},
                  {ks::ivar<&NumberedBinding::number>("number")});
KS_CLASS_DEFINITION(ScriptGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(ScriptGetBinding, {ks::method<scriptGet>("getValueFromObject:")});
KS_CLASS_DEFINITION(ReentrantBuilder, KVCProbe);
KS_REGISTER_CLASS(ReentrantBuilder,
                  {ks::method<reentrantGetBinding>("_ovkvcGetBindingForKey:useStoredAccessor:")});

}  // namespace kvc_cache_test
