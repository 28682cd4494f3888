// Calls from argument frames (obrt_msgSendv and friends) and methods made at
// run time (libffi closures). A frame call finds the implementation as a
// send does, reads its type string from the method record (remembered per
// thread for each class, selector and implementation), and marshals the
// frame with ffi_call; an implementation made here is called straight with
// the frame, without libffi. A closure turns the registers of any call into
// a frame for its handler, so typed sends, obrt_msgSend and frame calls all
// reach it alike.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "runtime/obrt_ffi.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

namespace {

using obrt::CallInfo;

IMP forwardEntry() { return _obrt_msgForward; }

struct RuntimeIMP {
  ffi_closure* closure;
  void* code;
  const CallInfo* info;
  obrt_imp_handler handler;
  void* context;
};

struct IMPTable {
  std::mutex lock;
  std::unordered_map<void*, RuntimeIMP*> byCode;
};

IMPTable& imps() {
  static auto* t = new IMPTable();
  return *t;
}

// Bumped whenever an implementation is freed, so that no per-thread entry
// keeps pointing at a closure whose code address was handed out again.
std::atomic<uint64_t> impGeneration{1};

RuntimeIMP* findRuntimeIMP(IMP imp) {
  IMPTable& t = imps();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byCode.find(reinterpret_cast<void*>(imp));  // closures are kept by their code address
  return it == t.byCode.end() ? nullptr : it->second;
}

void closureEntry(ffi_cif*, void* ret, void** args, void* user) {
  auto* r = static_cast<RuntimeIMP*>(user);
  const CallInfo& ci = *r->info;
  const obrt_signature& sig = ci.signature;
  obrt::FrameBuffer frame(sig.frameLength);
  char* f = frame.data();
  if (sig.returnsInMemory) memcpy(f, &ret, sizeof ret);
  for (uint32_t i = 0; i < sig.argumentCount; i++) memcpy(f + ci.arguments[i].offset, args[i], ci.arguments[i].size);
  id receiver;
  SEL sel;
  memcpy(&receiver, args[0], sizeof receiver);
  memcpy(&sel, args[1], sizeof sel);
  if (sig.returnsInMemory) {
    r->handler(r->context, receiver, sel, &sig, f, ret);
    return;
  }
  alignas(16) unsigned char image[16] = {};
  r->handler(r->context, receiver, sel, &sig, f, image);
  obrt::storeClosureResult(ci.result, image, ret);
}

// Calls imp through libffi with the arguments in frame; rvalue takes a
// register result (16 bytes) or is the structure returned through memory.
void callFrame(const CallInfo& ci, IMP imp, id receiver, SEL sel, char* frame, void* rvalue) {
  const obrt_signature& sig = ci.signature;
  void* small[16];
  std::unique_ptr<void*[]> big;
  void** values = small;
  if (sig.argumentCount > 16) {
    big.reset(new void*[sig.argumentCount]);
    values = big.get();
  }
  values[0] = &receiver;
  values[1] = &sel;
  for (uint32_t i = 2; i < sig.argumentCount; i++) values[i] = frame + ci.arguments[i].offset;
  ffi_call(const_cast<ffi_cif*>(&ci.cif), FFI_FN(imp), rvalue, values);
}

// What a frame call of (class, selector) runs, remembered per thread.
struct CallTarget {
  Class cls = nullptr;
  SEL sel = nullptr;
  IMP lookedUp = nullptr;  // what the look-up gave
  uint64_t generation = 0;
  IMP imp = nullptr;  // what to call (the method record's)
  const CallInfo* info = nullptr;
  const RuntimeIMP* runtime = nullptr;  // set when imp was made here for the same types
};

thread_local CallTarget callTargets[64];

CallTarget resolve(id receiver, SEL sel, IMP imp) {
  Class cls = receiver->isa;
  uintptr_t h = ks::pointerBits(cls) ^ ks::pointerBits(sel);
  CallTarget& slot = callTargets[(h ^ (h >> 6) ^ (h >> 12)) & 63];
  uint64_t generation = impGeneration.load(std::memory_order_acquire);
  if (slot.cls == cls && slot.sel == sel && slot.lookedUp == imp && slot.generation == generation) return slot;
  // Which record gave imp? Its type string says how to call it.
  obrt_method* m = class_getInstanceMethod(cls, sel);
  if (!m)
    obrt::fatal("%c[%s %s]: no method record for the implementation found", (obrt_classInfo(cls) & CLS_META) ? '+' : '-',
                cls->name, sel_getName(sel));
  const CallInfo* info = obrt::callInfoForTypes(m->method_types);
  if (!info)
    obrt::fatal("%c[%s %s]: cannot call from a frame: unreadable type string \"%s\"",
                (obrt_classInfo(cls) & CLS_META) ? '+' : '-', cls->name, sel_getName(sel),
                m->method_types ? m->method_types : "(null)");
  CallTarget t;
  t.cls = cls;
  t.sel = sel;
  t.lookedUp = imp;
  t.generation = generation;
  t.imp = m->method_imp;
  t.info = info;
  RuntimeIMP* r = findRuntimeIMP(t.imp);
  t.runtime = r && r->info == info ? r : nullptr;
  slot = t;
  return t;
}

void checkLength(const CallTarget& t, SEL sel, uint32_t frameLength) {
  if (frameLength < t.info->signature.frameLength)
    obrt::fatal("%c[%s %s]: a frame of %u bytes is too short for \"%s\" (%u bytes)",
                (obrt_classInfo(t.cls) & CLS_META) ? '+' : '-', t.cls->name, sel_getName(sel), frameLength,
                t.info->signature.types, t.info->signature.frameLength);
}

}  // namespace

