// ObrtToJava maps a runtime object to a weak global reference. JavaToObrt
// is the object slot for KSObject instances and, for any other Java
// object, a table by identity hash of (weak reference, object) pairs whose
// Java side IsSameObject picks. The identity hash is asked of Java before
// MapLock is taken; under it only reference operations run, and the one
// call into the retain table that sets a pin from the count.
//
// The retain and release of every object of a redirected class ask whether
// the object has a counterpart. A filter answers most of them without
// MapLock: a counter per group of addresses, counting the associations of
// the group's objects, changed under MapLock. A count change is ordered
// with every other change of the same count (the reference-count table's
// lock), so a thread that changed the count and then reads the group's
// counter 0 changed it before a new association's mapping retained the
// object, and that retain sets the pin from the count, its change included.
#include "trestle/TrestleAssociations.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestlePointerMap.h"

extern "C" {
jclass JavaLangClassClass = nullptr;
Class KSJavaObjectIsa = nullptr;
}

namespace {

struct JavaSide {
  jweak handle;
  id object;
};

struct ObrtSide {
  jweak handle;
  jint hash;  // of the Java object, when it is no KSObject
  bool root;  // a KSObject: its slot is its JavaToObrt entry
  int8_t pin = -1;  // as last set from the count: 1 pinned, 0 unpinned, -1 not set yet
};

// Associations by group of object addresses (the filter above).
constexpr uint32_t filterShift = 54;  // 1024 groups
std::atomic<uint32_t> associationsInGroup[uint32_t{1} << (64 - filterShift)];

std::atomic<uint32_t>& groupOf(id object) {
  // The top bits of the address times 2^64 over the golden ratio depend on
  // every bit of it, so neighbouring objects fall in different groups.
  return associationsInGroup[(uint64_t{reinterpret_cast<uintptr_t>(object)} * 0x9E3779B97F4A7C15u) >> filterShift];
}

struct Tables {
  std::mutex lock;
  trestle::PointerMap<ObrtSide> obrtToJava;
  std::unordered_map<jint, std::vector<JavaSide>> javaToObrt;  // by identity hash
};

Tables& tables() {
  static Tables* made = new Tables;
  return *made;
}

jclass rootJavaClass = nullptr;  // brisen/amberlin/keelson/KSObject, global
jfieldID slotField = nullptr;
jclass systemClass = nullptr;  // global
jmethodID identityHash = nullptr;

bool isRootInstance(JNIEnv* ee, jobject handle) { return rootJavaClass && ee->IsInstanceOf(handle, rootJavaClass); }

jint identityHashOf(JNIEnv* ee, jobject handle) {
  jint hash = ee->CallStaticIntMethod(systemClass, identityHash, handle);
  _BRIDGERaisePendingJavaException(ee, nullptr);
  return hash;
}

// What a change leaves to do once MapLock is let go: weak references to
// delete, and KSObject slots to clear when they still hold their object.
struct Dropped {
  std::vector<jweak> references;
  std::vector<std::pair<jobject, id>> slots;  // local references
  std::vector<jobject> pinned;  // local references to unpin: the association had pinned them
  void finish(JNIEnv* ee) {
    for (auto& [handle, object] : slots) {
      if (handle && _BRIDGEObjectInSlot(handle) == object) _BRIDGESetObjectInSlot(handle, nil);
      if (handle) ee->DeleteLocalRef(handle);
    }
    // After a refused unpin only references are deleted (all a pending
    // Java exception allows), then it is raised.
    bool failed = false;
    for (jobject each : pinned) {
      if (!failed) failed = !trestle::setRetainTablePin(ee, each, false);
      ee->DeleteLocalRef(each);
    }
    for (jweak each : references) ee->DeleteWeakGlobalRef(each);
    if (failed) _BRIDGERaisePendingJavaException(ee, "unpinning a Java object");
  }
};

void dropSideLocked(jint hash, id object, Dropped& dropped) {
  auto& buckets = tables().javaToObrt;
  auto bucket = buckets.find(hash);
  if (bucket == buckets.end()) return;
  auto& sides = bucket->second;
  for (size_t i = 0; i < sides.size(); ++i)
    if (sides[i].object == object) {
      dropped.references.push_back(sides[i].handle);
      sides.erase(sides.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (sides.empty()) buckets.erase(bucket);
}

// Removes the association of object from both tables.
void insertObjectLocked(id object, ObrtSide side) {
  if (tables().obrtToJava.emplace(object, side).second) groupOf(object).fetch_add(1);
}

void removeObjectLocked(JNIEnv* ee, id object, Dropped& dropped) {
  auto& byObject = tables().obrtToJava;
  auto it = byObject.find(object);
  if (it == byObject.end()) return;
  ObrtSide side = it->second;
  byObject.erase(it);
  groupOf(object).fetch_sub(1);
  // The pin set from the count ends with the association.
  if (side.pin == 1)
    if (jobject handle = ee->NewLocalRef(side.handle)) dropped.pinned.push_back(handle);
  if (side.root)
    dropped.slots.emplace_back(ee->NewLocalRef(side.handle), object);
  else
    dropSideLocked(side.hash, object, dropped);
  dropped.references.push_back(side.handle);
}

// Removes the association of handle from both tables; slotObject is what
// a KSObject's slot held, read before the lock was taken.
void removeHandleLocked(JNIEnv* ee, jobject handle, bool root, jint hash, id slotObject, Dropped& dropped) {
  if (root) {
    auto it = tables().obrtToJava.find(slotObject);
    if (slotObject && it != tables().obrtToJava.end() && ee->IsSameObject(it->second.handle, handle))
      removeObjectLocked(ee, slotObject, dropped);
    return;
  }
  auto bucket = tables().javaToObrt.find(hash);
  if (bucket == tables().javaToObrt.end()) return;
  for (const JavaSide& side : bucket->second)
    if (ee->IsSameObject(side.handle, handle)) {
      removeObjectLocked(ee, side.object, dropped);  // drops this side too
      return;
    }
}

}  // namespace

namespace trestle {
std::mutex& mapLock() { return tables().lock; }
}  // namespace trestle

extern "C" id _BRIDGEObjectInSlot(jobject handle) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !ee || !isRootInstance(ee, handle)) return nil;
  return reinterpret_cast<id>(static_cast<intptr_t>(ee->GetLongField(handle, slotField)));
}

