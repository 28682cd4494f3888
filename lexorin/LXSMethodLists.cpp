// The tables of script categories, method lists and method contexts, and
// the functions that install methods through them. Each table operation
// holds TheLXSEvalLock (released before an exception passes on, by the
// guard's destructor); the runtime's calls that add and remove lists take
// the runtime's own lock and are made outside this one.
#include "lexorin/LXSMethodLists.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSMessageSend.h"
#include "lexorin/LXSStatement.h"
#include "runtime/obrt.h"

namespace {

using ks::str;

// One context per class and selector.
struct ContextRecord {
  SEL sel;
  Class cls;
  id context;  // retained by the table
};

uint32_t contextHash(KSHashTable*, const void* element) {
  auto* record = static_cast<const ContextRecord*>(element);
  uint64_t word = ks::pointerBits(record->sel) ^ ks::pointerBits(record->cls);
  return static_cast<uint32_t>(word ^ (word >> 32));
}
BOOL contextIsEqual(KSHashTable*, const void* stored, const void* probe) {
  auto* a = static_cast<const ContextRecord*>(stored);
  auto* b = static_cast<const ContextRecord*>(probe);
  return a->sel == b->sel && a->cls == b->cls ? YES : NO;
}
void contextRelease(KSHashTable*, const void* element) {
  auto* record = static_cast<ContextRecord*>(const_cast<void*>(element));
  KSRelease(record->context);
  std::free(record);
}
constexpr KSHashTableCallBacks ContextCallBacks{contextHash, contextIsEqual, nullptr, contextRelease, nullptr};

KSMapTable* TheNameToCategoryMapTable = nullptr;
KSMapTable* TheNameToMethodList = nullptr;
KSHashTable* TheSelAndClassToMethodContextHashTable = nullptr;
mutex_t TheLXSEvalLock = nullptr;
// Lists taken out of their class: kept, since a reader may still hold one
// of their method records. Changed under the lock.
std::vector<obrt_method_list*>* TheRetiredMethodLists = nullptr;
// Set last, once the tables above exist.
std::atomic<bool> TablesMade{false};
std::atomic<uint32_t> ContextsGeneration{1};

struct EvalLock {
  EvalLock() { mutex_lock(TheLXSEvalLock); }
  ~EvalLock() { mutex_unlock(TheLXSEvalLock); }
  EvalLock(const EvalLock&) = delete;
  EvalLock& operator=(const EvalLock&) = delete;
};

void makeTablesIfNeeded() {
  if (!TablesMade.load(std::memory_order_acquire)) ks::send<id>(LXSStatement::class_(), ks::sel<"self">());
}

KSString* tableName(KSString* className, KSString* name) { return ks::format("%@(%@)", className, name); }

Class classNamed(KSString* className) { return className ? KSClassFromString(className) : nullptr; }

[[noreturn]] void noCategoryClass(KSString* className, KSString* categoryName, LXSScope* scope, LXSDebugger* debugger) {
  lx::raiser(debugger)->raiseInScope_format(scope, str<"Cannot define category %@ for class %@: Class does not exist">(),
                                            categoryName, className);
}

obrt_method_list* newList(uint32_t count) {
  size_t bytes = offsetof(obrt_method_list, method_list) + (count ? count : 1) * sizeof(obrt_method);
  auto* list = static_cast<obrt_method_list*>(std::calloc(1, bytes));
  list->method_count = static_cast<int>(count);
  return list;
}

void fillEntry(obrt_method& entry, KSString* selectorName, const char* types, IMP imp) {
  entry.method_name = LXSSelectorFromString(selectorName);
  entry.method_types = _KSUniqueCString(types);
  entry.method_imp = imp;
}

void retire(obrt_method_list* list) {
  if (!TheRetiredMethodLists) TheRetiredMethodLists = new std::vector<obrt_method_list*>;
  TheRetiredMethodLists->push_back(list);
}

// Stores the context of (cls, sel), replacing an older one; call under the lock.
void storeContextLocked(Class cls, SEL sel, id context) {
  auto* record = static_cast<ContextRecord*>(std::malloc(sizeof(ContextRecord)));
  *record = ContextRecord{sel, cls, KSRetain(context)};
  KSHashInsert(TheSelAndClassToMethodContextHashTable, record);
  ContextsGeneration.fetch_add(1, std::memory_order_release);
}

// Takes the list stored under name out of the table: it stays in its
// class until the caller removes it there.
obrt_method_list* takeListLocked(KSString* name) {
  auto* list = static_cast<obrt_method_list*>(KSMapGet(TheNameToMethodList, name));
  if (list) {
    KSMapRemove(TheNameToMethodList, name);
    retire(list);
  }
  return list;
}

}  // namespace

void lx::makeMethodTables() {
  if (TablesMade.load(std::memory_order_acquire)) return;
  TheLXSEvalLock = mutex_alloc();
  TheNameToCategoryMapTable = KSCreateMapTable(KSObjectMapKeyCallBacks, KSOwnedPointerMapValueCallBacks, 0);
  TheNameToMethodList = KSCreateMapTable(KSObjectMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 0);
  TheSelAndClassToMethodContextHashTable = KSCreateHashTable(ContextCallBacks, 256);
  TablesMade.store(true, std::memory_order_release);
}

uint32_t lx::methodContextsGeneration() { return ContextsGeneration.load(std::memory_order_acquire); }

KSArray* lx::methodNamesOfList(KSString* className, KSString* listName) {
  makeTablesIfNeeded();
  KSString* name = tableName(className, listName);
  KSMutableArray* names = nullptr;
  EvalLock held;
  auto* list = static_cast<obrt_method_list*>(KSMapGet(TheNameToMethodList, name));
  if (!list) return nullptr;
  names = KSMutableArray::class_()->array();
  for (int i = 0; i < list->method_count; i++)
    names->addObject(KSString::class_()->stringWithUTF8String(sel_getName(list->method_list[i].method_name)));
  return names;
}