extern "C" {

obrt_retval obrt_msgSendv(id receiver, SEL sel, uint32_t frameLength, void* frame) {
  obrt_retval r{};
  if (!receiver) return r;
  IMP imp = obrt_lookup(receiver, receiver->isa, sel);
  // Not implemented: the frame goes to forward:: as it is.
  if (imp == forwardEntry()) {
    _obrt_forwardHandler(receiver, sel, nullptr, frame, frameLength, &r);
    return r;
  }
  CallTarget t = resolve(receiver, sel, imp);
  const obrt_signature& sig = t.info->signature;
  checkLength(t, sel, frameLength);
  if (sig.returnsInMemory)
    obrt::fatal("%c[%s %s] returns a structure through memory (\"%s\"): call obrt_msgSendv_stret",
                (obrt_classInfo(t.cls) & CLS_META) ? '+' : '-', t.cls->name, sel_getName(sel), sig.types);
  // Made here? Then the handler takes the frame directly.
  if (t.runtime) {
    t.runtime->handler(t.runtime->context, receiver, sel, &sig, frame, &r);
    return r;
  }
  callFrame(*t.info, t.imp, receiver, sel, static_cast<char*>(frame), &r);
  return r;
}

void obrt_msgSendv_stret(void* result, id receiver, SEL sel, uint32_t frameLength, void* frame) {
  if (!receiver) return;
  IMP imp = obrt_lookup(receiver, receiver->isa, sel);
  if (imp == forwardEntry()) {
    // The hidden slot holds the result's address: forward:: writes there.
    if (frameLength >= sizeof(void*)) memcpy(frame, &result, sizeof(void*));
    alignas(16) unsigned char scratch[16] = {};
    _obrt_forwardHandler(receiver, sel, nullptr, frame, frameLength, scratch);
    return;
  }
  CallTarget t = resolve(receiver, sel, imp);
  const obrt_signature& sig = t.info->signature;
  checkLength(t, sel, frameLength);
  // A structure that comes back in registers is stored to result all the same.
  if (!sig.returnsInMemory) {
    obrt_retval r = obrt_msgSendv(receiver, sel, frameLength, frame);
    memcpy(result, &r, sig.returnSize);
    return;
  }
  memcpy(frame, &result, sizeof(void*));
  if (t.runtime) {
    t.runtime->handler(t.runtime->context, receiver, sel, &sig, frame, result);
    return;
  }
  callFrame(*t.info, t.imp, receiver, sel, static_cast<char*>(frame), result);
}

void obrt_callWithFrame(IMP imp, const char* types, void* frame, uint32_t frameLength, void* result) {
  const CallInfo* info = obrt::callInfoForTypes(types);
  if (!info) obrt::fatal("cannot call from a frame: unreadable type string \"%s\"", types ? types : "(null)");
  const obrt_signature& sig = info->signature;
  if (frameLength < sig.frameLength)
    obrt::fatal("a frame of %u bytes is too short for \"%s\" (%u bytes)", frameLength, sig.types, sig.frameLength);
  char* f = static_cast<char*>(frame);
  id receiver;
  SEL sel;
  memcpy(&receiver, f + sig.arguments[0].offset, sizeof receiver);
  memcpy(&sel, f + sig.arguments[1].offset, sizeof sel);
  if (sig.returnsInMemory) memcpy(f, &result, sizeof result);
  if (imp == forwardEntry()) {
    alignas(16) unsigned char image[16] = {};
    _obrt_forwardHandler(receiver, sel, sig.types, frame, frameLength, sig.returnsInMemory ? result : image);
    if (!sig.returnsInMemory) memcpy(result, image, sizeof image);
    return;
  }
  RuntimeIMP* r = findRuntimeIMP(imp);
  if (r && r->info == info) {
    if (!sig.returnsInMemory) memset(result, 0, 16);
    r->handler(r->context, receiver, sel, &sig, frame, result);
    return;
  }
  if (sig.returnsInMemory) {
    callFrame(*info, imp, receiver, sel, f, result);
    return;
  }
  alignas(16) unsigned char image[16] = {};
  callFrame(*info, imp, receiver, sel, f, image);
  memcpy(result, image, sizeof image);
}

IMP obrt_makeIMP(const char* types, obrt_imp_handler handler, void* context) {
  if (!handler) return nullptr;
  const CallInfo* info = obrt::callInfoForTypes(types);
  if (!info) return nullptr;
  void* code = nullptr;
  auto* closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &code));
  if (!closure) return nullptr;
  auto* r = new RuntimeIMP{closure, code, info, handler, context};
  if (ffi_prep_closure_loc(closure, const_cast<ffi_cif*>(&info->cif), closureEntry, r, code) != FFI_OK) {
    ffi_closure_free(closure);
    delete r;
    return nullptr;
  }
  IMPTable& t = imps();
  std::lock_guard<std::mutex> g(t.lock);
  t.byCode[code] = r;
  return reinterpret_cast<IMP>(code);  // the closure's entry, called with the method's own types
}

void obrt_freeIMP(IMP imp) {
  RuntimeIMP* r = nullptr;
  {
    IMPTable& t = imps();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.byCode.find(reinterpret_cast<void*>(imp));  // closures are kept by their code address
    if (it == t.byCode.end()) return;
    r = it->second;
    t.byCode.erase(it);
    impGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
  ffi_closure_free(r->closure);
  delete r;
}

BOOL obrt_getIMPHandler(IMP imp, obrt_imp_handler* handler, void** context, const obrt_signature** signature) {
  RuntimeIMP* r = findRuntimeIMP(imp);
  if (!r) return NO;
  if (handler) *handler = r->handler;
  if (context) *context = r->context;
  if (signature) *signature = &r->info->signature;
  return YES;
}

}  // extern "C"
