// Archiving of time zones, the older interface kept for compatibility, and
// the two decoders that read zones of older archives. A zone archives as its
// name and its data, so it is rebuilt exactly; version-0 archives hold only
// an abbreviation, which is looked up.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

void encodeWithCoder(KSTimeZone* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->name());
  coder->encodeObject(self->data());
}

id initWithCoder(KSTimeZone* self, SEL, KSCoder* coder) {
  if (coder->versionForClassName(ks::str<"KSTimeZone">()) != 0) {
    id name = coder->decodeObject();
    id data = coder->decodeObject();
    auto* string = ks::as<KSString>(name);
    auto* bytes = ks::as<KSData>(data);
    if (!string || !bytes) {
      ks::send<void>(self, sel<"dealloc">());
      return nil;
    }
    return self->initWithExactName_data(string, bytes);
  }
  auto* abbreviation = ks::as<KSString>(coder->decodeObject());
  if (KSTimeZone* zone = KSTimeZone::class_()->timeZoneWithAbbreviation(abbreviation)) {
    ks::send<void>(self, sel<"dealloc">());
    return KSRetain(zone);
  }
  return self->initWithName(abbreviation);
}

// ---- The older interface.

id timeZoneForDate(KSTimeZone* self, SEL, KSDate* date) {
  KSString* abbreviation = self->abbreviationForDate(date);
  return KSAutorelease(_KSConcoctFixedTimeZone(self->secondsFromGMTForDate(date),
                                               abbreviation ? abbreviation->UTF8String() : "",
                                               self->isDaylightSavingTimeForDate(date)));
}

id timeZoneDetailArray(KSTimeZone*, SEL) { return KSArray::class_()->array(); }
BOOL isDaylightSavingTimeZone(KSTimeZone* self, SEL) { return self->isDaylightSavingTime(); }
KSString* timeZoneName(KSTimeZone* self, SEL) { return self->name(); }
int32_t timeZoneSecondsFromGMT(KSTimeZone* self, SEL) { return self->secondsFromGMT(); }
KSString* timeZoneAbbreviation(KSTimeZone* self, SEL) { return self->abbreviation(); }

// The zones of the older interface, grouped by offset from GMT.
id timeZoneArray(Class, SEL) {
  static KSString* const text = ks::str<
      "((\"GMT-10\", US/Hawaii), (\"GMT-9\", US/Alaska), (\"GMT-8\", US/Pacific, \"US/Pacific-New\", "
      "Canada/Pacific), (\"GMT-7\", US/Mountain, US/Arizona, Canada/Mountain), (\"GMT-6\", US/Central, "
      "Canada/Central, \"Canada/East-Saskatchewan\"), (\"GMT-5\", US/Eastern, \"US/East-Indiana\", "
      "Canada/Eastern), (\"GMT-4\", Canada/Atlantic), (\"GMT-3\", Canada/Newfoundland), (\"GMT-2\"), "
      "(\"GMT-1\"), (Greenwich, GB, Eire, Iceland, WET), (\"GMT+1\", Poland, MET, CET), (\"GMT+2\", EET), "
      "(\"GMT+3\", Turkey, \"W-SU\"), (), (\"GMT+4\"), (\"GMT+5\"), (), (\"GMT+6\"), (\"GMT+7\"), "
      "(\"GMT+8\", Singapore, Australia/West), (\"GMT+9\", Japan), (Australia/North, Australia/South), "
      "(\"GMT+10\", Australia/Tasmania, Australia/Queensland, Australia/Victoria, Australia/NSW), "
      "(\"GMT+11\"), (\"GMT+12\", NZ))">();
  return text->propertyList();
}

// ---- Decoders of older archives.

id windowsDefaultInitWithCoder(KSObject* self, SEL cmd, KSCoder*) {
  KSLog(ks::str<"%@: Unarchiving a KSWindowsDefaultTimeZone; returning default time zone">(),
        _KSMethodExceptionProem(self, cmd));
  self->dealloc();
  return KSRetain(KSTimeZone::class_()->defaultTimeZone());
}

id detailInitWithCoder(KSObject* self, SEL, KSCoder* coder) {
  self->dealloc();
  auto* name = ks::as<KSString>(coder->decodeObject());
  auto* abbreviation = ks::as<KSString>(coder->decodeObject());
  int32_t offset = 0;
  coder->decodeValueOfObrtType_at("i", &offset);
  KSTimeZone* named = name ? KSTimeZone::class_()->timeZoneWithName(name) : nil;
  BOOL daylight = named ? named->isDaylightSavingTimeForDate(KSDate::class_()->date()) : NO;
  return _KSConcoctFixedTimeZone(offset, abbreviation ? abbreviation->UTF8String() : "", daylight);
}

}  // namespace

struct KSWindowsDefaultTimeZoneDecoder : KSObject {
  KS_CLASS_FACE(KSWindowsDefaultTimeZoneDecoder)
};
struct KSTimeZoneDetailDecoder : KSObject {
  KS_CLASS_FACE(KSTimeZoneDetailDecoder)
};

KS_REGISTER_CATEGORY(KSTimeZone, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<timeZoneForDate>("timeZoneForDate:"),
                         ks::method<timeZoneForDate>("timeZoneDetailForDate:"),
                         ks::method<timeZoneDetailArray>("timeZoneDetailArray"),
                         ks::method<isDaylightSavingTimeZone>("isDaylightSavingTimeZone"),
                         ks::method<timeZoneName>("timeZoneName"),
                         ks::method<timeZoneSecondsFromGMT>("timeZoneSecondsFromGMT"),
                         ks::method<timeZoneAbbreviation>("timeZoneAbbreviation"),
                     },
                     {ks::method<timeZoneArray>("timeZoneArray")});

KS_CLASS_DEFINITION(KSWindowsDefaultTimeZoneDecoder, KSObject);
KS_REGISTER_CLASS(KSWindowsDefaultTimeZoneDecoder, {ks::method<windowsDefaultInitWithCoder>("initWithCoder:")});
KS_CLASS_DEFINITION(KSTimeZoneDetailDecoder, KSObject);
KS_REGISTER_CLASS(KSTimeZoneDetailDecoder, {ks::method<detailInitWithCoder>("initWithCoder:")});
