// A module for module_test.cpp, built as its own shared library and loaded
// by path. It registers, in one module record as compiled object code
// would: the class ModuleString (the class of its constant strings), the
// class ModuleWidget, a category "ModuleExtras" on the test program's class
// TestRoot (found by name), and one constant-string record whose class
// word is 0 in the library's data until registration sets it. ModuleWidget's
// +load notes the class word it sees, showing that the word was set before
// any code of the module ran.
#include "runtime/Object.h"
#include "runtime/ks_runtime.h"

struct ModuleString : Object {
  KS_CLASS_FACE(ModuleString)
  const char* bytes;
  uint32_t numBytes;
};

struct ModuleWidget : Object {
  KS_CLASS_FACE(ModuleWidget)
};

namespace {

// Laid out as a ModuleString instance: class word, bytes, byte count.
struct ConstantStringRecord {
  Class isa;
  const char* bytes;
  uint32_t numBytes;
};
ConstantStringRecord greeting = {nullptr, "hello from a module", 19};

Class classSeenByLoad = nullptr;

const char* stringBytes(ModuleString* self, SEL) { return self->bytes; }
uint32_t stringLength(ModuleString* self, SEL) { return self->numBytes; }

int widgetAnswer(ModuleWidget*, SEL) { return 42; }
// The constant string record begins with its class pointer: it is an object.
id widgetGreeting(Class, SEL) { return reinterpret_cast<id>(&greeting); }
Class widgetClassSeenByLoad(Class, SEL) { return classSeenByLoad; }
void widgetLoad(Class, SEL) { classSeenByLoad = greeting.isa; }

// TestRoot (ModuleExtras): its own answer plus 100.
int rootModuleAnswer(id self, SEL) { return 100 + ks::send<int>(self, ks::sel<"answer">()); }

// A method-list array as a class record holds it: newest first, then the end mark.
obrt_method_list** lists(obrt_method_list* list) {
  static obrt_method_list* storage[4][2];
  static int used = 0;
  obrt_method_list** l = storage[used++];
  l[0] = list;
  l[1] = OBRT_END_OF_METHODS_LIST;
  return l;
}

__attribute__((constructor(101))) void registerModule() {
  ModuleString::_obrt_class.methodLists =
      lists(ks::makeMethodList({ks::method<stringBytes>("cString"), ks::method<stringLength>("length")}));
  ModuleWidget::_obrt_class.methodLists = lists(ks::makeMethodList({ks::method<widgetAnswer>("answer")}));
  ModuleWidget::_obrt_meta.methodLists = lists(ks::makeMethodList({
      ks::method<widgetGreeting>("greeting"),
      ks::method<widgetClassSeenByLoad>("classSeenByLoad"),
      ks::method<widgetLoad>("load"),
  }));

  static obrt_category extras = {"ModuleExtras", "TestRoot",
                                 ks::makeMethodList({ks::method<rootModuleAnswer>("moduleAnswer")}), nullptr, nullptr};
  static Class classes[] = {&ModuleString::_obrt_class, &ModuleWidget::_obrt_class};
  static obrt_category* categories[] = {&extras};
  static id strings[] = {reinterpret_cast<id>(&greeting)};  // a constant string record, as above
  static obrt_module module = {"test_module", classes, 2, categories, 1, strings, 1, "ModuleString"};
  __obrt_execClass(&module);
}

}  // namespace

KS_CLASS_DEFINITION(ModuleString, Object);
KS_CLASS_DEFINITION(ModuleWidget, Object);
