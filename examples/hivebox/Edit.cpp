// The edit page: a form for the chosen item's name and quantity. The
// quantity is read through a number format that takes whole numbers the
// integer column can hold, so any other text leaves the old quantity.
// Saving goes through the session's default editing context and answers
// the list; a save the database refuses undoes the form's changes in that
// context before the error is reported, so the session's later pages
// neither show nor save them again.
#include <climits>

#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

using ks::str;

// One for the process: the field uses a formatter under its lock.
KSNumberFormatter* quantityFormatter(Edit*, SEL) {
  static KSNumberFormatter* const formatter = [] {
    KSNumberFormatter* made = KSNumberFormatter::class_()->alloc()->init();
    made->setFormat(str<"0">());
    made->setAllowsFloats(NO);
    made->setMinimum(KSDecimalNumber::class_()->decimalNumberWithString(ks::format("%d", INT_MIN)));
    made->setMaximum(KSDecimalNumber::class_()->decimalNumberWithString(ks::format("%d", INT_MAX)));
    return made;
  }();
  return formatter;
}

id save(Edit* self, SEL) {
  // The format reads a decimal number, in range and whole; the item is
  // given the integer the database will hold.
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
KS_REGISTER_CLASS(Edit, {ks::method<quantityFormatter>("quantityFormatter"), ks::method<save>("save"),
                         ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&Edit::item>("item")});
