// The root class and its slot's field ID are found on first use and kept
// for the life of the machine (classes are never unloaded from under a
// global reference).
#include "platform/javavm/JavaObjectSlot.h"

#include <atomic>
#include <mutex>

#include "platform/javavm/JavaMachine.h"

namespace javavm {

namespace {

struct SlotField {
  jclass rootClass = nullptr;
  jfieldID field = nullptr;
};

// Found once: the field is published after the class, so a reader that
// sees it sees both.
std::atomic<jclass> foundClass{nullptr};
std::atomic<jfieldID> foundField{nullptr};

// The class and field, or nulls while the class cannot be found.
SlotField slotField(JNIEnv* env) {
  if (jfieldID field = foundField.load(std::memory_order_acquire))
    return {foundClass.load(std::memory_order_relaxed), field};
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  if (jfieldID field = foundField.load(std::memory_order_relaxed))
    return {foundClass.load(std::memory_order_relaxed), field};
  jclass cls = env->FindClass("brisen/amberlin/keelson/KSObject");
  jfieldID field = cls ? env->GetFieldID(cls, "objectSlot", "J") : nullptr;
  if (!field) {
    env->ExceptionClear();
    if (cls) env->DeleteLocalRef(cls);
    return {};
  }
  foundClass.store(static_cast<jclass>(env->NewGlobalRef(cls)), std::memory_order_relaxed);
  env->DeleteLocalRef(cls);
  foundField.store(field, std::memory_order_release);
  return {foundClass.load(std::memory_order_relaxed), field};
}

}  // namespace

uintptr_t objectSlot(JNIEnv* ee, jobject object) {
  JNIEnv* env = ee ? ee : EE();
  if (!env || !object) return 0;
  SlotField slot = slotField(env);
  if (!slot.field || !env->IsInstanceOf(object, slot.rootClass)) return 0;
  return static_cast<uintptr_t>(env->GetLongField(object, slot.field));
}

bool setObjectSlot(JNIEnv* ee, jobject object, uintptr_t address) {
  JNIEnv* env = ee ? ee : EE();
  if (!env || !object) return false;
  SlotField slot = slotField(env);
  if (!slot.field || !env->IsInstanceOf(object, slot.rootClass)) return false;
  env->SetLongField(object, slot.field, static_cast<jlong>(address));
  return true;
}

}  // namespace javavm
