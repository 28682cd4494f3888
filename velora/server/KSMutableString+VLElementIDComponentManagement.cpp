// The element ID edits on any mutable string: the text is edited as a
// VLElementIDString made from it and set back, so every mutable string
// follows the element ID's rules.
#include "keelson/text/KSMutableString.h"
#include "velora/server/VLElementIDString.h"

namespace {

using ElementID = VLElementIDString;

struct ReleaseOnExit {
  id object;
  ~ReleaseOnExit() { KSRelease(object); }
};

template <void (*edit)(ElementID*)>
void editAsElementID(KSMutableString* self) {
  ElementID* scratch = ElementID::class_()->alloc()->initWithCString_length(self->cString(), self->cStringLength());
  ReleaseOnExit release{scratch};
  edit(scratch);
  self->setString(scratch);
}

void anyAppendComponent(KSMutableString* self, SEL, KSString* component) {
  ElementID* scratch = ElementID::class_()->alloc()->initWithCString_length(self->cString(), self->cStringLength());
  ReleaseOnExit release{scratch};
  scratch->appendElementIDComponent(component);
  self->setString(scratch);
}
void anyAppendZero(KSMutableString* self, SEL) {
  editAsElementID<[](ElementID* e) { e->appendZeroElementIDComponent(); }>(self);
}
void anyIncrement(KSMutableString* self, SEL) {
  editAsElementID<[](ElementID* e) { e->incrementLastElementIDComponent(); }>(self);
}
void anyDeleteLast(KSMutableString* self, SEL) {
  editAsElementID<[](ElementID* e) { e->deleteLastElementIDComponent(); }>(self);
}
void anyDeleteAll(KSMutableString* self, SEL) {
  editAsElementID<[](ElementID* e) { e->deleteAllElementIDComponents(); }>(self);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableString, VLElementIDComponentManagement,
                     {ks::method<anyAppendComponent>("appendElementIDComponent:"),
                      ks::method<anyAppendZero>("appendZeroElementIDComponent"),
                      ks::method<anyIncrement>("incrementLastElementIDComponent"),
                      ks::method<anyDeleteLast>("deleteLastElementIDComponent"),
                      ks::method<anyDeleteAll>("deleteAllElementIDComponents")});
