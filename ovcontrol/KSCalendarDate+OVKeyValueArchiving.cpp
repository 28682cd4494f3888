// The category OVKeyValueArchiving of KSCalendarDate: a date is archived as
// its text in the default calendar format, offset included, and read back
// from that text, so it returns to the same moment and time-zone offset.
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"

namespace {

void encodeWithKeyValueArchiver(KSCalendarDate* self, SEL, id archiver) {
  ks::as<OVKeyValueArchiver>(archiver)->encodeObject_forKey(
      self->descriptionWithCalendarFormat(ks::str<"%Y-%m-%d %H:%M:%S %z">()), ks::str<"value">());
}

id initWithKeyValueUnarchiver(KSCalendarDate* self, SEL, id unarchiver) {
  id text = ks::as<OVKeyValueUnarchiver>(unarchiver)->decodeObjectForKey(ks::str<"value">());
  if (!ks::rootFace(text)->isKindOfClass(KSString::class_())) {
    self->release();
    return nil;
  }
  return self->initWithString(ks::as<KSString>(text));
}

}  // namespace

KS_REGISTER_CATEGORY(KSCalendarDate, OVKeyValueArchiving,
                     {ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                      ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")});
