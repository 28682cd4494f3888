// The test application's template page Lists: one multipart form with a
// pop-up button (with a no-selection option), a multiple browser, a
// check-box list, a radio-button list and a file upload, the summary of
// what they set below it, and two images served from memory, one under
// the key "logo" (a PNG of 68 bytes) and one without a key (a new text
// each rendering).
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"

struct Lists : VLComponent {
  KS_CLASS_FACE(Lists)
  KSArray* colors;
  KSArray* sizes;
  KSArray* toppings;
  KSArray* crusts;
  KSString* color;
  KSArray* chosenSizes;
  KSArray* chosenToppings;
  KSString* crust;
  KSString* item;
  KSData* upload;
  KSString* uploadName;
  int snapshots;
};

namespace {

KSString* joined(KSArray* entries) {
  return entries ? entries->componentsJoinedByString(ks::str<",">()) : ks::str<"-">();
}

KSString* orDash(KSString* text) { return text ? text : ks::str<"-">(); }

// "color=Red sizes=S,L toppings=Basil crust=Thin upload=12 name=up.bin"
KSString* summary(Lists* self, SEL) {
  return ks::format("color=%@ sizes=%@ toppings=%@ crust=%@ upload=%@ name=%@", orDash(self->color),
                    joined(self->chosenSizes), joined(self->chosenToppings), orDash(self->crust),
                    self->upload ? ks::format("%u", self->upload->length()) : ks::str<"-">(),
                    orDash(self->uploadName));
}

// A PNG of 2 x 1 grey pixels, so that a browser shows it.
constexpr char kLogo[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x00"
    "\x00\x00\x00\xd1\x49\x20\x56\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\x50\x78\x00\x00\x01\x23\x01\x01"
    "\x63\x1f\xdc\x94\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

KSData* logo(Lists*, SEL) { return KSData::class_()->dataWithBytes_length(kLogo, sizeof kLogo - 1); }

KSData* snapshot(Lists* self, SEL) {
  KSString* text = ks::format("SNAPSHOT-%d", ++self->snapshots);
  return KSData::class_()->dataWithBytes_length(text->cString(), text->cStringLength());
}

void listsDealloc(Lists* self, SEL cmd) {
  for (id held : {reinterpret_cast<id>(self->colors), reinterpret_cast<id>(self->sizes),
                  reinterpret_cast<id>(self->toppings), reinterpret_cast<id>(self->crusts),
                  reinterpret_cast<id>(self->color), reinterpret_cast<id>(self->chosenSizes),
                  reinterpret_cast<id>(self->chosenToppings), reinterpret_cast<id>(self->crust),
                  reinterpret_cast<id>(self->item), reinterpret_cast<id>(self->upload),
                  reinterpret_cast<id>(self->uploadName)})
    KSRelease(held);
  ks::sendSuper<void>(&Lists::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Lists, VLComponent);
KS_REGISTER_CLASS(Lists,
                  {ks::method<summary>("summary"), ks::method<logo>("logo"), ks::method<snapshot>("snapshot"),
                   ks::method<listsDealloc>("dealloc")},
                  {},
                  {ks::ivar<&Lists::colors>("colors"), ks::ivar<&Lists::sizes>("sizes"),
                   ks::ivar<&Lists::toppings>("toppings"), ks::ivar<&Lists::crusts>("crusts"),
                   ks::ivar<&Lists::color>("color"), ks::ivar<&Lists::chosenSizes>("chosenSizes"),
                   ks::ivar<&Lists::chosenToppings>("chosenToppings"), ks::ivar<&Lists::crust>("crust"),
                   ks::ivar<&Lists::item>("item"), ks::ivar<&Lists::upload>("upload"),
                   ks::ivar<&Lists::uploadName>("uploadName"), ks::ivar<&Lists::snapshots>("snapshots")});
