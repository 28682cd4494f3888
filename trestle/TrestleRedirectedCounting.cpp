// Redirected counting: the retain and release of a class whose objects
// cross to Java run the class's own implementation first and then set the
// pin of the object's Java counterpart from the new count
// (trestle::pinFollowsCount), so that the last of racing threads leaves the
// pin right. A class is redirected once (the 0x800 mark); the redirection
// adds a method list of its own to the class, never edits a list in place,
// and the runtime flushes the caches it changes.
#include <mutex>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleMemory.h"

namespace {

using RetainIMP = id (*)(id, SEL);
using ReleaseIMP = void (*)(id, SEL);

// KSObject's own implementations, found at start.
IMP rootRetain = nullptr;
IMP rootRelease = nullptr;

// Serializes redirections, so two threads redirecting one class at once
// wrap it once. Taken before the runtime's lock and the registry lock.
std::mutex& redirectLock() {
  static std::mutex* made = new std::mutex;
  return *made;
}

// The bodies added to a class without implementations of its own: KSObject's,
// then the pin.
id retainThenPin(id self, SEL cmd) {
  id answer = reinterpret_cast<RetainIMP>(rootRetain)(self, cmd);
  trestle::pinFollowsCount(self);
  return answer;
}

void releaseThenPin(id self, SEL cmd) {
  reinterpret_cast<ReleaseIMP>(rootRelease)(self, cmd);
  trestle::pinFollowsCount(self);
}

// A class's own implementation, wrapped: the closure calls it, then pins.
struct Wrapped {
  IMP own;
  bool retain;
};

void wrappedThenPin(void* context, id receiver, SEL sel, const obrt_signature*, void*, void* result) {
  auto* wrapped = static_cast<Wrapped*>(context);
  if (wrapped->retain) {
    id answer = reinterpret_cast<RetainIMP>(wrapped->own)(receiver, sel);
    ks::storeResult(result, answer);
  } else {
    reinterpret_cast<ReleaseIMP>(wrapped->own)(receiver, sel);
  }
  trestle::pinFollowsCount(receiver);
}

// The method the class's own lists give for sel (the newest list first, as
// a send finds it), or null.
obrt_method* ownMethod(Class cls, SEL sel) {
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator))
    for (int i = 0; i < list->method_count; ++i)
      if (list->method_list[i].method_name == sel) return &list->method_list[i];
  return nullptr;
}

// One method: the class's own implementation wrapped, or (withRoot) the
// root's followed by the pin; none when the class has no own and withRoot
// is false. Answers whether one was made.
bool redirectedMethod(Class cls, SEL sel, bool retain, bool withRoot, obrt_method* made) {
  obrt_method* own = ownMethod(cls, sel);
  // KSObject's own (the root redirected, when a plain KSObject crosses)
  // needs no closure: the plain body calls it.
  if (own && own->method_imp == (retain ? rootRetain : rootRelease)) {
    own = nullptr;
    withRoot = true;
  }
  if (own) {
    IMP wrapper = obrt_makeIMP(own->method_types, wrappedThenPin, new Wrapped{own->method_imp, retain});
    if (!wrapper)
      _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                  "can't wrap -[%s %s] for the bridge's counting", cls->name, sel_getName(sel));
    *made = obrt_method{sel, own->method_types, wrapper};
    return true;
  }
  if (!withRoot) return false;
  *made = retain ? ks::method<retainThenPin>("retain") : ks::method<releaseThenPin>("release");
  made->method_name = sel;
  return true;
}

// Redirects the class's own counting (withRoot: adding the root's where it
// has none) and marks it.
void redirect(Class cls, bool withRoot) {
  if (BRIDGEShowRetainReleaseReplacements) _BRIDGELog("replace retain/release on %s", cls->name);
  obrt_method methods[2];
  int count = 0;
  if (redirectedMethod(cls, ks::sel<"retain">(), true, withRoot, &methods[count])) ++count;
  if (redirectedMethod(cls, ks::sel<"release">(), false, withRoot, &methods[count])) ++count;
  if (count) {
    // Kept for the process, as the runtime keeps every list it is given.
    obrt_method_list* list = count == 2 ? ks::makeMethodList({methods[0], methods[1]}) : ks::makeMethodList({methods[0]});
    class_addMethods(cls, list);
  }
  _BRIDGEMarkClass(cls, BRIDGERedirectedCountingMark);
}

constexpr uint32_t neverRedirected = BRIDGEGeneratedClassMark | BRIDGEHandleCarryingMark | BRIDGERedirectedCountingMark;

}  // namespace

extern "C" void _BRIDGEReplaceRetainReleaseMethods(Class cls) {
  if (!cls || (_BRIDGEClassMarks(cls) & neverRedirected)) return;
  if (!rootRetain || !rootRelease) return;  // before the start: nothing crosses yet
  std::lock_guard<std::mutex> hold(redirectLock());
  if (_BRIDGEClassMarks(cls) & neverRedirected) return;  // a racing thread did it
  // Up from the class to the first one below the root (or the root), or to
  // one redirected before; the classes passed on the way wrap their own.
  Class stop = cls;
  while (!(_BRIDGEClassMarks(stop) & BRIDGERedirectedCountingMark) && stop->super_class &&
         stop->super_class->super_class) {
    redirect(stop, false);
    stop = stop->super_class;
  }
  if (!(_BRIDGEClassMarks(stop) & BRIDGERedirectedCountingMark)) redirect(stop, true);
  _obrt_flushCaches(cls);
}

extern "C" void ReplaceRetainReleaseMethods(Class cls) { _BRIDGEReplaceRetainReleaseMethods(cls); }

extern "C" void CreateInitialization(void) {
  Class root = obrt_lookUpClass("KSObject");
  obrt_method* retain = root ? ownMethod(root, ks::sel<"retain">()) : nullptr;
  obrt_method* release = root ? ownMethod(root, ks::sel<"release">()) : nullptr;
  if (!retain)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                "can't find method for -[KSObject retain]!");
  if (!release)
    _BRIDGERaiseExceptionByName(YES, nullptr, KSInternalInconsistencyException,
                                "can't find method for -[KSObject release]!");
  rootRetain = retain->method_imp;
  rootRelease = release->method_imp;
  _BRIDGEReaperThread = better_cthread_self();
}
