// The arguments that setter rows marked "keeps" hold for their receivers.
// Such a setter (a delegate's, most often) stores its argument without a
// retain, as runtime callers expect; a plain Java object crosses as a fresh
// proxy (KSJavaObject) that only the native's autorelease level holds, so
// the bridge holds it instead: one reference per receiver and setter, given
// up when the same row sets another object or nil, or when the receiver is
// freed (the runtime's free hook, _KSDeallocateObjectHook). Any other
// argument stays unretained.
//
// Invariant: an entry (receiver, selector) -> proxy stands exactly while
// the receiver was last set through that row with that proxy and is not
// freed; each entry owns one reference to its proxy. Entries change under
// the table's lock; a row's send and its entry change run under the
// receiver's stripe, so that the last setter to reach the receiver is the
// last to set the entry. The free hook reads a count of receivers per
// group of addresses first, so freeing an object that holds nothing takes
// no lock.
#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleStub.h"

namespace {

struct Kept {
  SEL setter;
  id proxy;
};

struct Table {
  std::mutex lock;
  std::unordered_map<id, std::vector<Kept>> byReceiver;
};

Table& table() {
  static Table* made = new Table;
  return *made;
}

// Receivers holding an entry, by group of addresses (the filter above).
constexpr uint32_t groupShift = 56;  // 256 groups
std::atomic<uint32_t> receiversInGroup[uint32_t{1} << (64 - groupShift)];

std::atomic<uint32_t>& groupOf(id receiver) {
  return receiversInGroup[(uint64_t{reinterpret_cast<uintptr_t>(receiver)} * 0x9E3779B97F4A7C15u) >> groupShift];
}

// The send and the entry change of one receiver's rows, serialized. A
// stripe is recursive: a setter may reach a Java override that sets the
// delegate of another receiver of the same stripe on the same thread.
constexpr uint32_t stripeCount = 64;
std::recursive_mutex& stripeOf(id receiver) {
  static std::recursive_mutex* made = new std::recursive_mutex[stripeCount];
  return made[(uint64_t{reinterpret_cast<uintptr_t>(receiver)} * 0x9E3779B97F4A7C15u) >> (64 - 6)];
}
static_assert(stripeCount == 64, "the stripe index takes the top 6 bits");

BOOL (*previousFreeHook)(id) = nullptr;

// The calling thread's environment for a release, attached for the call
// when a thread that never entered the machine frees a receiver.
struct AttachedForRelease {
  bool attachedHere = false;
  AttachedForRelease() {
    JavaVM* vm = javavm::machine();
    if (javavm::EE() || !vm) return;
    void* made = nullptr;
    attachedHere = vm->AttachCurrentThreadAsDaemon(&made, nullptr) == JNI_OK;
  }
  ~AttachedForRelease() {
    if (attachedHere) javavm::machine()->DetachCurrentThread();
  }
  AttachedForRelease(const AttachedForRelease&) = delete;
  AttachedForRelease& operator=(const AttachedForRelease&) = delete;
};

// Never raises: it runs from a free, which may come while a Java error is
// pending (set aside meanwhile: the release calls into the machine).
void releaseQuietly(id proxy) {
  AttachedForRelease attached;
  JNIEnv* ee = javavm::EE();
  jthrowable pending = ee ? trestle::stub::setAsidePending(ee) : nullptr;
  try {
    KS_DURING
      KSRelease(proxy);
    KS_HANDLER
    KS_ENDHANDLER
  } catch (...) {
  }
  if (pending) trestle::stub::postAgain(ee, pending);
}

BOOL receiverFreed(id object) {
  if (object && groupOf(object).load(std::memory_order_acquire) != 0) {
    std::vector<Kept> released;
    {
      std::lock_guard<std::mutex> hold(table().lock);
      auto it = table().byReceiver.find(object);
      if (it != table().byReceiver.end()) {
        released = std::move(it->second);
        table().byReceiver.erase(it);
        groupOf(object).fetch_sub(1, std::memory_order_acq_rel);
      }
    }
    // The receiver's own dealloc has run: nothing of it sends to these.
    for (const Kept& each : released) releaseQuietly(each.proxy);
  }
  return previousFreeHook ? previousFreeHook(object) : NO;
}

void installFreeHook() {
  [[maybe_unused]] static const bool installed = [] {
    // Other threads may be freeing objects, or installing a hook of theirs.
    BOOL (*current)(id) = __atomic_load_n(&_KSDeallocateObjectHook, __ATOMIC_ACQUIRE);
    do {
      previousFreeHook = current;
    } while (!__atomic_compare_exchange_n(&_KSDeallocateObjectHook, &current, &receiverFreed, false, __ATOMIC_ACQ_REL,
                                          __ATOMIC_ACQUIRE));
    return true;
  }();
}

bool isPlainJavaProxy(id object) {
  return object && ks::rootFace(object)->isKindOfClass(&KSJavaObject::_obrt_class);
}

// Sets the receiver's entry for setter to argument (kept when a plain Java
// proxy, dropped otherwise) and answers the proxy it held before, or nil.
id exchangeEntry(id receiver, SEL setter, id argument) {
  bool keep = isPlainJavaProxy(argument);
  if (keep) {
    installFreeHook();
    KSRetain(argument);
  }
  id previous = nil;
  std::lock_guard<std::mutex> hold(table().lock);
  auto it = table().byReceiver.find(receiver);
  if (it == table().byReceiver.end()) {
    if (!keep) return nil;
    table().byReceiver[receiver].push_back({setter, argument});
    groupOf(receiver).fetch_add(1, std::memory_order_acq_rel);
    return nil;
  }
  std::vector<Kept>& entries = it->second;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].setter != setter) continue;
    previous = entries[i].proxy;
    if (keep) {
      entries[i].proxy = argument;
    } else {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  if (keep && !previous) entries.push_back({setter, argument});
  if (entries.empty()) {
    table().byReceiver.erase(it);
    groupOf(receiver).fetch_sub(1, std::memory_order_acq_rel);
  }
  return previous;
}

// The send, then the entry: a setter that raises changes nothing kept.
template <class Send>
void setKeeping(id receiver, SEL setter, id argument, Send&& send) {
  id previous = nil;
  {
    std::lock_guard<std::recursive_mutex> serialized(stripeOf(receiver));
    send();
    previous = exchangeEntry(receiver, setter, argument);
  }
  if (previous) releaseQuietly(previous);
}

}  // namespace

namespace trestle::stub {

void instanceKeeping(JNIEnv* ee, jobject self, const char* javaClassName, const char* method, SEL sel,
                     jobject argument) noexcept {
  guardedVoid(ee, [&] {
    Receiver receiver = receiverAndRealClassOf(ee, self, javaClassName, method);
    id object = Object::in(argument);
    setKeeping(receiver.object, sel, object,
               [&] { detail::sendFrom<void>(receiver.start, receiver.object, sel, object); });
  });
}

void staticKeeping(JNIEnv* ee, const char* obrtClassName, const char* javaClassName, const char* method, SEL sel,
                   jobject argument) noexcept {
  guardedVoid(ee, [&] {
    id receiver = ks::classAsObject(staticClassNamed(obrtClassName, javaClassName, method));
    id object = Object::in(argument);
    setKeeping(receiver, sel, object, [&] { ks::send<void>(receiver, sel, object); });
  });
}

void keepForReceiver(id receiver, SEL key, id argument) { setKeeping(receiver, key, argument, [] {}); }
}  // namespace trestle::stub
