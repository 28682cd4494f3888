// The test application's template page Forms: two forms with every form
// control, whose values the page shows below them. Its action save counts
// the submissions it saw.
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"

struct Forms : VLComponent {
  KS_CLASS_FACE(Forms)
  KSString* customer;
  KSString* notes;
  KSString* token;
  KSString* secret;
  KSString* size;
  KSString* color;
  int gift;
  int saved;
};

namespace {

id save(Forms* self, SEL) {
  self->saved++;
  return nil;
}

void formsDealloc(Forms* self, SEL cmd) {
  for (KSString* s : {self->customer, self->notes, self->token, self->secret, self->size, self->color}) KSRelease(s);
  ks::sendSuper<void>(&Forms::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Forms, VLComponent);
KS_REGISTER_CLASS(Forms, {ks::method<save>("save"), ks::method<formsDealloc>("dealloc")}, {},
                  {ks::ivar<&Forms::customer>("customer"), ks::ivar<&Forms::notes>("notes"),
                   ks::ivar<&Forms::token>("token"), ks::ivar<&Forms::secret>("secret"),
                   ks::ivar<&Forms::size>("size"), ks::ivar<&Forms::color>("color"), ks::ivar<&Forms::gift>("gift"),
                   ks::ivar<&Forms::saved>("saved")});
