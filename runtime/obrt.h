// The object runtime's C interface: selectors, the class table, method
// lists, dispatch, posing, protocols, versions, allocation hooks and module
// registration. Zones, threads and the pointer hash table have headers of
// their own; this one includes them all.
#pragma once

#include "runtime/obrt_hash.h"
#include "runtime/obrt_thread.h"
#include "runtime/obrt_types.h"
#include "runtime/obrt_zone.h"

extern "C" {

// ---- Selectors: a selector is its unique C string.

// The unique selector for a name, registering it (the name is copied).
SEL sel_registerName(const char* name);
// The same as sel_registerName: every name has a selector.
SEL sel_getUid(const char* name);
// The selector of a name already registered, else NULL; registers nothing,
// so names from outside the program can be looked up without growing the table.
SEL sel_lookupName(const char* name);
// The selector's name; valid for the life of the process.
const char* sel_getName(SEL sel);
// YES when sel is a registered selector.
BOOL sel_isMapped(SEL sel);

// ---- Classes.

// The class registered under name, or nil.
Class obrt_getClass(const char* name);
// The same; kept as a separate entry for callers that name it.
Class obrt_lookUpClass(const char* name);
// The metaclass of the class registered under name, or nil.
Class obrt_getMetaClass(const char* name);
// The class first registered under name, even when another poses as it now.
Class obrt_getOrigClass(const char* name);
// The class table, walked with KXInitHashState / KXNextHashState.
KXHashTable* obrt_getClasses(void);
// Registers a class made at run time (its metaclass comes along). Its
// method caches are reset, so records copied from another class are safe.
// A class whose name is taken already is not registered.
void obrt_addClass(Class cls);

// Makes imposter take the place of original: name look-ups, the class slots
// of compiled code and the superclass links of original's other subclasses
// all lead to imposter. original must be a superclass of imposter. Answers
// imposter, or nil when it cannot pose.
Class class_poseAs(Class imposter, Class original);

int class_getVersion(Class cls);
void class_setVersion(Class cls, int version);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);

// ---- Methods.

// Adds a method list to cls (instance methods) or to its metaclass record
// (class methods); the newest list is searched first. The list is used in
// place, not copied; its selectors are made unique.
void class_addMethods(Class cls, obrt_method_list* list);
// Removes a list added earlier; a list cls does not have is ignored.
void class_removeMethods(Class cls, obrt_method_list* list);
// Walks cls's method lists: *iterator starts at 0; answers null at the end.
obrt_method_list* class_nextMethodList(Class cls, void** iterator);
// The method record cls or a superclass implements for sel, or null.
obrt_method* class_getInstanceMethod(Class cls, SEL sel);
obrt_method* class_getClassMethod(Class cls, SEL sel);
// The implementation a message sel to an instance of cls runs: the
// forwarding entry _obrt_msgForward when none is implemented. Answered
// from cls's cache, which it fills once cls's +initialize is over.
IMP class_lookupMethod(Class cls, SEL sel);
// YES when cls or a superclass implements sel (forwarding not considered).
BOOL class_respondsToMethod(Class cls, SEL sel);
// The instance variable of cls or a superclass with that name, or null.
obrt_ivar* class_getInstanceVariable(Class cls, const char* name);
// Empties the method caches of cls and every class inheriting from it (of
// every class for nil), e.g. after method records were edited in place.
void _obrt_flushCaches(Class cls);
// Counts changes that may alter what a message runs (every cache flush:
// method lists added or removed, posing, records edited and flushed). A
// caller that checked a class's implementations at one count may rely on
// them while the count is unchanged (read with acquire).
extern uint32_t _obrt_dispatchGeneration;

// ---- Dispatch.

// The implementation for a message to a non-nil receiver (filling the
// cache; running +initialize first when the class needs it).
IMP obrt_msgLookup(id receiver, SEL sel);
IMP obrt_msgLookupSuper(obrt_super* super, SEL sel);
// Entries with the calling convention of the method they reach: cast to the
// method's exact type and call. A nil receiver answers zero.
void obrt_msgSend(void);
void obrt_msgSendSuper(void);
// For structure results returned through a hidden pointer: (result, receiver, selector, ...).
void obrt_msgSend_stret(void);
// What look-ups give for selectors nobody implements. Typed sends hand such
// messages to the forwarding handler with their own types; called cast to
// the method's type, the entry rebuilds the frame from the registers with
// the types the types hook finds (docs/forwarding.md).
void _obrt_msgForward(void);

