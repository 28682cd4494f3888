// The test application's template page Images: an active image outside a
// form over the map images.map (a square, a wide rectangle and a circle,
// whose actions note their name as the region shown), an image button in
// a form that notes the click's x and y, and a direct-action image button
// of Cart's "add". The picture is a PNG of 2 x 1 grey pixels, drawn 80 x 40.
#include "keelson/collections/KSData.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLComponent.h"

struct Images : VLComponent {
  KS_CLASS_FACE(Images)
  KSString* region;
  int x;
  int y;
};

namespace {

constexpr char kPicture[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x00"
    "\x00\x00\x00\xd1\x49\x20\x56\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\x50\x78\x00\x00\x01\x23\x01\x01"
    "\x63\x1f\xdc\x94\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

KSData* picture(Images*, SEL) { return KSData::class_()->dataWithBytes_length(kPicture, sizeof kPicture - 1); }

// Each region's action: the region's name is shown, the page answered again.
template <const char* Name>
id noteRegion(Images* self, SEL) {
  KSString* old = self->region;
  self->region = KSRetain(KSString::class_()->stringWithCString(Name));
  KSRelease(old);
  return nil;
}

constexpr char kSquare[] = "square";
constexpr char kWide[] = "wide";
constexpr char kRound[] = "round";
constexpr char kMissed[] = "missed";

id clicked(Images*, SEL) { return nil; }

void imagesDealloc(Images* self, SEL cmd) {
  KSRelease(self->region);
  ks::sendSuper<void>(&Images::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Images, VLComponent);
KS_REGISTER_CLASS(Images,
                  {ks::method<picture>("picture"), ks::method<noteRegion<kSquare>>("square"),
                   ks::method<noteRegion<kWide>>("wide"), ks::method<noteRegion<kRound>>("round"),
                   ks::method<noteRegion<kMissed>>("missed"), ks::method<clicked>("clicked"),
                   ks::method<imagesDealloc>("dealloc")},
                  {},
                  {ks::ivar<&Images::region>("region"), ks::ivar<&Images::x>("x"), ks::ivar<&Images::y>("y")});
