// The edit page: for now it shows the chosen item. Its form (a text field
// for the name, one with a number format for the quantity, and a submit
// button whose action saves through the editing context and answers the
// list) takes the place marked "edit form" in Edit.html once the form
// controls exist.
#include "examples/hivebox/HiveboxClasses.h"

namespace {

void dealloc(Edit* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&Edit::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Edit, VLComponent);
KS_REGISTER_CLASS(Edit, {ks::method<dealloc>("dealloc")}, {}, {ks::ivar<&Edit::item>("item")});
