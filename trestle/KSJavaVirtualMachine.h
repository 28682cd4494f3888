// KSJavaVirtualMachine, the object through which the base library and the
// web library start the process's Java virtual machine (they look the
// class up by name). The default machine is loaded once from the bridge's
// jar in Trestle's framework and the user default KSJavaClassPath, and the
// bridge is started on it; every thread that calls Java attaches first.
//
//   id vm = KSJavaVirtualMachine::class_()->defaultVirtualMachine();
//   ks::send<void>(vm, ks::sel<"attachCurrentThread">());
#pragma once

#include "keelson/objects/KSObject.h"
#include "trestle/TrestleMachine.h"

struct KSString;

struct KSJavaVirtualMachine : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The one machine, loaded and its bridge started on first use; nil when
    // it cannot start (and on every later call then).
    Self* defaultVirtualMachine() { return ks::send<Self*>(this, ks::sel<"defaultVirtualMachine">()); }
    // The bridge's jar, then the entries of KSJavaClassPath, joined by ";".
    KSString* defaultClassPath() { return ks::send<KSString*>(this, ks::sel<"defaultClassPath">()); }
  };
  KS_CLASS_FACE(KSJavaVirtualMachine)

  KSJavaVMRecord* _record;

  // Loads the machine from a ";"-separated class path and starts the
  // bridge; nil when it cannot start. Once one machine runs, answers it.
  KSJavaVirtualMachine* initWithClassPath(KSString* classPath) {
    return ks::send<KSJavaVirtualMachine*>(this, ks::sel<"initWithClassPath:">(), classPath);
  }
  BOOL attachCurrentThread() { return ks::send<BOOL>(this, ks::sel<"attachCurrentThread">()); }
  BOOL detachCurrentThread() { return ks::send<BOOL>(this, ks::sel<"detachCurrentThread">()); }
  // Loads the class of that name (dotted or slashed); NO, nothing pending,
  // when there is none.
  BOOL findClass(KSString* name) { return ks::send<BOOL>(this, ks::sel<"findClass:">(), name); }
  KSJavaVMRecord* record() { return _record; }
};
