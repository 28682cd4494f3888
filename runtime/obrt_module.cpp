// Module registration and +load. A module's classes join the class table
// at once and its categories as soon as their class is there; +load then
// runs for each class once its superclass is registered and has had its
// own +load, and for each category once its class has.
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/obrt_load.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

namespace {

struct PendingLoad {
  Class cls;              // the class, or the category's class once known
  obrt_category* category;  // null for a class
  IMP load;               // the +load of this class or category itself
};

struct ModuleState {
  std::vector<PendingLoad> loads;
  std::unordered_set<Class> awaitingLoad;
  std::vector<obrt_category*> waitingCategories;
  std::vector<obrt_category*> attachedCategories;  // kept: their records stay valid
  std::unordered_map<std::string, std::vector<id>> waitingStrings;
};

ModuleState& modules() {
  static auto* m = new ModuleState();
  return *m;
}

SEL loadSelector() {
  static SEL s = sel_registerName("load");
  return s;
}

IMP loadIn(obrt_method_list* list) {
  if (!list) return nullptr;
  for (int i = 0; i < list->method_count; i++)
    if (strcmp(sel_getName(list->method_list[i].method_name), "load") == 0)
      return list->method_list[i].method_imp;
  return nullptr;
}

// The +load a class record defines itself, not one inherited or from a category.
IMP ownLoad(Class cls) {
  obrt_method_list** lists = cls->isa ? cls->isa->methodLists : nullptr;
  if (!lists) return nullptr;
  IMP found = nullptr;
  // The oldest list holds the class's own methods; categories come before it.
  for (; *lists && *lists != OBRT_END_OF_METHODS_LIST; lists++)
    if (IMP imp = loadIn(*lists)) found = imp;
  return found;
}

void attachCategory(Class cls, obrt_category* cat) {
  modules().attachedCategories.push_back(cat);
  if (cat->instance_methods) _obrt_addMethodListLocked(cls, cat->instance_methods);
  if (cat->class_methods) _obrt_addMethodListLocked(cls->isa, cat->class_methods);
  if (cat->protocols) {
    cat->protocols->next = cls->protocols;
    cls->protocols = cat->protocols;
  }
  _obrt_flushClassLocked(cls);
}

bool ready(const PendingLoad& p) {
  ModuleState& m = modules();
  if (!p.cls || !(obrt_classInfo(p.cls) & CLS_REGISTERED)) return false;
  if (p.category) return !m.awaitingLoad.count(p.cls);
  Class super = p.cls->super_class;
  return !super || ((obrt_classInfo(super) & CLS_REGISTERED) && !m.awaitingLoad.count(super));
}

// Takes, in order, every +load that may run now.
std::vector<PendingLoad> takeReadyLoads() {
  ModuleState& m = modules();
  std::vector<PendingLoad> out;
  bool progress = true;
  while (progress) {
    progress = false;
    for (size_t i = 0; i < m.loads.size(); i++) {
      if (!ready(m.loads[i])) continue;
      PendingLoad p = m.loads[i];
      m.loads.erase(m.loads.begin() + static_cast<long>(i));
      if (!p.category) m.awaitingLoad.erase(p.cls);
      out.push_back(p);
      progress = true;
      break;
    }
  }
  return out;
}

}  // namespace

void _obrt_attachPendingCategoriesLocked(Class cls) {
  ModuleState& m = modules();
  for (size_t i = 0; i < m.waitingCategories.size();) {
    obrt_category* cat = m.waitingCategories[i];
    if (strcmp(cat->class_name, cls->name) != 0) {
      i++;
      continue;
    }
    attachCategory(cls, cat);
    for (PendingLoad& p : m.loads)
      if (p.category == cat) p.cls = cls;
    m.waitingCategories.erase(m.waitingCategories.begin() + static_cast<long>(i));
  }
  auto strings = m.waitingStrings.find(cls->name);
  if (strings != m.waitingStrings.end()) {
    for (id s : strings->second) s->isa = cls;
    m.waitingStrings.erase(strings);
  }
}

namespace {

// +load runs without the runtime lock: it may message anything.
void runLoads(const std::vector<PendingLoad>& run) {
  for (const PendingLoad& p : run)
    // +load takes no arguments: its IMP is called as void (id, SEL).
    if (p.load) reinterpret_cast<void (*)(id, SEL)>(p.load)(ks::classAsObject(p.cls), loadSelector());
}

}  // namespace

void _obrt_registerModule(obrt_module* module, bool runReadyLoads) {
  if (!module) return;
  std::vector<PendingLoad> run;
  {
    std::lock_guard<std::recursive_mutex> g(_obrt_runtimeLock());
    ModuleState& m = modules();
    for (uint32_t i = 0; i < module->constantStringCount; i++) {
      Class c = obrt_getClass(module->constantStringClass);
      if (c)
        module->constantStrings[i]->isa = c;
      else
        m.waitingStrings[module->constantStringClass].push_back(module->constantStrings[i]);
    }
    for (uint32_t i = 0; i < module->classCount; i++) {
      Class cls = module->classes[i];
      IMP load = ownLoad(cls);
      if (!_obrt_registerClassLocked(cls)) continue;
      _obrt_moduleRegistered(cls, nullptr);
      m.loads.push_back({cls, nullptr, load});
      m.awaitingLoad.insert(cls);
    }
    for (uint32_t i = 0; i < module->categoryCount; i++) {
      obrt_category* cat = module->categories[i];
      Class cls = obrt_getClass(cat->class_name);
      if (cls)
        attachCategory(cls, cat);
      else
        m.waitingCategories.push_back(cat);
      m.loads.push_back({cls, cat, loadIn(cat->class_methods)});
      _obrt_moduleRegistered(cls, cat);
    }
    if (runReadyLoads) run = takeReadyLoads();
  }
  runLoads(run);
}

extern "C" void __obrt_execClass(obrt_module* module) { _obrt_registerModule(module, true); }

extern "C" void _obrt_runPendingLoads(void) {
  std::vector<PendingLoad> run;
  {
    std::lock_guard<std::recursive_mutex> g(_obrt_runtimeLock());
    run = takeReadyLoads();
  }
  runLoads(run);
}

extern "C" void _obrtInit(void) { (void)obrt_getClasses(); }
