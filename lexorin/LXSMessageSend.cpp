// Sends from scripts to compiled methods. Frames are built on the caller's
// stack from the runtime's layout of the method's type string, zeroed first
// so that no slot is read unwritten; words are 8-byte frame slots.
#include "lexorin/LXSMessageSend.h"

#include <alloca.h>

#include <cstring>

#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/text/KSByteKey.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSPlainNumber.h"
#include "runtime/ks_arglist.h"
#include "runtime/ks_arglist_builder.h"
#include "runtime/obrt.h"
#include "runtime/obrt_frame.h"

namespace {

// Every conversion skips the qualifiers first, so they are read by a
// switch rather than a search of the string of them.
bool isQualifier(char c) {
  switch (c) {
    case 'r': case 'n': case 'N': case 'o': case 'O': case 'R': case 'V': return true;
    default: return false;
  }
}

const char* skipQualifiers(const char* type) {
  while (type && isQualifier(*type)) type++;
  return type;
}

bool responds(id object, SEL sel) { return ks::rootFace(object)->respondsToSelector(sel); }

template <class T>
T valueOr(id object, SEL getter) {
  if (!object) return T{};
  if (responds(object, getter)) return ks::send<T>(object, getter);
  return static_cast<T>(ks::send<int>(object, ks::sel<"intValue">()));
}

// A plain number's intValue truncates its double within the range of
// int; past it the number's own getter says what it gives.
int intOf(id object) {
  double value;
  if (lx::plainDouble(object, &value) && value > -2147483649.0 && value < 2147483648.0) return static_cast<int>(value);
  return ks::send<int>(object, ks::sel<"intValue">());
}

template <class T>
void put(void* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

// A non-string object stands for its description.
KSString* asString(id object) {
  if (!object || ks::rootFace(object)->isKindOfClass(KSString::class_())) return ks::as<KSString>(object);
  return ks::rootFace(object)->description();
}

// What a thread worked out last from type strings, by the string: a kept
// answer is used only while the string at that address still has the
// text it had, so a string freed and another made there is worked out anew.
template <class T>
struct TypeStringMemory {
  struct Slot {
    const char* types;
    char text[96];
    T answer;
  };
  Slot slots[32];

  Slot& slotFor(const char* types) { return slots[(ks::pointerBits(types) >> 3) & 31]; }
  const T* find(const char* types) {
    Slot& slot = slotFor(types);
    return slot.types == types && std::strcmp(slot.text, types) == 0 ? &slot.answer : nullptr;
  }
  void keep(const char* types, T answer) {
    size_t length = std::strlen(types);
    if (length >= sizeof(Slot::text)) return;
    Slot& slot = slotFor(types);
    slot.types = types;
    std::memcpy(slot.text, types, length + 1);
    slot.answer = answer;
  }
};

// The signature the root class's methodSignatureForSelector: answers for
// a method's type string: a shared one, found through the reduced string
// under a lock. Every script send asks for one.
KSMethodSignature* signatureForTypes(const char* types) {
  static thread_local TypeStringMemory<KSMethodSignature*> memory;
  if (KSMethodSignature* const* kept = memory.find(types)) return *kept;
  KSMethodSignature* signature = KSMethodSignature::class_()->signatureWithObrtTypes(types);
  if (signature) memory.keep(types, signature);
  return signature;
}

// The runtime's frame layout of a signature, null when it has none.
const obrt_signature* layoutOf(KSMethodSignature* signature) {
  static thread_local TypeStringMemory<const obrt_signature*> memory;
  if (const obrt_signature* const* kept = memory.find(signature->_types)) return *kept;
  const obrt_signature* layout = obrt_signatureForTypes(signature->_types);
  if (layout) memory.keep(signature->_types, layout);
  return layout;
}

// Whether target leaves methodSignatureForSelector: to the root class,
// which answers a shared signature from the method's type string.
bool rootAnswersSignatures(id target) {
  SEL asking = ks::sel<"methodSignatureForSelector:">();
  static IMP rootAnswer = class_lookupMethod(KSObject::class_(), asking);
  return obrt_msgLookup(target, asking) == rootAnswer;
}

// The shared signature a class whose signatures the root class answers
// has for a selector, as a thread found it last: a script sends the same
// few selectors to the same few classes each request, and the look-up walks
// the class's method lists. Kept while the runtime's dispatch has not
// changed since (a class given or losing methods counts it up); a nil
// answer is not kept. The signatures live as long as the process.
struct KeptSignature {
  Class cls;
  SEL sel;
  uint32_t generation;  // the dispatch generation plus one; 0: empty
  KSMethodSignature* signature;
};

thread_local constinit KeptSignature keptSignatures[32] = {};

KeptSignature& keptSignatureFor(Class cls, SEL sel) {
  uint64_t mixed = ks::pointerBits(cls) ^ (ks::pointerBits(sel) >> 3);
  return keptSignatures[(mixed * 0x9E3779B97F4A7C15ull) >> 59];
}

// Whether target's class leaves signatures to the root class, and its
// signature for sel when it does; nil for a class that answers itself.
KSMethodSignature* rootSignatureOf(id target, SEL sel, bool* rootAnswers) {
  // Read before the look-up: a change after this makes the entry stale.
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  Class cls = target->isa;
  KeptSignature& kept = keptSignatureFor(cls, sel);
  if (kept.generation == now + 1 && kept.cls == cls && kept.sel == sel) {
    *rootAnswers = true;
    return kept.signature;
  }
  *rootAnswers = rootAnswersSignatures(target);
  if (!*rootAnswers) return nullptr;
  obrt_method_description* description = _KSMethodDescriptionForSelector(cls, sel);
  KSMethodSignature* signature = description && description->types ? signatureForTypes(description->types) : nullptr;
  if (signature) kept = KeptSignature{cls, sel, now + 1, signature};
  return signature;
}

KSMethodSignature* signatureOf(id target, SEL sel) {
  bool rootAnswers;
  KSMethodSignature* signature = rootSignatureOf(target, sel, &rootAnswers);
  if (!rootAnswers) signature = ks::rootFace(target)->methodSignatureForSelector(sel);  // a class of its own answers
  if (!signature)
    ks::raise(KSInvalidArgumentException, "Can't perform '%s' on '%@': Selector is not defined for that object",
              sel_getName(sel), target);
  return signature;
}

bool isVariadic(KSMethodSignature* signature) {
  return signature->_nargs > 2 &&
         std::strncmp(ks::signatureElementType(signature, signature->_nargs - 1), "{KSArgList=", 11) == 0;
}

// The arguments a method of fixed arguments reads: every one it declares.
uint32_t declaredArguments(KSMethodSignature* signature) {
  return static_cast<uint32_t>(signature->_nargs) - 2 - (isVariadic(signature) ? 1 : 0);
}

// Sends words through a frame laid out for signature: to imp when given
// (a super send), else by the receiver's own look-up.
uintptr_t sendWords(id receiver, SEL sel, IMP imp, uint32_t count, uintptr_t* words) {
  if (count > LXSMaximumArgumentWords + 1)
    ks::raise(KSGenericException, "Illegal method: '%s'. Velora cannot invoke methods with more than %d arguments",
              sel_getName(sel), int(LXSMaximumArgumentWords));
  KSMethodSignature* signature = signatureOf(receiver, sel);
  const obrt_signature* layout = layoutOf(signature);
  if (!layout) ks::raise(KSInvalidArgumentException, "Can't lay out a frame for '%s'", sel_getName(sel));
  void* frame = alloca(layout->frameLength + 16);
  std::memset(frame, 0, layout->frameLength + 16);
  std::memcpy(static_cast<char*>(frame) + layout->arguments[0].offset, &receiver, sizeof receiver);
  std::memcpy(static_cast<char*>(frame) + layout->arguments[1].offset, &sel, sizeof sel);
  bool variadic = isVariadic(signature);
  uint32_t named = declaredArguments(signature);
  uint32_t given = count > 0 ? count - 1 : 0;
  for (uint32_t i = 0; i < given && i < named; i++) {
    const obrt_argument_info& slot = layout->arguments[i + 2];
    std::memcpy(static_cast<char*>(frame) + slot.offset, &words[i + 1], slot.size < 8 ? slot.size : 8);
  }
  ks::ArgListBuilder rest;
  if (variadic) {
    // The arguments past the named ones travel with the last named type.
    const char* type = named > 0 ? ks::signatureElementType(signature, int32_t(named + 1)) : "@";
    uint32_t size = 8, alignment = 8;
    obrt_sizeOfType(type, &size, &alignment);
    for (uint32_t i = named; i < given; i++) rest.add(type, &words[i + 1], size < 8 ? size : 8);
    KSArgList list = rest.list();
    std::memcpy(static_cast<char*>(frame) + layout->arguments[layout->argumentCount - 1].offset, &list, sizeof list);
  }
  if (layout->returnsInMemory) {
    void* result = alloca(layout->returnSize + 16);
    if (imp)
      obrt_callWithFrame(imp, layout->types, frame, layout->frameLength, result);
    else
      obrt_msgSendv_stret(result, receiver, sel, layout->frameLength, frame);
    return 0;
  }
  obrt_retval result{};
  if (imp)
    obrt_callWithFrame(imp, layout->types, frame, layout->frameLength, &result);
  else
    result = obrt_msgSendv(receiver, sel, layout->frameLength, frame);
  uintptr_t word;
  std::memcpy(&word, &result, sizeof word);
  return word;
}

// Converts count arguments into words after the receiver's; a method of
// fixed arguments sent fewer than it declares is refused, and arguments
// past its last are not passed.
uint32_t wordsFor(KSMethodSignature* signature, SEL sel, uint32_t count, id* arguments, uintptr_t* words) {
  uint32_t named = declaredArguments(signature);
  bool variadic = isVariadic(signature);
  if (count < named)
    ks::raise(KSInvalidArgumentException, "%@: %d arguments instead of %d", KSStringFromSelector(sel), int(count),
              int(named));
  if (count > LXSMaximumArgumentWords)
    ks::raise(KSGenericException, "Illegal method: '%s'. Velora cannot invoke methods with more than %d arguments",
              sel_getName(sel), int(LXSMaximumArgumentWords));
  uint32_t passed = variadic ? count : named;
  for (uint32_t i = 0; i < passed; i++) {
    uint32_t place = i < named ? i + 2 : named + 1;
    const char* type = place >= 2 ? ks::signatureElementType(signature, int32_t(place)) : "@";
    words[i + 1] = 0;
    LXSCoerceArgument(arguments[i], type, &words[i + 1]);
  }
  return passed + 1;
}

// The frame road: every argument converted at its own size, the frame
// sent to imp when given, else by the receiver's own look-up.
id sendByFrame(id target, SEL sel, KSMethodSignature* signature, const obrt_signature* layout, IMP imp,
               uint32_t count, id* arguments) {
  void* frame = alloca(layout->frameLength + 16);
  std::memset(frame, 0, layout->frameLength + 16);
  std::memcpy(static_cast<char*>(frame) + layout->arguments[0].offset, &target, sizeof target);
  std::memcpy(static_cast<char*>(frame) + layout->arguments[1].offset, &sel, sizeof sel);
  for (uint32_t i = 0; i < count; i++) {
    alignas(16) unsigned char buffer[LXSCoercionBufferSize] = {};
    LXSCoerceArgument(arguments[i], ks::signatureElementType(signature, int32_t(i + 2)), buffer);
    const obrt_argument_info& slot = layout->arguments[i + 2];
    std::memcpy(static_cast<char*>(frame) + slot.offset, buffer, slot.size < 8 ? slot.size : 8);
  }
  if (layout->returnSize > LXSCoercionBufferSize) {
    KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(signature);
    invocation->setTarget(target);
    invocation->setSelector(sel);
    ks::raise(KSInvalidArgumentException, "Can't complete invocation of %@: Returned value limited to %d bytes in length",
              invocation, int(LXSCoercionBufferSize));
  }
  alignas(16) unsigned char result[LXSCoercionBufferSize] = {};
  if (imp) {
    obrt_callWithFrame(imp, layout->types, frame, layout->frameLength, result);
  } else if (layout->returnsInMemory) {
    obrt_msgSendv_stret(result, target, sel, layout->frameLength, frame);
  } else {
    obrt_retval r = obrt_msgSendv(target, sel, layout->frameLength, frame);
    std::memcpy(result, &r, sizeof r);
  }
  if (layout->returnSize == 0) return nullptr;
  return LXSCoerceResult(result, ks::signatureElementType(signature, -1));
}

// The direct road, for methods whose arguments and result are all integers
// or pointers (or a void result): on x86-64 each such argument travels in
// an integer register, whatever its width, and the result comes back in
// one, so the implementation is called with 64-bit words, each argument
// widened as its own type is (the callee may read a narrow argument
// extended to 32 bits), and the result read at its own width. That spares
// the frame and the generic frame call, which cost more than the method a
// script usually calls.
constexpr uint32_t kDirectArguments = 4;

// The word of a converted argument of the type code, or false for a code
// the direct road does not take.
bool widened(char code, const unsigned char* buffer, uintptr_t* word) {
  auto read = [buffer]<class T>(T*) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
  };
  switch (code) {
    case 'c': *word = static_cast<uintptr_t>(static_cast<int64_t>(read((signed char*)nullptr))); return true;
    case 'C': *word = read((unsigned char*)nullptr); return true;
    case 's': *word = static_cast<uintptr_t>(static_cast<int64_t>(read((short*)nullptr))); return true;
    case 'S': *word = read((unsigned short*)nullptr); return true;
    case 'i':
    case '$':
    case 'l': *word = static_cast<uintptr_t>(static_cast<int64_t>(read((int32_t*)nullptr))); return true;
    case 'I':
    case 'L': *word = read((uint32_t*)nullptr); return true;
    case 'q': case 'Q': case '@': case '#': case '*': case '%': case ':': case '^':
      *word = read((uintptr_t*)nullptr);
      return true;
    default: return false;
  }
}

bool travelsAsWord(const char* type) {
  unsigned char buffer[8] = {};
  uintptr_t word;
  const char* t = skipQualifiers(type);
  return t && widened(*t, buffer, &word);
}

uintptr_t callDirect(IMP imp, id receiver, SEL sel, uint32_t count, const uintptr_t* w) {
  using Word = uintptr_t;
  switch (count) {
    case 0: return reinterpret_cast<Word (*)(id, SEL)>(imp)(receiver, sel);
    case 1: return reinterpret_cast<Word (*)(id, SEL, Word)>(imp)(receiver, sel, w[0]);
    case 2: return reinterpret_cast<Word (*)(id, SEL, Word, Word)>(imp)(receiver, sel, w[0], w[1]);
    case 3: return reinterpret_cast<Word (*)(id, SEL, Word, Word, Word)>(imp)(receiver, sel, w[0], w[1], w[2]);
    default:
      return reinterpret_cast<Word (*)(id, SEL, Word, Word, Word, Word)>(imp)(receiver, sel, w[0], w[1], w[2], w[3]);
  }
}

bool directlyCallable(KSMethodSignature* signature, uint32_t count) {
#if defined(__x86_64__)
  if (count > kDirectArguments) return false;
  for (uint32_t i = 0; i < count; i++)
    if (!travelsAsWord(ks::signatureElementType(signature, int32_t(i + 2)))) return false;
  const char* result = skipQualifiers(ks::signatureElementType(signature, -1));
  return result && (*result == 'v' || travelsAsWord(result));
#else
  (void)signature;
  (void)count;
  return false;
#endif
}

}  // namespace

