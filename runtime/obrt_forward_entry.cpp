// The C side of the forwarding entry of obrt_msgsend.S, for callers that
// hold only an implementation pointer and call it with the method's own
// type, and the forwarding handler every forwarded message reaches. The entry
// saves every argument register and hands them here with the address of the
// stack arguments; the message's type string (from _obrt_forwardTypesHook)
// says, under the x86-64 System V rules, which register or stack word holds
// each argument, so a frame can be built for the forwarding handler, and
// where the result must go back (rax/rdx, xmm0/xmm1, st0, or the caller's
// structure through its hidden pointer).
#include <cstddef>
#include <cstring>

#include "runtime/obrt_ffi.h"
#include "runtime/obrt_forward.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_send.h"

// The block the forwarding entry keeps on its stack: the argument
// registers on the way in, the result registers on the way out. The
// assembly uses these offsets.
struct obrt_forward_registers {
  uint64_t gpr[6];                       // rdi rsi rdx rcx r8 r9
  uint64_t rax;                          // out
  uint64_t rdx;                          // out
  alignas(16) unsigned char xmm[8][16];  // in: xmm0..7; out: xmm0, xmm1
  uint64_t loadX87;                      // out: nonzero to load st0 from x87
  uint64_t pad;
  alignas(16) unsigned char x87[16];
};
static_assert(offsetof(obrt_forward_registers, rax) == 0x30);
static_assert(offsetof(obrt_forward_registers, rdx) == 0x38);
static_assert(offsetof(obrt_forward_registers, xmm) == 0x40);
static_assert(offsetof(obrt_forward_registers, loadX87) == 0xc0);
static_assert(offsetof(obrt_forward_registers, x87) == 0xd0);
static_assert(sizeof(obrt_forward_registers) == 0xe0);

namespace {

using obrt::CallInfo;
using obrt::Pass;
using obrt::ValueLayout;

const char* alignPointer(const char* p, uint32_t alignment) {
  auto v = ks::pointerBits(p);
  return static_cast<const char*>(ks::pointerFromBits((v + alignment - 1) / alignment * alignment));
}

// Copies each argument from its register or stack word into its frame slot.
void decodeArguments(const CallInfo& ci, const obrt_forward_registers* regs, const char* stack, char* frame,
                     bool stret) {
  unsigned gp = stret ? 1 : 0, sse = 0;
  const char* sp = stack;
  for (size_t i = 0; i < ci.arguments.size(); i++) {
    const ValueLayout& l = ci.argumentLayouts[i];
    char* dst = frame + ci.arguments[i].offset;
    const obrt::Passing& p = l.passing;
    if (p.kind == Pass::Integer || p.kind == Pass::SSE) {
      unsigned needInt = 0, needSse = 0;
      for (unsigned e = 0; e < p.count; e++) (p.eightbyte[e] == Pass::Integer ? needInt : needSse)++;
      // Registers enough for the whole value? Otherwise it all goes on the stack.
      if (gp + needInt <= 6 && sse + needSse <= 8) {
        for (unsigned e = 0; e < p.count; e++) {
          uint32_t bytes = l.size - 8 * e < 8 ? l.size - 8 * e : 8;
          const void* src = p.eightbyte[e] == Pass::Integer ? static_cast<const void*>(&regs->gpr[gp++])
                                                            : static_cast<const void*>(regs->xmm[sse++]);
          memcpy(dst + 8 * e, src, bytes);
        }
        continue;
      }
    }
    // Memory-class and x87 values, and those the registers could not take.
    sp = alignPointer(sp, l.alignment > 8 ? l.alignment : 8);
    memcpy(dst, sp, l.size);
    sp += (l.size + 7) / 8 * 8;
  }
}

// Puts a register result's image where the caller will read it.
void loadResult(obrt_forward_registers* regs, const ValueLayout& r, const unsigned char* image) {
  switch (r.passing.kind) {
    case Pass::None:
    case Pass::Memory:
      return;
    case Pass::X87:
      regs->loadX87 = 1;
      memcpy(regs->x87, image, sizeof regs->x87);
      return;
    case Pass::Integer:
    case Pass::SSE:
      break;
  }
  if (!r.aggregate && r.passing.kind == Pass::Integer) {
    obrt::storeClosureResult(r, image, &regs->rax);  // widened as a callee would
    return;
  }
  unsigned gi = 0, si = 0;
  for (unsigned e = 0; e < r.passing.count; e++) {
    uint64_t word = 0;
    memcpy(&word, image + 8 * e, r.size - 8 * e < 8 ? r.size - 8 * e : 8);
    if (r.passing.eightbyte[e] == Pass::Integer)
      (gi++ == 0 ? regs->rax : regs->rdx) = word;
    else
      memcpy(regs->xmm[si++], &word, sizeof word);
  }
}

void zeroResult(obrt_forward_registers* regs, void* hidden) {
  regs->rax = ks::pointerBits(hidden);
  regs->rdx = 0;
  memset(regs->xmm[0], 0, 2 * sizeof regs->xmm[0]);
}

}  // namespace

extern "C" {

obrt_forward_handler _obrt_forwardHandler = obrt_defaultForwardHandler;

// Called by _obrt_msgForward (stretEntry 0) and _obrt_msgForward_stret (1).
void _obrt_forwardRegisters(obrt_forward_registers* regs, const char* stack, int stretEntry) {
  // The plain entry tells the conventions apart by its second register: a
  // selector there means (receiver, selector, ...); otherwise it holds the
  // receiver after a hidden result pointer. sel_isMapped compares addresses
  // after reading a string there, which stops within an object's isa word
  // (its top bytes are zero), so reading an object this way is safe.
  bool stret = stretEntry || !sel_isMapped(reinterpret_cast<SEL>(regs->gpr[1]));
  // The saved registers are raw words: read back as what the call passed.
  id receiver = reinterpret_cast<id>(stret ? regs->gpr[1] : regs->gpr[0]);
  SEL sel = reinterpret_cast<SEL>(stret ? regs->gpr[2] : regs->gpr[1]);
  void* hidden = stret ? ks::pointerFromBits(regs->gpr[0]) : nullptr;
  regs->loadX87 = 0;
  if (!receiver || obrt::reportIfFreed(receiver, sel)) {
    zeroResult(regs, hidden);
    return;
  }

  obrt_forward_types_hook hook = _obrt_forwardTypesHook;
  const char* types = hook ? hook(receiver, sel) : nullptr;
  if (!types) obrt::reportUnrecognized(receiver, sel, "called through its implementation pointer, types unknown");
  const CallInfo* ci = obrt::callInfoForTypes(types);
  if (!ci) obrt::reportUnrecognized(receiver, sel, "its type string cannot be read");
  const obrt_signature& sig = ci->signature;
  if (bool(sig.returnsInMemory) != stret)
    obrt::reportUnrecognized(receiver, sel, "the call's convention does not match its type string");

  obrt::FrameBuffer frame(sig.frameLength);
  if (stret) memcpy(frame.data(), &hidden, sizeof hidden);
  decodeArguments(*ci, regs, stack, frame.data(), stret);
  alignas(16) unsigned char image[16] = {};
  _obrt_forwardHandler(receiver, sel, sig.types, frame.data(), sig.frameLength, stret ? hidden : image);
  // The argument registers are spent: the block now takes the result.
  zeroResult(regs, hidden);
  if (!stret) loadResult(regs, ci->result, image);
}

}  // extern "C"
