// The edit page: a form for the chosen item's name and quantity (the
// quantity read through a number format, so a text that is no number
// leaves the old one). Saving goes through the session's default editing
// context and answers the list; a save the database refuses undoes the
// form's changes in that context before the error is reported, so the
// session's later pages neither show nor save them again.
#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

using ks::str;

id save(Edit* self, SEL) {
  // The number format reads a decimal number; the column holds integers,
  // so the item is given the integer the database will hold.
  if (id quantity = ks::send<id>(self->item, ks::sel<"valueForKey:">(), str<"quantity">()))
    ks::send<void>(self->item, ks::sel<"takeValue:forKey:">(),
                   KSNumber::class_()->numberWithInt(ks::send<int>(quantity, ks::sel<"intValue">())), str<"quantity">());
  OVEditingContext* context = self->session()->defaultEditingContext();
  KS_DURING
    context->saveChanges();
  KS_HANDLER
    context->revert();
    localException->raise();
  KS_ENDHANDLER
  return self->pageWithName(str<"Main">());
}

void dealloc(Edit* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&Edit::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Edit, VLComponent);
KS_REGISTER_CLASS(Edit, {ks::method<save>("save"), ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&Edit::item>("item")});
