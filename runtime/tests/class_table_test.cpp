// The class table, run-time classes, method lists, categories, isa changes
// and posing: every way the runtime lets a program change what a message runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_fixtures.h"

namespace {

int fortyTwo(TestRoot*, SEL) { return 42; }
int seven(TestRoot*, SEL) { return 7; }

TestRoot* makeRoot() { return TestRoot::class_()->make(); }

// A class made at run time the way scripts and zombies make them: by copying
// another class's records whole.
Class copyClass(Class from, const char* name) {
  Class meta = static_cast<Class>(malloc(sizeof(obrt_class)));
  Class cls = static_cast<Class>(malloc(sizeof(obrt_class)));
  memcpy(meta, from->isa, sizeof(obrt_class));
  memcpy(cls, from, sizeof(obrt_class));
  cls->isa = meta;
  cls->name = meta->name = strdup(name);
  cls->info &= ~(CLS_INITIALIZED | CLS_REGISTERED);
  meta->info &= ~(CLS_INITIALIZED | CLS_REGISTERED);
  return cls;
}

obrt_method_list* listOf(std::initializer_list<obrt_method> methods) { return ks::makeMethodList(methods); }

}  // namespace

TEST(ClassTable, LookupByName) {
  EXPECT_EQ(obrt_getClass("TestRoot"), TestRoot::class_());
  EXPECT_EQ(obrt_lookUpClass("TestChild"), TestChild::class_());
  EXPECT_EQ(obrt_getMetaClass("TestChild"), TestChild::class_()->isa);
  EXPECT_EQ(obrt_getClass("NoSuchClass"), nullptr);
  EXPECT_EQ(obrt_getClass(nullptr), nullptr);
  EXPECT_EQ(obrt_getOrigClass("TestRoot"), &TestRoot::_obrt_class);

  bool sawRoot = false, sawChild = false;
  KXHashTable* table = obrt_getClasses();
  KXHashState state = KXInitHashState(table);
  void* entry;
  while (KXNextHashState(table, &state, &entry)) {
    sawRoot |= entry == TestRoot::class_();
    sawChild |= entry == TestChild::class_();
  }
  EXPECT_TRUE(sawRoot);
  EXPECT_TRUE(sawChild);
}

// The table keeps each entry's hash and compares names only where hashes
// agree: two names of one hash must still find their own classes.
TEST(ClassTable, NamesOfOneHashFindTheirOwnClasses) {
  const char* first = "TwinFGZOsn";
  const char* second = "TwincstiwT";
  KXHashTable* table = obrt_getClasses();
  obrt_class a{}, b{};
  a.name = first;
  b.name = second;
  ASSERT_EQ(table->prototype->hash(table->info, &a), table->prototype->hash(table->info, &b));

  Class one = copyClass(TestRoot::class_(), first);
  obrt_addClass(one);
  EXPECT_EQ(obrt_getClass(second), nullptr);
  Class two = copyClass(TestRoot::class_(), second);
  obrt_addClass(two);
  EXPECT_EQ(obrt_getClass(first), one);
  EXPECT_EQ(obrt_getClass(second), two);
}

TEST(ClassTable, RecordsAndVersions) {
  Class child = TestChild::class_();
  EXPECT_STREQ(class_getName(child), "TestChild");
  EXPECT_EQ(class_getSuperclass(child), TestRoot::class_());
  EXPECT_TRUE(class_isMetaClass(child->isa));
  EXPECT_FALSE(class_isMetaClass(child));
  EXPECT_EQ(child->instance_size, sizeof(TestChild));
  // Every metaclass's isa is the root's metaclass; the root metaclass
  // inherits from the root class.
  EXPECT_EQ(child->isa->isa, TestRoot::class_()->isa);
  EXPECT_EQ(TestRoot::class_()->isa->super_class, TestRoot::class_());

  class_setVersion(child, 3);
  EXPECT_EQ(class_getVersion(child), 3);
  class_setVersion(child, 0);

  obrt_ivar* extra = class_getInstanceVariable(child, "extra");
  ASSERT_NE(extra, nullptr);
  TestChild probe;
  EXPECT_EQ(extra->ivar_offset, static_cast<int>(reinterpret_cast<char*>(&probe.extra) - reinterpret_cast<char*>(&probe)));
  EXPECT_STREQ(extra->ivar_type, "i");
  obrt_ivar* inherited = class_getInstanceVariable(child, "value");
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(inherited->ivar_offset, static_cast<int>(reinterpret_cast<char*>(&probe.value) - reinterpret_cast<char*>(&probe)));
  EXPECT_EQ(class_getInstanceVariable(child, "missing"), nullptr);
}

