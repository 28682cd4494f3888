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

// The receiver's text as a scratch element ID, the edit sent to it by
// selector (the same as the category's own), and the result set back.
template <class... A>
void editAsElementID(KSMutableString* self, SEL edit, A... argument) {
  ElementID* scratch = ElementID::class_()->alloc()->initWithCString_length(self->cString(), self->cStringLength());
  ReleaseOnExit release{scratch};
  ks::send<void>(scratch, edit, argument...);
  self->setString(scratch);
}

void anyAppendComponent(KSMutableString* self, SEL _cmd, KSString* component) {
  editAsElementID(self, _cmd, component);
}
void anyAppendZero(KSMutableString* self, SEL _cmd) { editAsElementID(self, _cmd); }
void anyIncrement(KSMutableString* self, SEL _cmd) { editAsElementID(self, _cmd); }
void anyDeleteLast(KSMutableString* self, SEL _cmd) { editAsElementID(self, _cmd); }
void anyDeleteAll(KSMutableString* self, SEL _cmd) { editAsElementID(self, _cmd); }

}  // namespace

KS_REGISTER_CATEGORY(KSMutableString, VLElementIDComponentManagement,
                     {ks::method<anyAppendComponent>("appendElementIDComponent:"),
                      ks::method<anyAppendZero>("appendZeroElementIDComponent"),
                      ks::method<anyIncrement>("incrementLastElementIDComponent"),
                      ks::method<anyDeleteLast>("deleteLastElementIDComponent"),
                      ks::method<anyDeleteAll>("deleteAllElementIDComponents")});
