// OVAccessArrayFaultHandler, the handler of a to-many fault of the database
// layer, and _OVCheapCopyHandler, the handler of a shallow copy handed out
// before the array fault fired. The array handler owns copies of the source
// global ID and relationship name; its _copy, when set, is an unfired copy
// whose handler clears _copy again if the copy goes first.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyGlobalID.h"

namespace {

using ks::sel;
using H = OVAccessArrayFaultHandler;

H* initWithSourceGlobalID(H* self, SEL, OVKeyGlobalID* sgid, KSString* name, OVDatabaseContext* dbc,
                          OVEditingContext* ec) {
  self = ks::sendSuper<H*>(&H::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_sgid = ks::as<OVKeyGlobalID>(sgid->copy());
  self->_relationshipName = ks::as<KSString>(name->copy());
  self->_databaseContext = dbc;
  self->_editingContext = ec;
  return self;
}

void dealloc(H* self, SEL cmd) {
  KSRelease(self->_sgid);
  KSRelease(self->_relationshipName);
  ks::sendSuper<void>(&H::_obrt_class, self, cmd);
}

OVKeyGlobalID* sourceGlobalID(H* self, SEL) { return self->_sgid; }
KSString* relationshipName(H* self, SEL) { return self->_relationshipName; }
OVDatabaseContext* databaseContext(H* self, SEL) { return self->_databaseContext; }
OVEditingContext* editingContext(H* self, SEL) { return self->_editingContext; }
void setCopy(H* self, SEL, id copy) { self->_copy = copy; }

KSString* descriptionForObject(H* self, SEL, id array) {
  return ks::format("<ArrayFault(0x%x) source: %@ relationship: %@ >", array, self->_sgid, self->_relationshipName);
}

bool targetIsMutableArray(H* self) {
  for (Class c = self->_targetClass; c; c = c->super_class)
    if (c == KSMutableArray::class_()) return true;
  return false;
}

// shallowCopy answers an unfired copy that fires the array when it is used;
// the copy stays this array's until the array fires or the copy goes.
BOOL shouldPerformInvocation(H* self, SEL, KSInvocation* invocation) {
  SEL asked = invocation->selector();
  if (asked == sel<"shallowCopy">()) {
    id array = invocation->target();
    if (!self->_copy) {
      if (targetIsMutableArray(self)) {
        id copy = OVCheapCopyArray::class_()->alloc()->autorelease();
        OVFault::class_()->makeObjectIntoFault_withHandler(
            copy, _OVCheapCopyHandler::class_()->alloc()->initWithSourceArray(array)->autorelease());
        self->_copy = copy;
      } else {
        self->_copy = array;
      }
    }
    id copy = KSRetain(self->_copy);
    invocation->setReturnValue(&copy);
    return NO;
  }
  if (asked == sel<"replacementObjectForArchiver:">() && OVEditingContext::class_()->usesContextRelativeEncoding()) {
    id replacement = self;
    invocation->setReturnValue(&replacement);
    return NO;
  }
  return YES;
}

void fireToMany(OVDatabaseContext* dbc, id array) { dbc->_fireArrayFault(array); }

// The handler goes when its fault is cleared, so what is needed afterwards
// is taken first.
void completeInitializationOfObject(H* self, SEL, id array) {
  id copy = KSRetain(self->_copy);
  KSRetain(array);
  struct Owned {
    id array, copy;
    ~Owned() {
      KSRelease(copy);
      KSRelease(array);
    }
  } owned{array, copy};
  _OVAccessFaultRunFiring(self->_databaseContext, fireToMany, array);
  if (OVFault::class_()->isFault(array)) return;
  if (copy && ks::rootFace(array)->isKindOfClass(OVCheapCopyMutableArray::class_()))
    ks::as<OVCheapCopyMutableArray>(array)->_setCopy(ks::as<KSArray>(copy));
  if (copy && copy != array) ks::send<id>(copy, sel<"self">());
}

void encodeWithCoder(H* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@@", &self->_sgid, &self->_relationshipName, &self->_editingContext);
}

// The decoded handler is not kept: a new array fault of the editing
// context for the same source and relationship takes its place.
id initWithCoder(H* self, SEL, KSCoder* coder) {
  KSDeallocateObject(self);
  id sgid = nil, name = nil, ec = nil;
  coder->decodeValuesOfObrtTypes("@@@", &sgid, &name, &ec);
  struct Owned {
    id sgid, name, ec;
    ~Owned() {
      KSRelease(sgid);
      KSRelease(name);
      KSRelease(ec);
    }
  } owned{sgid, name, ec};
  OVEditingContext* context = ks::as<OVEditingContext>(ec);
  return KSRetain(context->arrayFaultWithSourceGlobalID_relationshipName_editingContext(
      ks::as<OVGlobalID>(sgid), ks::as<KSString>(name), context));
}

// ---- _OVCheapCopyHandler.

using C = _OVCheapCopyHandler;

C* initWithSourceArray(C* self, SEL, id array) {
  self = ks::sendSuper<C*>(&C::_obrt_class, self, sel<"init">());
  if (self) self->realArray = KSRetain(array);
  return self;
}

void copyHandlerDealloc(C* self, SEL cmd) {
  if (OVFault::class_()->isFault(self->realArray)) {
    OVFaultHandler* handler = OVFault::class_()->handlerForFault(self->realArray);
    if (ks::rootFace(handler)->isKindOfClass(H::class_())) ks::as<H>(handler)->_setCopy(nil);
  }
  KSRelease(self->realArray);
  ks::sendSuper<void>(&C::_obrt_class, self, cmd);
}

// Clearing the copy frees this handler, so the source is held first; the
// copy's contents are the source's, which fires the source when it still is a fault.
void copyHandlerComplete(C* self, SEL, id copy) {
  id source = KSRetain(self->realArray);
  OVFault::class_()->clearFault(copy);
  struct Owned {
    id source;
    ~Owned() { KSRelease(source); }
  } owned{source};
  ks::send<id>(copy, sel<"initWithArray:">(), source);
}

// The snapshot taken of an unfired copy is the source array itself.
BOOL copyHandlerShouldPerform(C* self, SEL, KSInvocation* invocation) {
  if (invocation->selector() != sel<"_mutableCopyFromSnapshot">()) return YES;
  id source = KSRetain(self->realArray);
  invocation->setReturnValue(&source);
  return NO;
}

}  // namespace

OVAccessArrayFaultHandler* _OVAccessArrayFaultFiringPlainly(id array) {
  OVFaultHandler* found = OVFault::class_()->handlerForFault(array);
  if (!found || found->isa != H::class_() ||
      !ks::answersWith(H::class_(), {{sel<"completeInitializationOfObject:">(),
                                      reinterpret_cast<IMP>(completeInitializationOfObject)}}))
    return nullptr;
  SEL fire = sel<"self">();
  if (class_lookupMethod(array->isa, fire) != class_lookupMethod(OVFault::class_(), fire)) return nullptr;
  auto* handler = ks::as<H>(found);
  return handler->_copy ? nullptr : handler;
}

KS_CLASS_DEFINITION(OVAccessArrayFaultHandler, OVAccessGenericFaultHandler);
KS_REGISTER_CLASS(OVAccessArrayFaultHandler,
                  {
                      ks::method<initWithSourceGlobalID>(
                          "initWithSourceGlobalID:relationshipName:databaseContext:editingContext:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<sourceGlobalID>("sourceGlobalID"),
                      ks::method<relationshipName>("relationshipName"),
                      ks::method<databaseContext>("databaseContext"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<setCopy>("_setCopy:"),
                      ks::method<descriptionForObject>("descriptionForObject:"),
                      ks::method<shouldPerformInvocation>("shouldPerformInvocation:"),
                      ks::method<completeInitializationOfObject>("completeInitializationOfObject:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {},
                  {
                      ks::ivar<&H::_sgid>("_sgid"),
                      ks::ivar<&H::_relationshipName>("_relationshipName"),
                      ks::ivar<&H::_databaseContext>("_databaseContext"),
                      ks::ivar<&H::_editingContext>("_editingContext"),
                      ks::ivar<&H::_copy>("_copy"),
                  });

KS_CLASS_DEFINITION(_OVCheapCopyHandler, OVFaultHandler);
KS_REGISTER_CLASS(_OVCheapCopyHandler,
                  {
                      ks::method<initWithSourceArray>("initWithSourceArray:"),
                      ks::method<copyHandlerDealloc>("dealloc"),
                      ks::method<copyHandlerComplete>("completeInitializationOfObject:"),
                      ks::method<copyHandlerShouldPerform>("shouldPerformInvocation:"),
                  },
                  {}, {ks::ivar<&C::realArray>("realArray")});
