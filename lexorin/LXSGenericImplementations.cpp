// The closures of the generic implementations, one per kind and type
// string, made on first need under a lock and kept.
#include "lexorin/LXSGenericImplementations.h"

#include <map>
#include <mutex>
#include <utility>

#include "runtime/obrt_frame.h"

namespace {

// Past this many arguments the objects come from the heap.
constexpr uint32_t kLocalArguments = 8;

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
  id answer = nullptr;
  switch (kind) {
    case lx::Generic::categoryMethod: answer = lx::runCategoryMethod(receiver, sel, arguments, count); break;
    case lx::Generic::method:
    case lx::Generic::voidMethod: answer = lx::runScriptedMethod(receiver, sel, arguments, count); break;
    case lx::Generic::getter: answer = lx::getScriptVariable(receiver, sel); break;
    case lx::Generic::setter: lx::setScriptVariable(receiver, sel, count ? arguments[0] : nullptr); break;
  }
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
  std::lock_guard<std::mutex> held(closuresLock());
  IMP& imp = closures()[{static_cast<uintptr_t>(kind), types}];
  if (!imp) imp = obrt_makeIMP(types, handle, reinterpret_cast<void*>(static_cast<uintptr_t>(kind)));
  return imp;
}

bool lx::isGenericImplementation(IMP imp, Generic kind) {
  obrt_imp_handler handler = nullptr;
  void* context = nullptr;
  if (!imp || !obrt_getIMPHandler(imp, &handler, &context, nullptr)) return false;
  return handler == handle && context == reinterpret_cast<void*>(static_cast<uintptr_t>(kind));
}
