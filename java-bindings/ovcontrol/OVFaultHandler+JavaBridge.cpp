// The fault operations Java finds on OVFaultHandler's class: forwards to
// OVFault's class operations of the same names.
#include "ovcontrol/OVFault.h"

namespace {
void makeObjectIntoFault(id, SEL, id object, id handler) {
  ks::send<void>(ks::classAsObject(&OVFault::_obrt_class), ks::sel<"makeObjectIntoFault:withHandler:">(), object,
                 handler);
}
BOOL isFault(id, SEL, id object) { return OVFault::class_()->isFault(object); }
void clearFault(id, SEL, id object) { ks::send<void>(ks::classAsObject(&OVFault::_obrt_class), ks::sel<"clearFault:">(), object); }
id handlerForFault(id, SEL, id object) {
  return ks::send<id>(ks::classAsObject(&OVFault::_obrt_class), ks::sel<"handlerForFault:">(), object);
}
Class targetClassForFault(id, SEL, id object) { return OVFault::class_()->targetClassForFault(object); }
}  // namespace

KS_REGISTER_CATEGORY(OVFaultHandler, JavaBridge, {},
                     {ks::method<makeObjectIntoFault>("makeObjectIntoFault:withHandler:"),
                      ks::method<isFault>("isFault:"), ks::method<clearFault>("clearFault:"),
                      ks::method<handlerForFault>("handlerForFault:"),
                      ks::method<targetClassForFault>("targetClassForFault:")});