// Every script send names its selector by a string, and both making the
// string's C string and registering a name cost more than the rest of a
// send: each thread remembers the selectors of the strings it saw last. A
// remembered selector is used only when its name is the string's text (read
// straight from the bytes of the library's 8-bit strings), so a string
// freed and another made at its address, or a mutable string changed,
// never gets a wrong one.
extern "C" SEL LXSSelectorFromString(KSString* name) {
  if (!name) return nullptr;
  struct Remembered {
    KSString* name;
    SEL sel;
  };
  static thread_local Remembered remembered[64];
  Remembered& slot = remembered[(ks::pointerBits(name) >> 4) & 63];
  const char* bytes;
  uint32_t length;
  if (slot.name == name && ks::byteKeyView(name, &bytes, &length)) {
    const char* known = sel_getName(slot.sel);
    if (std::strlen(known) == length && std::memcmp(known, bytes, length) == 0) return slot.sel;
  }
  slot = Remembered{name, sel_registerName(name->cString())};
  return slot.sel;
}

extern "C" void LXSCoerceArgument(id object, const char* type, void* buffer) {
  const char* t = skipQualifiers(type);
  switch (t ? *t : 0) {
    case 'c': put(buffer, valueOr<char>(object, ks::sel<"charValue">())); return;
    case 'C': put(buffer, valueOr<unsigned char>(object, ks::sel<"unsignedCharValue">())); return;
    case 's': put(buffer, valueOr<short>(object, ks::sel<"shortValue">())); return;
    case 'S': put(buffer, valueOr<unsigned short>(object, ks::sel<"unsignedShortValue">())); return;
    case 'i':
    case '$': put(buffer, object ? intOf(object) : 0); return;
    case 'I': put(buffer, valueOr<uint32_t>(object, ks::sel<"unsignedIntValue">())); return;
    case 'l': put(buffer, static_cast<int32_t>(valueOr<long>(object, ks::sel<"longValue">()))); return;
    case 'L': put(buffer, static_cast<uint32_t>(valueOr<unsigned long>(object, ks::sel<"unsignedLongValue">()))); return;
    case 'q': put(buffer, valueOr<long long>(object, ks::sel<"longLongValue">())); return;
    case 'Q': put(buffer, valueOr<unsigned long long>(object, ks::sel<"unsignedLongLongValue">())); return;
    case 'f': put(buffer, object ? ks::send<float>(object, ks::sel<"floatValue">()) : 0.0f); return;
    case 'd': put(buffer, object ? ks::send<double>(object, ks::sel<"doubleValue">()) : 0.0); return;
    case '@':
    case '#': put(buffer, object); return;
    case '*':
    case '%': {
      KSString* string = asString(object);
      const char* bytes = string ? string->cString() : "";
      put(buffer, *t == '%' ? _KSUniqueCString(bytes) : bytes);
      return;
    }
    case ':': put(buffer, LXSSelectorFromString(asString(object))); return;
    case '^': put(buffer, object ? ks::as<KSValue>(object)->pointerValue() : nullptr); return;
    case 'v':
    case '!': return;
    default: ks::raise(KSInvalidArgumentException, "Invalid argument type '%s'", type);
  }
}

