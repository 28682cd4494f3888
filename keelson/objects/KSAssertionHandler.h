// KSAssertionHandler: what a failed assertion reports to. Each thread has
// its own handler, made on first use and owned by the thread's record until
// the thread ends. A failure is logged with where it happened and then
// raised as KSInternalInconsistencyException.
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSAssertionHandler : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    KSAssertionHandler* currentHandler() {
      return ks::send<KSAssertionHandler*>(this, ks::sel<"currentHandler">());
    }
  };
  KS_CLASS_FACE(KSAssertionHandler)

  void* _reserved;

  // Logs "*** Assertion failure in -[Class selector], file:line" and raises
  // KSInternalInconsistencyException with format filled with args.
  template <class... A>
  void handleFailureInMethod_object_file_lineNumber_description(SEL method, id object, KSString* file, int line,
                                                                KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"handleFailureInMethod:object:file:lineNumber:description:">(), method, object,
                   file, line, format, ks::ArgPack<A...>(args...).list());
  }
  // Logs "*** Assertion failure in function(), file:line" and raises the same way.
  template <class... A>
  void handleFailureInFunction_file_lineNumber_description(KSString* function, KSString* file, int line,
                                                           KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"handleFailureInFunction:file:lineNumber:description:">(), function, file, line,
                   format, ks::ArgPack<A...>(args...).list());
  }
};