TEST(ClassTable, MethodRecordsAndResponds) {
  SEL answer = ks::sel<"answer">();
  obrt_method* m = class_getInstanceMethod(TestChild::class_(), answer);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->method_name, answer);
  EXPECT_STREQ(m->method_types, "i16@0:8");
  EXPECT_NE(class_getClassMethod(TestChild::class_(), ks::sel<"make">()), nullptr);
  EXPECT_TRUE(class_respondsToMethod(TestChild::class_(), answer));
  EXPECT_FALSE(class_respondsToMethod(TestChild::class_(), ks::sel<"noSuchMethod">()));
  EXPECT_EQ(class_lookupMethod(TestChild::class_(), ks::sel<"noSuchMethod">()),
            _obrt_msgForward);

  void* iterator = nullptr;
  int lists = 0;
  while (obrt_method_list* l = class_nextMethodList(TestRoot::class_(), &iterator)) {
    EXPECT_GT(l->method_count, 0);
    lists++;
  }
  EXPECT_GE(lists, 1);
}

TEST(ClassTable, RunTimeClassFromCopiedRecords) {
  TestRoot* probe = makeRoot();
  probe->answer();  // fills TestRoot's cache: the copy must not share it

  Class made = copyClass(TestRoot::class_(), "MadeAtRunTime");
  obrt_addClass(made);
  EXPECT_EQ(obrt_getClass("MadeAtRunTime"), made);
  EXPECT_NE(made->cache, TestRoot::class_()->cache);

  obrt_method_list* own = listOf({ks::method<fortyTwo>("answer")});
  class_addMethods(made, own);
  TestRoot* object = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(made, 0, nullptr)));
  EXPECT_EQ(object->answer(), 42);
  EXPECT_EQ(probe->answer(), 1);

  // Removing the list takes effect at once: the copied method answers again.
  class_removeMethods(made, own);
  EXPECT_EQ(object->answer(), 1);
  free(own);

  // A second class of the same name is not registered.
  Class twin = copyClass(TestRoot::class_(), "MadeAtRunTime");
  obrt_addClass(twin);
  EXPECT_EQ(obrt_getClass("MadeAtRunTime"), made);
  free(object);
  free(probe);
}

// A copied record starts with the original's method-list array; changes
// to the original replace (and free) the original's array, never the
// copy's, which keeps answering as it did.
TEST(ClassTable, ACopyKeepsItsListsWhileTheOriginalChanges) {
  Class made = copyClass(TestRoot::class_(), "CopiedBeforeAChange");
  obrt_addClass(made);
  TestRoot* object = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(made, 0, nullptr)));
  obrt_method_list* changed = listOf({ks::method<seven>("answer")});
  class_addMethods(TestRoot::class_(), changed);
  class_removeMethods(TestRoot::class_(), changed);
  EXPECT_EQ(object->answer(), 1);
  void* walk = nullptr;
  int lists = 0;
  while (class_nextMethodList(made, &walk)) lists++;
  EXPECT_GT(lists, 0);
  free(changed);
  free(object);
}

SEL echoSelector(TestRoot*, SEL sel) { return sel; }