// A native's receiver is a KSObject by its declaration: no class check.
extern "C" id _BRIDGEReceiverInSlot(JNIEnv* ee, jobject handle) {
  if (!handle || !slotField) return nil;
  return reinterpret_cast<id>(static_cast<intptr_t>(ee->GetLongField(handle, slotField)));
}

extern "C" void _BRIDGESetObjectInSlot(jobject handle, id object) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !ee || !isRootInstance(ee, handle)) return;
  ee->SetLongField(handle, slotField, static_cast<jlong>(reinterpret_cast<intptr_t>(object)));
}

extern "C" void KSJavaMapObjects(jobject handle, id object, BOOL retain) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !object || !ee) return;
  bool root = isRootInstance(ee, handle);
  jint hash = root ? 0 : identityHashOf(ee, handle);
  id slotObject = root ? _BRIDGEObjectInSlot(handle) : nil;
  jweak weak = ee->NewWeakGlobalRef(handle);
  jweak weakKey = root ? nullptr : ee->NewWeakGlobalRef(handle);
  Dropped dropped;
  {
    std::lock_guard<std::mutex> hold(trestle::mapLock());
    // A handle or object mapped before loses its earlier partner.
    removeHandleLocked(ee, handle, root, hash, slotObject, dropped);
    removeObjectLocked(ee, object, dropped);
    insertObjectLocked(object, ObrtSide{weak, hash, root});
    if (!root) tables().javaToObrt[hash].push_back({weakKey, object});
  }
  dropped.finish(ee);
  if (root) _BRIDGESetObjectInSlot(handle, object);
  if (retain) ks::rootFace(object)->retain();
}