extern "C" id LXSCoerceResult(const void* buffer, const char* type) {
  const char* t = skipQualifiers(type);
  auto get = [buffer]<class T>(T*) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
  };
  KSNumber::Meta<KSNumber>* numbers = KSNumber::class_();
  switch (t ? *t : 0) {
    case 'c': return numbers->numberWithChar(get((char*)nullptr));
    case 'C': return numbers->numberWithUnsignedChar(get((unsigned char*)nullptr));
    case 's': return numbers->numberWithShort(get((short*)nullptr));
    case 'S': return numbers->numberWithUnsignedShort(get((unsigned short*)nullptr));
    case 'i':
    case '$': return numbers->numberWithInt(get((int*)nullptr));
    case 'I': return numbers->numberWithUnsignedInt(get((unsigned*)nullptr));
    case 'l': return numbers->numberWithLong(get((int32_t*)nullptr));
    case 'L': return numbers->numberWithUnsignedLong(get((uint32_t*)nullptr));
    case 'q': return numbers->numberWithLongLong(get((long long*)nullptr));
    case 'Q': return numbers->numberWithUnsignedLongLong(get((unsigned long long*)nullptr));
    case 'f': return numbers->numberWithFloat(get((float*)nullptr));
    case 'd': return numbers->numberWithDouble(get((double*)nullptr));
    case '@':
    case '#': return get((id*)nullptr);
    case '*':
    case '%': {
      const char* bytes = get((const char**)nullptr);
      return KSString::class_()->stringWithCString(bytes ? bytes : "");
    }
    case ':': {
      SEL sel = get((SEL*)nullptr);
      return sel ? KSStringFromSelector(sel) : KSString::class_()->stringWithCString("");
    }
    case '^': return KSValue::class_()->valueWithPointer(get((void**)nullptr));
    case 'v':
    case '!': return nullptr;
    default: ks::raise(KSInvalidArgumentException, "Result can't be coerced to type '%s'", type);
  }
}