extern "C" {

void LXSDefineAndResetCategory(KSString* className, KSString* categoryName, LXSScope* scope, LXSDebugger* debugger) {
  makeTablesIfNeeded();
  KSString* name = tableName(className, categoryName);
  if (!classNamed(className)) noCategoryClass(className, categoryName, scope, debugger);
  bool defined;
  {
    EvalLock held;
    defined = KSMapGet(TheNameToCategoryMapTable, name) != nullptr;
    if (!defined) {
      auto* category = static_cast<obrt_category*>(std::calloc(1, sizeof(obrt_category)));
      category->category_name = _KSUniqueCString(categoryName->UTF8String());
      category->class_name = _KSUniqueCString(className->UTF8String());
      KSMapInsert(TheNameToCategoryMapTable, name, category);
    }
  }
  if (defined) LXSRemoveMethodList(className, categoryName, scope, debugger);
}

void LXSRemoveMethodList(KSString* className, KSString* listName, LXSScope* scope, LXSDebugger* debugger) {
  makeTablesIfNeeded();
  KSString* name = tableName(className, listName);
  Class cls = classNamed(className);
  if (!cls)
    lx::raiser(debugger)->raiseInScope_format(
        scope, str<"Cannot define method list %@ for class %@: Class does not exist">(), listName, className);
  obrt_method_list* list;
  {
    EvalLock held;
    list = takeListLocked(name);
  }
  if (list) class_removeMethods(cls, list);
}

void LXSAddMethodToCategory(KSString* className, KSString* categoryName, KSString* selectorName, const char* types,
                            IMP imp, id context, LXSScope* scope, LXSDebugger* debugger) {
  if (!classNamed(className)) noCategoryClass(className, categoryName, scope, debugger);
  if (!TablesMade.load(std::memory_order_acquire))
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Cannot execute %@ category %@ for class %@: Outside a module">(),
                                              selectorName, categoryName, className);
  bool defined;
  {
    EvalLock held;
    defined = KSMapGet(TheNameToCategoryMapTable, tableName(className, categoryName)) != nullptr;
  }
  if (!defined)
    lx::raiser(debugger)->raiseInScope_format(
        scope, str<"Cannot execute %@ category %@ for class %@: Module not executed">(), selectorName, categoryName,
        className);
  LXSAddMethodToMethodList(className, categoryName, selectorName, types, imp, context, scope, debugger);
}

void LXSAddMethodToMethodList(KSString* className, KSString* listName, KSString* selectorName, const char* types,
                              IMP imp, id context, LXSScope* scope, LXSDebugger* debugger) {
  makeTablesIfNeeded();
  KSString* name = tableName(className, listName);
  Class cls = classNamed(className);
  if (!cls) noCategoryClass(className, listName, scope, debugger);
  obrt_method_list* grown;
  obrt_method_list* previous;
  {
    EvalLock held;
    previous = takeListLocked(name);
    uint32_t n = previous ? static_cast<uint32_t>(previous->method_count) : 0;
    grown = newList(n + 1);
    for (uint32_t i = 0; i < n; i++) grown->method_list[i] = previous->method_list[i];
    fillEntry(grown->method_list[n], selectorName, types, imp);
    KSMapInsert(TheNameToMethodList, name, grown);
    storeContextLocked(cls, grown->method_list[n].method_name, context);
  }
  class_addMethods(cls, grown);
  if (previous) class_removeMethods(cls, previous);
}

void LXSAddMethodsToMethodList(KSString* className, KSString* listName, uint32_t count, KSString** selectorNames,
                               const char** types, IMP* imps, id* contexts, LXSScope* scope, LXSDebugger* debugger) {
  makeTablesIfNeeded();
  KSString* name = tableName(className, listName);
  Class cls = classNamed(className);
  if (!cls)
    lx::raiser(debugger)->raiseInScope_format(
        scope, str<"Cannot define method list %@ for class %@: Class does not exist">(), listName, className);
  obrt_method_list* list = newList(count);
  for (uint32_t i = 0; i < count; i++) fillEntry(list->method_list[i], selectorNames[i], types[i], imps[i]);
  obrt_method_list* previous;
  {
    EvalLock held;
    previous = takeListLocked(name);
    // The contexts first: a send that finds a new method finds its context.
    for (uint32_t i = 0; i < count; i++) storeContextLocked(cls, list->method_list[i].method_name, contexts[i]);
    KSMapInsert(TheNameToMethodList, name, list);
  }
  class_addMethods(cls, list);
  if (previous) class_removeMethods(cls, previous);
}

id LXSMethodContextForClassAndSel(Class cls, SEL sel) {
  id found = nullptr;
  if (TablesMade.load(std::memory_order_acquire)) {
    EvalLock held;
    for (Class c = cls; c && !found; c = c->super_class) {
      ContextRecord probe{sel, c, nullptr};
      if (auto* record = static_cast<ContextRecord*>(KSHashGet(TheSelAndClassToMethodContextHashTable, &probe)))
        found = KSRetain(record->context);
    }
  }
  if (!found) {
    ks::log("*** Internal invariant broken in -[%s %s]: source method to be interpreted not found", class_getName(cls),
            sel_getName(sel));
    return nullptr;
  }
  return KSAutorelease(found);
}

KSString* LXSFullMethodName(Class cls, SEL sel) { return ks::format("-[%s %s]", class_getName(cls), sel_getName(sel)); }

}  // extern "C"