namespace trestle {
jobject mapObjectsIfUnmapped(jobject handle, id object) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !object || !ee) return nullptr;
  jint hash = identityHashOf(ee, handle);
  bool root = isRootInstance(ee, handle);
  jweak weak = ee->NewWeakGlobalRef(handle);
  jweak weakKey = root ? nullptr : ee->NewWeakGlobalRef(handle);
  jobject winner = nullptr;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> hold(trestle::mapLock());
    auto it = tables().obrtToJava.find(object);
    if (it != tables().obrtToJava.end()) winner = ee->NewLocalRef(it->second.handle);
    if (!winner) {
      removeObjectLocked(ee, object, dropped);  // a partner already collected
      insertObjectLocked(object, ObrtSide{weak, hash, root});
      if (!root) tables().javaToObrt[hash].push_back({weakKey, object});
    }
  }
  if (winner) {
    ee->DeleteWeakGlobalRef(weak);
    if (weakKey) ee->DeleteWeakGlobalRef(weakKey);
  }
  dropped.finish(ee);
  if (!winner) {
    if (root) _BRIDGESetObjectInSlot(handle, object);
    ks::rootFace(object)->retain();
  }
  return winner;
}
}  // namespace trestle

namespace {
// The calling thread's environment, attached for as long as it lives when
// the thread was not attached before.
struct AttachedForCall {
  JNIEnv* ee;
  bool attachedHere = false;
  explicit AttachedForCall(JNIEnv* current) : ee(current) {
    JavaVM* vm = javavm::machine();
    if (ee || !vm) return;
    void* made = nullptr;
    attachedHere = vm->AttachCurrentThreadAsDaemon(&made, nullptr) == JNI_OK;
    ee = attachedHere ? static_cast<JNIEnv*>(made) : nullptr;
  }
  ~AttachedForCall() {
    if (attachedHere) javavm::machine()->DetachCurrentThread();
  }
  AttachedForCall(const AttachedForCall&) = delete;
  AttachedForCall& operator=(const AttachedForCall&) = delete;
};
}  // namespace

void trestle::pinFollowsCount(id object) {
  if (!object || groupOf(object).load() == 0) return;
  JNIEnv* ee = javavm::EE();
  bool failed = false, refused = false;
  {
    std::lock_guard<std::mutex> hold(trestle::mapLock());
    auto it = tables().obrtToJava.find(object);
    if (it == tables().obrtToJava.end()) return;
    // The Java side's reference stands while its association does.
    int8_t wanted = ks::rootFace(object)->retainCount() >= 2 ? 1 : 0;
    if (it->second.pin == wanted) return;
    AttachedForCall attached(ee);
    if (!attached.ee) return;
    jobject handle = attached.ee->NewLocalRef(it->second.handle);
    if (!handle) return;  // collected: nothing left to pin
    failed = !trestle::setRetainTablePin(attached.ee, handle, wanted == 1);
    if (!failed) it->second.pin = wanted;
    if (attached.attachedHere) {
      // A Java exception cannot outlive this thread's stay in the machine.
      if (failed) attached.ee->ExceptionClear();
      refused = failed;
      failed = false;
    }
    attached.ee->DeleteLocalRef(handle);
  }
  // Logging makes strings, whose counting may ask for MapLock: not under it.
  if (refused) _BRIDGELog("Trestle: the retain table refused a pin for a thread not attached to the machine");
  if (failed) _BRIDGERaisePendingJavaException(ee, "pinning a Java object");
}

extern "C" void KSJavaRemoveMapping(jobject handle, id object, BOOL release) {
  JNIEnv* ee = javavm::EE();
  if (!ee) return;
  bool root = handle && isRootInstance(ee, handle);
  jint hash = handle && !root ? identityHashOf(ee, handle) : 0;
  id slotObject = root ? _BRIDGEObjectInSlot(handle) : nil;
  Dropped dropped;
  {
    std::lock_guard<std::mutex> hold(trestle::mapLock());
    if (handle) removeHandleLocked(ee, handle, root, hash, slotObject, dropped);
    if (object) removeObjectLocked(ee, object, dropped);
  }
  dropped.finish(ee);
  if (release && object) ks::rootFace(object)->release();
}