extern "C" id LXSPerformSelector(id target, SEL sel, uint32_t count, id* arguments) {
  KSMethodSignature* signature = signatureOf(target, sel);
  const char* returnType = ks::signatureElementType(signature, -1);
  if (isVariadic(signature) || count != uint32_t(signature->_nargs) - 2) {
    uintptr_t words[LXSMaximumArgumentWords + 1];
    words[0] = reinterpret_cast<uintptr_t>(target);
    uint32_t n = wordsFor(signature, sel, count, arguments, words);
    uintptr_t result = LXSMessageSend(target, sel, n, words);
    return LXSCoerceResult(&result, returnType);
  }
  const obrt_signature* layout = layoutOf(signature);
  if (!layout) ks::raise(KSInvalidArgumentException, "Can't lay out a frame for '%s'", sel_getName(sel));
  return sendByFrame(target, sel, signature, layout, nullptr, count, arguments);
}

extern "C" id LXSPerformSelectorSuper(id target, obrt_super* super, SEL sel, uint32_t count, id* arguments) {
  KSMethodSignature* signature = signatureOf(target, sel);
  uintptr_t words[LXSMaximumArgumentWords + 1];
  words[0] = reinterpret_cast<uintptr_t>(target);
  uint32_t n = wordsFor(signature, sel, count, arguments, words);
  uintptr_t result = LXSPerformSelectorSuperv(super, sel, n, words);
  return LXSCoerceResult(&result, ks::signatureElementType(signature, -1));
}

