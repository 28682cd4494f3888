// The methods of the connectors and their archive (both ends and the label
// as objects). The checks of _connectionProblem are the ones
// establishConnection makes, so a load can refuse a file before it links
// anything.
#include "platform/glasswork/KSNibConnector.h"

#include <cctype>
#include <string>

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSNibConnector::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSNibConnector::_source>("source"),
    gw::coding::object<&KSNibConnector::_destination>("destination"),
    gw::coding::object<&KSNibConnector::_label>("label", &KSString::_classSlot),
};

void assign(id* slot, id value) {
  KSRetain(value);
  KSRelease(*slot);
  *slot = value;
}

id initWith(KSNibConnector* self, SEL, id source, id destination, KSString* label) {
  self = ks::sendSuper<KSNibConnector*>(&KSNibConnector::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_source = KSRetain(source);
  self->_destination = KSRetain(destination);
  self->_label = label ? ks::as<KSString>(label->copy()) : nil;
  return self;
}

void dealloc(KSNibConnector* self, SEL cmd) {
  KSRelease(self->_source);
  KSRelease(self->_destination);
  KSRelease(self->_label);
  ks::sendSuper<void>(&KSNibConnector::_obrt_class, self, cmd);
}

id source(KSNibConnector* self, SEL) { return self->_source; }
id destination(KSNibConnector* self, SEL) { return self->_destination; }
id label(KSNibConnector* self, SEL) { return self->_label; }
void setSource(KSNibConnector* self, SEL, id o) { assign(&self->_source, o); }
void setDestination(KSNibConnector* self, SEL, id o) { assign(&self->_destination, o); }
void setLabel(KSNibConnector* self, SEL, KSString* label) {
  KSString* copied = label ? ks::as<KSString>(label->copy()) : nil;
  KSRelease(self->_label);
  self->_label = copied;
}

void replaceObject(KSNibConnector* self, SEL, id old, id replacement) {
  if (self->_source == old) assign(&self->_source, replacement);
  if (self->_destination == old) assign(&self->_destination, replacement);
}

KSString* problem(const char* what, KSNibConnector* self) {
  const char* label = self->_label ? self->_label->cString() : "(none)";
  const char* cls = self->_source ? ks::rootFace(self->_source)->isa->name : "nil";
  return KSString::class_()->stringWithCString((std::string(what) + " " + label + " of " + cls).c_str());
}

KSString* baseProblem(KSNibConnector* self, SEL) { return problem("no connection", self); }
void baseEstablish(KSNibConnector* self, SEL cmd) {
  ks::raise(KSInvalidArgumentException, "%s: %@", sel_getName(cmd), self->_connectionProblem());
}

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

// ---- Outlets.

SEL setterFor(KSString* label) {
  std::string name = label->cString();
  if (name.empty()) return nullptr;
  name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
  return sel_getUid(("set" + name + ":").c_str());
}

obrt_ivar* outletVariable(id source, KSString* label) {
  Class cls = ks::rootFace(source)->isa;
  obrt_ivar* ivar = class_getInstanceVariable(cls, label->cString());
  if (!ivar) ivar = class_getInstanceVariable(cls, ("_" + std::string(label->cString())).c_str());
  return ivar && ivar->ivar_type && ivar->ivar_type[0] == '@' ? ivar : nullptr;
}

KSString* outletProblem(KSNibConnector* self, SEL) {
  if (!self->_source || !self->_label || self->_label->length() == 0) return problem("no source or outlet", self);
  if (answers(self->_source, setterFor(self->_label))) return nil;
  return outletVariable(self->_source, self->_label) ? nil : problem("no outlet", self);
}

void outletEstablish(KSNibConnector* self, SEL cmd) {
  if (KSString* why = self->_connectionProblem()) ks::raise(KSInvalidArgumentException, "%s: %@", sel_getName(cmd), why);
  SEL setter = setterFor(self->_label);
  if (answers(self->_source, setter)) {
    ks::send<void>(self->_source, setter, self->_destination);
    return;
  }
  obrt_ivar* ivar = outletVariable(self->_source, self->_label);
  // An outlet does not retain what it points at.
  *reinterpret_cast<id*>(reinterpret_cast<char*>(self->_source) + ivar->ivar_offset) = self->_destination;
}

// ---- Actions.

KSString* controlProblem(KSNibConnector* self, SEL) {
  if (!self->_source || !self->_label || self->_label->length() == 0) return problem("no source or action", self);
  if (!answers(self->_source, ks::sel<"setTarget:">()) || !answers(self->_source, ks::sel<"setAction:">()))
    return problem("no target and action for", self);
  return nil;
}

void controlEstablish(KSNibConnector* self, SEL cmd) {
  if (KSString* why = self->_connectionProblem()) ks::raise(KSInvalidArgumentException, "%s: %@", sel_getName(cmd), why);
  ks::send<void>(self->_source, ks::sel<"setTarget:">(), self->_destination);
  ks::send<void>(self->_source, ks::sel<"setAction:">(), sel_getUid(self->_label->cString()));
}

void encodeWithCoder(KSNibConnector* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSNibConnector* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSNibConnector", kVersion);
  self = ks::sendSuper<KSNibConnector*>(&KSNibConnector::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSNibConnector", fields);
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSNibConnector, KSObject);
KS_REGISTER_CLASS(KSNibConnector, {
                                      ks::method<initWith>("initWithSource:destination:label:"),
                                      ks::method<dealloc>("dealloc"),
                                      ks::method<source>("source"),
                                      ks::method<destination>("destination"),
                                      ks::method<label>("label"),
                                      ks::method<setSource>("setSource:"),
                                      ks::method<setDestination>("setDestination:"),
                                      ks::method<setLabel>("setLabel:"),
                                      ks::method<replaceObject>("replaceObject:withObject:"),
                                      ks::method<baseProblem>("_connectionProblem"),
                                      ks::method<baseEstablish>("establishConnection"),
                                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                                      ks::method<initWithCoder>("initWithCoder:"),
                                  });
KS_CLASS_DEFINITION(KSNibOutletConnector, KSNibConnector);
KS_REGISTER_CLASS(KSNibOutletConnector, {
                                            ks::method<outletProblem>("_connectionProblem"),
                                            ks::method<outletEstablish>("establishConnection"),
                                        });
KS_CLASS_DEFINITION(KSNibControlConnector, KSNibConnector);
KS_REGISTER_CLASS(KSNibControlConnector, {
                                             ks::method<controlProblem>("_connectionProblem"),
                                             ks::method<controlEstablish>("establishConnection"),
                                         });
