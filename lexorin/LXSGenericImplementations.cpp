// The generic implementations: a plain function per kind for the common
// shapes of object methods, and for any other type string a closure, one
// per kind and string, made on first need under a lock and kept.
#include "lexorin/LXSGenericImplementations.h"

#include <map>
#include <mutex>
#include <utility>

#include "runtime/obrt_frame.h"

namespace {

// Past this many arguments the objects come from the heap.
constexpr uint32_t kLocalArguments = 8;

id run(lx::Generic kind, id receiver, SEL sel, id* arguments, uint32_t count) {
  switch (kind) {
    case lx::Generic::categoryMethod: return lx::runCategoryMethod(receiver, sel, arguments, count);
    case lx::Generic::method:
    case lx::Generic::voidMethod: return lx::runScriptedMethod(receiver, sel, arguments, count);
    case lx::Generic::getter: return lx::getScriptVariable(receiver, sel);
    case lx::Generic::setter: lx::setScriptVariable(receiver, sel, count ? arguments[0] : nullptr); return nullptr;
  }
  return nullptr;
}

// The shapes nearly every script method has, an object or nothing answered
// for up to three object arguments, as plain functions of the same calling
// convention as the closure for such a type string: the call reaches the
// kind's function without the closure's frame.
constexpr uint32_t kDirectArguments = 3;
constexpr uint32_t kKinds = 5;

template <lx::Generic K, class... Objects>
id answeringObject(id receiver, SEL sel, Objects... objects) {
  id arguments[sizeof...(Objects) + 1] = {objects..., nullptr};
  return run(K, receiver, sel, arguments, sizeof...(Objects));
}

template <lx::Generic K, class... Objects>
void answeringNothing(id receiver, SEL sel, Objects... objects) {
  id arguments[sizeof...(Objects) + 1] = {objects..., nullptr};
  run(K, receiver, sel, arguments, sizeof...(Objects));
}

template <lx::Generic K>
const IMP kDirect[2][kDirectArguments + 1] = {
    {reinterpret_cast<IMP>(answeringObject<K>), reinterpret_cast<IMP>(answeringObject<K, id>),
     reinterpret_cast<IMP>(answeringObject<K, id, id>), reinterpret_cast<IMP>(answeringObject<K, id, id, id>)},
    {reinterpret_cast<IMP>(answeringNothing<K>), reinterpret_cast<IMP>(answeringNothing<K, id>),
     reinterpret_cast<IMP>(answeringNothing<K, id, id>), reinterpret_cast<IMP>(answeringNothing<K, id, id, id>)},
};

// By kind (1-5) less one.
const IMP (*const kDirectByKind[kKinds])[kDirectArguments + 1] = {
    kDirect<lx::Generic::categoryMethod>, kDirect<lx::Generic::method>, kDirect<lx::Generic::voidMethod>,
    kDirect<lx::Generic::getter>, kDirect<lx::Generic::setter>,
};

// The plain function of kind for types, or null when the string is not one
// of the shapes: receiver, selector and object arguments only, answering an
// object or void, with no qualifier.
IMP directImplementation(lx::Generic kind, const char* types) {
  const obrt_signature* signature = obrt_signatureForTypes(types);
  if (!signature || signature->returnsInMemory || signature->argumentCount < 2) return nullptr;
  uint32_t count = signature->argumentCount - 2;
  char answer = signature->returnType[0];
  if (count > kDirectArguments || (answer != '@' && answer != 'v')) return nullptr;
  if (signature->arguments[0].type[0] != '@' || signature->arguments[1].type[0] != ':') return nullptr;
  for (uint32_t i = 2; i < signature->argumentCount; i++)
    if (signature->arguments[i].type[0] != '@') return nullptr;
  return kDirectByKind[static_cast<uintptr_t>(kind) - 1][answer == 'v'][count];
}

bool isDirect(IMP imp, lx::Generic kind) {
  const IMP(*shapes)[kDirectArguments + 1] = kDirectByKind[static_cast<uintptr_t>(kind) - 1];
  for (uint32_t answers = 0; answers < 2; answers++)
    for (IMP direct : shapes[answers])
      if (direct == imp) return true;
  return false;
}

void handle(void* context, id receiver, SEL sel, const obrt_signature* signature, void* frame, void* result) {
  auto kind = static_cast<lx::Generic>(reinterpret_cast<uintptr_t>(context));
  uint32_t count = signature->argumentCount - 2;
  id local[kLocalArguments];
  id* arguments = count <= kLocalArguments ? local : new id[count];
  for (uint32_t i = 0; i < count; i++)
    arguments[i] = *reinterpret_cast<id*>(static_cast<char*>(frame) + signature->arguments[i + 2].offset);
  struct Free {
    id* arguments;
    id* local;
    ~Free() {
      if (arguments != local) delete[] arguments;
    }
  } free{arguments, local};
  id answer = run(kind, receiver, sel, arguments, count);
  if (signature->returnSize) *static_cast<id*>(result) = answer;
}

std::mutex& closuresLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::pair<uintptr_t, const char*>, IMP>& closures() {
  static auto* made = new std::map<std::pair<uintptr_t, const char*>, IMP>;
  return *made;
}

}  // namespace

IMP lx::genericImplementation(Generic kind, const char* types) {
  if (IMP direct = directImplementation(kind, types)) return direct;
  std::lock_guard<std::mutex> held(closuresLock());
  IMP& imp = closures()[{static_cast<uintptr_t>(kind), types}];
  if (!imp) imp = obrt_makeIMP(types, handle, reinterpret_cast<void*>(static_cast<uintptr_t>(kind)));
  return imp;
}

bool lx::isGenericImplementation(IMP imp, Generic kind) {
  if (imp && isDirect(imp, kind)) return true;
  obrt_imp_handler handler = nullptr;
  void* context = nullptr;
  if (!imp || !obrt_getIMPHandler(imp, &handler, &context, nullptr)) return false;
  return handler == handle && context == reinterpret_cast<void*>(static_cast<uintptr_t>(kind));
}