extern "C" uintptr_t LXSMessageSend(id target, SEL sel, uint32_t count, uintptr_t* words) {
  return sendWords(target, sel, nullptr, count, words);
}

extern "C" uintptr_t LXSPerformSelectorSuperv(obrt_super* super, SEL sel, uint32_t count, uintptr_t* words) {
  IMP imp = obrt_msgLookupSuper(super, sel);
  return sendWords(super->receiver, sel, imp, count, words);
}

void lx::planSend(id receiver, SEL sel, uint32_t count, SendPlan* plan) {
  *plan = SendPlan{receiver->isa, __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE), sel, count,
                   nullptr, nullptr, nullptr, false};
  if (!rootAnswersSignatures(receiver)) return;  // asked at each send, as the class may answer anew
  KSMethodSignature* signature = signatureOf(receiver, sel);
  if (isVariadic(signature) || count != uint32_t(signature->_nargs) - 2) return;
  const obrt_signature* layout = layoutOf(signature);
  IMP imp = obrt_msgLookup(receiver, sel);
  if (!layout || layout->returnSize > LXSCoercionBufferSize || imp == reinterpret_cast<IMP>(_obrt_msgForward)) return;
  plan->signature = signature;
  plan->layout = layout;
  plan->imp = imp;
  plan->direct = !layout->returnsInMemory && directlyCallable(signature, count);
}

