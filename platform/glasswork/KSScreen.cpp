// The methods of KSScreen: the main screen is made on first use and kept.
#include "platform/glasswork/KSScreen.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

id mainScreen(Class self, SEL) {
  static KSScreen* screen = [&] {
    KSScreen* s = ks::asClass<KSScreen>(self)->alloc()->init();
    s->_frame = KSMakeRect(0, 0, 1280, 1024);
    return s;
  }();
  return screen;
}

id screens(Class self, SEL) { return KSArray::class_()->arrayWithObject(mainScreen(self, nullptr)); }
KSRect frame(KSScreen* self, SEL) { return self->_frame; }

void setFrameSize(KSScreen* self, SEL _cmd, KSSize size) {
  if (!(size.width > 0 && size.height > 0))
    ks::raise(KSInvalidArgumentException, "%s: screen size %gx%g is not positive", sel_getName(_cmd),
              static_cast<double>(size.width), static_cast<double>(size.height));
  self->_frame.size = size;
}

}  // namespace

KS_CLASS_DEFINITION(KSScreen, KSObject);
KS_REGISTER_CLASS(KSScreen,
                  {ks::method<frame>("frame"), ks::method<frame>("visibleFrame"),
                   ks::method<setFrameSize>("setFrameSize:")},
                  {ks::method<mainScreen>("mainScreen"), ks::method<screens>("screens")});
