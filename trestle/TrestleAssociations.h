// The two-way association of runtime objects and Java objects. The tables
// keep nothing alive: they hold weak global references to the Java side
// and plain pointers to the runtime side; only the Java-side retain table
// pins a Java object, and runtime retains keep runtime objects. A Java
// object that stands for a KSObject is found by its object slot, any other
// by its identity hash with IsSameObject deciding. Every read and write
// happens under MapLock; retain and release are sent after it is let go.
//
//   _KSAssociateJavaObject(handle, object);        // slot, both tables, one retain
//   id same = KSJavaLookupHandle(handle);          // object
//   jobject back = KSJavaLookupId(object);         // a local reference to handle's object
#pragma once

#include <jni.h>

#include <mutex>

#include "runtime/obrt_types.h"

extern "C" {

// Set at bridge start: java/lang/Class (a global reference) and the
// runtime class of Java objects without a runtime counterpart (nil until
// that class is built).
extern jclass JavaLangClassClass;
extern Class KSJavaObjectIsa;

void KSJavaMapObjects(jobject handle, id object, BOOL retain);
void KSJavaRemoveMapping(jobject handle, id object, BOOL release);
// A new local reference to the associated Java object, or null (also when
// the Java object was collected or the thread is not attached).
jobject KSJavaLookupId(id object);
id KSJavaLookupHandle(jobject handle);
jobject BRIDGELookupId(id object);
id BRIDGELookupHandle(jobject handle);

// Stores the object in the handle's slot (when it is a KSObject) and maps
// the two, retaining the object.
void _KSAssociateJavaObject(jobject handle, id object);
// As above without the retain; a null handle or nil object raises.
void _KSAssociateJavaObjectNoRetain(jobject handle, id object);
// Ends the association without a release, unpins the Java object and
// clears the slot.
void _KSDisassociateJavaObjectNoRelease(jobject handle, id object);

// The Java object's slot: the runtime object it stands for, nil when the
// handle is no KSObject or its slot is empty.
id _BRIDGEObjectInSlot(jobject handle);
void _BRIDGESetObjectInSlot(jobject handle, id object);
// The slot of a handle known to be a KSObject (a native's receiver).
id _BRIDGEReceiverInSlot(JNIEnv* ee, jobject handle);

// Start step: the tables, java/lang/Class, the root mappings.
void MappingInitialization(void);
}

namespace trestle {
// MapLock: guards both association tables. Nothing else is taken under it.
std::mutex& mapLock();
// KSJavaLookupId with the caller's environment.
jobject lookupId(JNIEnv* ee, id object);
// Maps the two (with one retain) unless the object already has a live
// partner, which it answers (a local reference) instead; null when it
// mapped. Threads making a wrapper for one object at once keep one.
jobject mapObjectsIfUnmapped(jobject handle, id object);
// Sets the pin of the object's Java counterpart from its count, under
// MapLock: pinned at 2 or more, unpinned below, so that of threads
// retaining and releasing at once the last leaves it right. Nothing when
// the object has no counterpart; safe with an object just released (its
// address is looked up, and it is read only while its association, and so
// the Java side's reference, stands). A thread not attached is attached
// for the call into the retain table only.
void pinFollowsCount(id object);
}  // namespace trestle