extern "C" jobject KSJavaLookupId(id object) { return trestle::lookupId(javavm::EE(), object); }

jobject trestle::lookupId(JNIEnv* ee, id object) {
  if (!object || !ee) return nullptr;
  std::lock_guard<std::mutex> hold(trestle::mapLock());
  auto it = tables().obrtToJava.find(object);
  return it == tables().obrtToJava.end() ? nullptr : ee->NewLocalRef(it->second.handle);
}

extern "C" id KSJavaLookupHandle(jobject handle) {
  JNIEnv* ee = javavm::EE();
  if (!handle || !ee || !systemClass) return nil;
  if (isRootInstance(ee, handle)) {
    id object = _BRIDGEObjectInSlot(handle);
    if (!object) return nil;
    std::lock_guard<std::mutex> hold(trestle::mapLock());
    auto it = tables().obrtToJava.find(object);
    return it != tables().obrtToJava.end() && ee->IsSameObject(it->second.handle, handle) ? object : nil;
  }
  jint hash = identityHashOf(ee, handle);
  std::lock_guard<std::mutex> hold(trestle::mapLock());
  auto bucket = tables().javaToObrt.find(hash);
  if (bucket == tables().javaToObrt.end()) return nil;
  for (const JavaSide& side : bucket->second)
    if (ee->IsSameObject(side.handle, handle)) return side.object;
  return nil;
}

extern "C" jobject BRIDGELookupId(id object) { return KSJavaLookupId(object); }
extern "C" id BRIDGELookupHandle(jobject handle) { return KSJavaLookupHandle(handle); }

extern "C" void _KSAssociateJavaObject(jobject handle, id object) {
  _BRIDGESetObjectInSlot(handle, object);
  if (object) KSJavaMapObjects(handle, object, YES);
}

extern "C" void _KSAssociateJavaObjectNoRetain(jobject handle, id object) {
  if (!handle)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "_BRIDGEAssociateJavaObjectNoRetain() called with NULL java handle");
  if (!object)
    _BRIDGERaiseExceptionByName(NO, nullptr, KSInternalInconsistencyException,
                                "_BRIDGEAssociateJavaObjectNoRetain() called with nil Obrt object");
  _BRIDGESetObjectInSlot(handle, object);
  KSJavaMapObjects(handle, object, NO);
}

extern "C" void _KSDisassociateJavaObjectNoRelease(jobject handle, id object) {
  if (object) {
    KSJavaRemoveMapping(handle, object, NO);
    KSReleaseJavaObject(handle);
  }
  _BRIDGESetObjectInSlot(handle, nil);
}

extern "C" void MappingInitialization(void) {
  JNIEnv* ee = javavm::EE();
  JavaLangClassClass = JAVAFindClass(ee, "java/lang/Class");
  rootJavaClass = JAVAFindClass(ee, "brisen/amberlin/keelson/KSObject");
  slotField = ee->GetFieldID(rootJavaClass, "objectSlot", "J");
  systemClass = JAVAFindClass(ee, "java/lang/System");
  identityHash = ee->GetStaticMethodID(systemClass, "identityHashCode", "(Ljava/lang/Object;)I");
  _BRIDGERaisePendingJavaException(ee, "MappingInitialization");
  // KSJavaObject, the runtime class of Java objects without a runtime
  // counterpart, comes with the Java-backed objects; until it is loaded
  // java/lang/Object has no mapping.
  KSJavaObjectIsa = obrt_lookUpClass("KSJavaObject");
  if (KSJavaObjectIsa) KSSetJavaClassForObrtClass("java/lang/Object", KSJavaObjectIsa);
  KSSetJavaClassForObrtClass("brisen/amberlin/keelson/KSObject", obrt_lookUpClass("KSObject"));
}
