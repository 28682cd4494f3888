// KSException, the object every raise carries, and the exception names this
// library exports. An exception holds its own copies of its name and reason
// and a retained user info (a dictionary, or nil); none of them changes
// after initialisation. Raising goes through the current raise function
// (KSHandler.h).
//
//   KSException::class_()->raise_format(KSRangeException, ks::str<"%d">(), 5);
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSString;
struct KSArray;
struct KSDictionary;

struct KSException : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* exceptionWithName_reason_userInfo(KSString* name, KSString* reason, id userInfo) {
      return ks::send<Self*>(this, ks::sel<"exceptionWithName:reason:userInfo:">(), name, reason, userInfo);
    }
    // Raises an exception named name whose reason is format filled with args.
    template <class... A>
    void raise_format(KSString* name, KSString* format, A... args) {
      ks::send<void>(this, ks::sel<"raise:format:">(), name, format, ks::ArgPack<A...>(args...).list());
    }
    void raise_format_arguments(KSString* name, KSString* format, KSArgList arguments) {
      ks::send<void>(this, ks::sel<"raise:format:arguments:">(), name, format, arguments);
    }
    void _enableLogging(BOOL enable) { ks::send<void>(this, ks::sel<"_enableLogging:">(), enable); }
    // From the category OVValidation (ovcontrol): a new validation
    // exception whose reason is format filled with args; the first of
    // exceptions, carrying all of them when there are several.
    template <class... A>
    Self* validationExceptionWithFormat(KSString* format, A... args) {
      return ks::send<Self*>(this, ks::sel<"validationExceptionWithFormat:">(), format,
                             ks::ArgPack<A...>(args...).list());
    }
    KSException* aggregateExceptionWithExceptions(KSArray* exceptions) {
      return ks::send<KSException*>(this, ks::sel<"aggregateExceptionWithExceptions:">(), exceptions);
    }
    // From the web library's category VLExceptionUtil (velora/server): never
    // return. An "OVUnknownKeyException" is raised again unchanged; any other
    // as one of its class, name and user info whose reason names the key path
    // and the target before the caught reason.
    void raiseValueForKeyExceptionWithTarget_key_localException(id target, KSString* key, KSException* caught) {
      ks::send<void>(this, ks::sel<"raiseValueForKeyExceptionWithTarget:key:localException:">(), target, key, caught);
    }
    void raiseTakeValueForKeyExceptionWithTarget_key_localException(id target, KSString* key, KSException* caught) {
      ks::send<void>(this, ks::sel<"raiseTakeValueForKeyExceptionWithTarget:key:localException:">(), target, key,
                     caught);
    }
  };
  KS_CLASS_FACE(KSException)

  KSString* name_;
  KSString* reason_;
  id userInfo_;
  void* reserved;

  KSException* initWithName_reason_userInfo(KSString* name, KSString* reason, id userInfo) {
    return ks::send<KSException*>(this, ks::sel<"initWithName:reason:userInfo:">(), name, reason, userInfo);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* reason() { return ks::send<KSString*>(this, ks::sel<"reason">()); }
  id userInfo() { return ks::send<id>(this, ks::sel<"userInfo">()); }
  // Hands the receiver to the current raise function.
  void raise() { ks::send<void>(this, ks::sel<"raise">()); }
  // From the web library's category VLExtensions (velora/server): the
  // reasons this exception replaced, oldest first, then its own.
  KSArray* _backtrace() { return ks::send<KSArray*>(this, ks::sel<"_backtrace">()); }
  KSString* _backTraceDescription() { return ks::send<KSString*>(this, ks::sel<"_backTraceDescription">()); }
  // Raises a new exception named name whose user info keeps the receiver's reason.
  template <class... A>
  void _reraiseWithName_format(KSString* name, KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"_reraiseWithName:format:">(), name, format, ks::ArgPack<A...>(args...).list());
  }

  // From the category OVValidation (ovcontrol): new exceptions like the
  // receiver with entries added to the user info.
  KSException* exceptionAddingEntriesToUserInfo(KSDictionary* entries) {
    return ks::send<KSException*>(this, ks::sel<"exceptionAddingEntriesToUserInfo:">(), entries);
  }
  KSException* exceptionRememberingObject_key(id object, KSString* key) {
    return ks::send<KSException*>(this, ks::sel<"exceptionRememberingObject:key:">(), object, key);
  }
};

extern "C" {

// The exported exception names: constant strings equal to their own names.
extern KSString* const KSGenericException;
extern KSString* const KSRangeException;
extern KSString* const KSInvalidArgumentException;
extern KSString* const KSInternalInconsistencyException;
extern KSString* const KSMallocException;
extern KSString* const KSObjectInaccessibleException;
extern KSString* const KSObjectNotAvailableException;
extern KSString* const KSDestinationInvalidException;
extern KSString* const KSPortTimeoutException;
extern KSString* const KSInvalidSendPortException;
extern KSString* const KSInvalidReceivePortException;
extern KSString* const KSPortSendException;
extern KSString* const KSPortReceiveException;
extern KSString* const KSOldStyleException;

// For code below the object layer that has its texts as C strings: raises
// an exception named name (the exported name string when name is one of
// the names above) with reason as its reason. Returns only when the current
// raise function does.
void _KSRaiseWithCStrings(const char* name, const char* reason);
}