TEST(ClassTable, EverySelectorOfAManyMethodClassIsSentFromItsCache) {
  // Enough selectors that many share a first bucket and are found further on.
  Class cls = copyClass(TestRoot::class_(), "ManyMethods");
  obrt_addClass(cls);
  std::vector<std::string> names;
  std::vector<obrt_method> methods;
  for (int i = 0; i < 300; i++) names.push_back("echo" + std::to_string(i));
  for (const std::string& name : names) methods.push_back(ks::method<echoSelector>(name.c_str()));
  auto* list = static_cast<obrt_method_list*>(calloc(1, sizeof(obrt_method_list) + methods.size() * sizeof(obrt_method)));
  list->method_count = static_cast<int>(methods.size());
  for (size_t i = 0; i < methods.size(); i++) list->method_list[i] = methods[i];
  class_addMethods(cls, list);
  TestRoot* object = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(cls, 0, nullptr)));
  for (int pass = 0; pass < 3; pass++) {
    for (const std::string& name : names) {
      SEL sel = sel_registerName(name.c_str());
      ASSERT_EQ(ks::send<SEL>(object, sel), sel) << name << " pass " << pass;
    }
  }
  EXPECT_EQ(object->answer(), 1);
  free(object);
}

TEST(ClassTable, ChangingIsaChangesBehaviourAtOnce) {
  TestRoot* object = makeRoot();
  EXPECT_EQ(object->answer(), 1);
  object->isa = TestChild::class_();
  EXPECT_EQ(object->answer(), 3);
  object->isa = TestRoot::class_();
  EXPECT_EQ(object->answer(), 1);
  free(object);
}

TEST(ClassTable, CategoryReplacesMethodForTheNextSend) {
  Class cls = copyClass(TestRoot::class_(), "CategoryTarget");
  obrt_addClass(cls);
  TestRoot* object = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(cls, 0, nullptr)));
  EXPECT_EQ(object->answer(), 1);
  ks::CategoryRegistration category("CategoryTarget", "Replacement", {ks::method<seven>("answer")});
  EXPECT_EQ(object->answer(), 7);
  free(object);
}

TEST(ClassTable, CategoryWaitsForItsClass) {
  ks::CategoryRegistration early("LateClass", "Early", {ks::method<seven>("answer")});
  Class late = copyClass(TestRoot::class_(), "LateClass");
  obrt_addClass(late);
  TestRoot* object = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(late, 0, nullptr)));
  EXPECT_EQ(object->answer(), 7);
  free(object);
}

TEST(ClassTable, AChangeEmptiesOnlyTheCachesThatInheritIt) {
  TestRoot* root = makeRoot();
  auto* child = static_cast<TestChild*>(TestChild::class_()->make());
  Class unrelated = copyClass(TestRoot::class_(), "UnrelatedToTheChange");
  obrt_addClass(unrelated);
  TestRoot* other = static_cast<TestRoot*>(static_cast<void*>(class_createInstanceFromZone(unrelated, 0, nullptr)));
  root->answer();
  child->answer();
  other->answer();
  ASSERT_NE(TestChild::class_()->cache, &_obrt_emptyCache);
  ASSERT_NE(unrelated->cache, &_obrt_emptyCache);

  // A method added to TestRoot: TestRoot and TestChild may have cached what
  // it changes, the copied class (which does not inherit from it) cannot.
  class_addMethods(TestRoot::class_(), listOf({ks::method<seven>("extraAnswer")}));
  EXPECT_EQ(TestRoot::class_()->cache, &_obrt_emptyCache);
  EXPECT_EQ(TestChild::class_()->cache, &_obrt_emptyCache);
  EXPECT_NE(unrelated->cache, &_obrt_emptyCache);
  EXPECT_EQ(ks::send<int>(child, ks::sel<"extraAnswer">()), 7);

  // A class method added to TestRoot reaches its subclasses' class side.
  TestChild::class_()->classAnswer();
  class_addMethods(TestRoot::class_()->isa, listOf({ks::method<seven>("extraClassAnswer")}));
  EXPECT_EQ(TestChild::class_()->isa->cache, &_obrt_emptyCache);
  EXPECT_EQ(ks::send<int>(TestChild::class_(), ks::sel<"extraClassAnswer">()), 7);
  free(root);
  free(child);
  free(other);
}