namespace {

// LXSCoerceResult's answer, owned by the caller: the commonest numbers
// made owned, anything else retained.
id ownedResult(const void* buffer, const char* type) {
  const char* t = skipQualifiers(type);
  auto get = [buffer]<class T>(T*) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
  };
  switch (t ? *t : 0) {
    case 'i':
    case '$': return ks::newNumberWithInt(get((int*)nullptr));
    case 'q': return ks::newNumberWithLongLong(get((long long*)nullptr));
    case 'd': return ks::newNumberWithDouble(get((double*)nullptr));
    default: return KSRetain(LXSCoerceResult(buffer, type));
  }
}

}  // namespace

id lx::performPlannedSend(const SendPlan& plan, id receiver, id* arguments, bool owned) {
  if (!plan.signature || !plan.direct) {
    id result = plan.signature
                    ? sendByFrame(receiver, plan.sel, plan.signature, plan.layout, plan.imp, plan.count, arguments)
                    : LXSPerformSelector(receiver, plan.sel, plan.count, arguments);
    return owned ? KSRetain(result) : result;
  }
  uintptr_t words[kDirectArguments];
  for (uint32_t i = 0; i < plan.count; i++) {
    const char* type = ks::signatureElementType(plan.signature, int32_t(i + 2));
    alignas(8) unsigned char buffer[8] = {};  // the direct road's types are at most a word
    LXSCoerceArgument(arguments[i], type, buffer);
    widened(*skipQualifiers(type), buffer, &words[i]);
  }
  uintptr_t result = callDirect(plan.imp, receiver, plan.sel, plan.count, words);
  const char* resultType = ks::signatureElementType(plan.signature, -1);
  return owned ? ownedResult(&result, resultType) : LXSCoerceResult(&result, resultType);
}