// Receives a forwarded message as an argument frame (receiver, selector,
// then the arguments, each in an 8-byte-padded slot) with the method type
// string of the call (null when the caller had none), and leaves the result
// in result (at least 16 bytes).
typedef void (*obrt_forward_handler)(id receiver, SEL sel, const char* types, void* frame,
                                     uint32_t frameLength, void* result);
extern obrt_forward_handler _obrt_forwardHandler;

// What the runtime does with a call it refuses, given the reason: a super
// send from a class that has no superclass (ks::sendSuper), a conversion
// to a face the object's class does not descend from (ks::as). The default
// writes the reason to standard error and stops the process; the base
// library raises KSInvalidArgumentException with it. When the hook returns,
// the call answers zero.
typedef void (*obrt_refusal_hook)(const char* reason);
extern obrt_refusal_hook _obrt_refusalHook;
// Refuses a super send of sel from cls, which has no superclass.
void _obrt_refuseRootSuperSend(Class cls, SEL sel);
// Refuses the conversion of an instance of actual (or of the class actual)
// to the face of expected: "<actual> is not a kind of <expected>".
void _obrt_refuseConversion(Class actual, Class expected);
// Objects that stand in place for an object of another class (the base
// library's faults): the class the object stands for, or null when it is
// not such an object. With realize set the object first becomes what it
// stands for. Null (no stand-ins) by default.
typedef Class (*obrt_stand_in_hook)(id object, bool realize);
extern obrt_stand_in_hook _obrt_standInHook;

// ---- Protocols.

Protocol* obrt_getProtocol(const char* name);
// Registers a protocol under its name; the first of a name is kept and answered.
Protocol* obrt_registerProtocol(Protocol* protocol);
BOOL protocol_conformsTo(Protocol* protocol, Protocol* other);
obrt_method_description* protocol_descriptionForInstanceMethod(Protocol* protocol, SEL sel);
obrt_method_description* protocol_descriptionForClassMethod(Protocol* protocol, SEL sel);
// Adds a protocol list to cls; the list is used in place.
void class_addProtocols(Class cls, obrt_protocol_list* list);
BOOL class_conformsToProtocol(Class cls, Protocol* protocol);

// ---- Allocation hooks.

// A zero-filled instance of cls with extra bytes after it and isa set.
extern id (*_zoneAlloc)(Class cls, uint32_t extraBytes, KXZone* zone);
// A byte copy of object, with extra bytes.
extern id (*_zoneCopy)(id object, uint32_t extraBytes, KXZone* zone);
// Frees an object: its isa becomes the class of freed objects first.
extern id (*_dealloc)(id object);
id class_createInstanceFromZone(Class cls, uint32_t extraBytes, KXZone* zone);
// The class every freed object's isa is set to.
Class obrt_freedObjectClass(void);

// ---- Start-up and modules.

struct obrt_category {
  const char* category_name;
  const char* class_name;
  obrt_method_list* instance_methods;
  obrt_method_list* class_methods;
  obrt_protocol_list* protocols;
};

// What one module registers: classes (records with their metaclasses),
// categories (attached once their class is registered), and constant
// string records whose class word is set to the named class.
struct obrt_module {
  const char* name;
  Class* classes;
  uint32_t classCount;
  obrt_category** categories;
  uint32_t categoryCount;
  id* constantStrings;
  uint32_t constantStringCount;
  const char* constantStringClass;
};

// Registers a module: its classes and categories join the runtime, its
// constant strings get their class, and then +load runs for each class
// (after its superclass's) and each category (after its class's).
void __obrt_execClass(obrt_module* module);
// Runs every +load whose class (and superclass) is registered by now.
void _obrt_runPendingLoads(void);
// Prepares the runtime; safe to call any number of times.
void _obrtInit(void);
// Called before another thread starts, so the runtime guards its tables.
void obrt_setMultithreaded(int flag);
int obrt_isMultithreaded(void);
// Installs what runs once, on the thread that makes the process
// multithreaded, after the runtime knows and before the new thread starts
// (at once when the process is multithreaded already).
void obrt_setMultithreadedHook(void (*hook)(void));

}  // extern "C"
#include "runtime/obrt_dynamic.h"  // frames, forwarding, run-time methods, module loading
