// The fault handlers of the database layer. A to-one fault
// (OVAccessFaultHandler) stands for one row's object; a to-many fault
// (OVAccessArrayFaultHandler) is an empty array that fills itself with a
// relationship's destination objects on first use. Each pending handler is
// linked into its database context's list for its entity, newest right
// after the list's head, and unlinks itself when its fault is cleared, so
// the lists hold exactly the faults still pending; firing one fetches its
// neighbours of the same generation and editing context with it.
//
//   id dept = dbc->faultForGlobalID_editingContext(gid, ec);   // a fault, registered in ec
//   auto* h = ks::as<OVAccessFaultHandler>(OVFault::class_()->handlerForFault(dept));
//   h->globalID();                                               // gid, without firing
#pragma once

#include <cstdint>

#include "ovcontrol/OVFault.h"

struct KSString;
struct OVDatabaseContext;
struct OVEditingContext;
struct OVGlobalID;
struct OVKeyGlobalID;

// A link of a list of pending faults; a plain instance is a list's head,
// the only link without a previous one.
struct OVAccessGenericFaultHandler : OVFaultHandler {
  KS_CLASS_FACE(OVAccessGenericFaultHandler)

  uint32_t _generation;                // the context's fault generation when linked
  OVAccessGenericFaultHandler* _next;  // not retained: the older neighbour
  OVAccessGenericFaultHandler* _prev;  // not retained: the newer neighbour, or the head

  // Takes the place right after handler (nil: stays unlinked), stamped with generation.
  void linkAfter_usingGeneration(OVAccessGenericFaultHandler* handler, uint32_t generation) {
    ks::send<void>(this, ks::sel<"linkAfter:usingGeneration:">(), handler, generation);
  }
  OVAccessGenericFaultHandler* next() { return ks::send<OVAccessGenericFaultHandler*>(this, ks::sel<"next">()); }
  OVAccessGenericFaultHandler* previous() {
    return ks::send<OVAccessGenericFaultHandler*>(this, ks::sel<"previous">());
  }
  uint32_t generation() { return ks::send<uint32_t>(this, ks::sel<"generation">()); }
};

// The handler of a to-one fault: the object of one global ID.
struct OVAccessFaultHandler : OVAccessGenericFaultHandler {
  KS_CLASS_FACE(OVAccessFaultHandler)

  OVKeyGlobalID* _gid;                  // owned copy
  OVDatabaseContext* _databaseContext;  // not retained: fires the fault
  OVEditingContext* _editingContext;    // not retained: holds the fault

  OVAccessFaultHandler* initWithGlobalID_databaseContext_editingContext(OVKeyGlobalID* gid, OVDatabaseContext* dbc,
                                                                        OVEditingContext* ec) {
    return ks::send<OVAccessFaultHandler*>(this, ks::sel<"initWithGlobalID:databaseContext:editingContext:">(), gid,
                                           dbc, ec);
  }
  OVKeyGlobalID* globalID() { return ks::send<OVKeyGlobalID*>(this, ks::sel<"globalID">()); }
  OVDatabaseContext* databaseContext() { return ks::send<OVDatabaseContext*>(this, ks::sel<"databaseContext">()); }
  OVEditingContext* editingContext() { return ks::send<OVEditingContext*>(this, ks::sel<"editingContext">()); }
};

// The handler of a to-many fault: the destination objects of one source's
// relationship, and the shallow copy handed out before it fired.
struct OVAccessArrayFaultHandler : OVAccessGenericFaultHandler {
  KS_CLASS_FACE(OVAccessArrayFaultHandler)

  OVKeyGlobalID* _sgid;                 // owned copy: the source object's
  KSString* _relationshipName;          // owned copy
  OVDatabaseContext* _databaseContext;  // not retained
  OVEditingContext* _editingContext;    // not retained
  id _copy;                             // not retained: cleared by the copy's handler when the copy goes

  OVAccessArrayFaultHandler* initWithSourceGlobalID_relationshipName_databaseContext_editingContext(
      OVKeyGlobalID* sgid, KSString* name, OVDatabaseContext* dbc, OVEditingContext* ec) {
    return ks::send<OVAccessArrayFaultHandler*>(
        this, ks::sel<"initWithSourceGlobalID:relationshipName:databaseContext:editingContext:">(), sgid, name, dbc,
        ec);
  }
  OVKeyGlobalID* sourceGlobalID() { return ks::send<OVKeyGlobalID*>(this, ks::sel<"sourceGlobalID">()); }
  KSString* relationshipName() { return ks::send<KSString*>(this, ks::sel<"relationshipName">()); }
  OVDatabaseContext* databaseContext() { return ks::send<OVDatabaseContext*>(this, ks::sel<"databaseContext">()); }
  OVEditingContext* editingContext() { return ks::send<OVEditingContext*>(this, ks::sel<"editingContext">()); }
  void _setCopy(id copy) { ks::send<void>(this, ks::sel<"_setCopy:">(), copy); }
};

// The handler of the shallow copy of an unfired array fault: firing the
// copy fires the array fault and copies its contents.
struct _OVCheapCopyHandler : OVFaultHandler {
  KS_CLASS_FACE(_OVCheapCopyHandler)

  id realArray;  // retained: the array fault copied

  _OVCheapCopyHandler* initWithSourceArray(id array) {
    return ks::send<_OVCheapCopyHandler*>(this, ks::sel<"initWithSourceArray:">(), array);
  }
};

// A handler whose firing only clears the fault: it lets a message being
// forwarded to an object that fired early still find a fault.
struct _OVDummyHandler : OVFaultHandler {
  KS_CLASS_FACE(_OVDummyHandler)
};

// The handler of array, a pending to-many fault, when firing it runs the
// library's own road (the fault's self, this class's
// completeInitializationOfObject:, to its database context's
// _fireArrayFault:) and no shallow copy of it was handed out; else nil.
OVAccessArrayFaultHandler* _OVAccessArrayFaultFiringPlainly(id array);

// Both faults' firing frame: the database context's exception passes
// unchanged unless no channel is available, which the caller is then told
// in the no-channel message.
void _OVAccessFaultRunFiring(OVDatabaseContext* dbc, void (*fire)(OVDatabaseContext*, id), id fault);
