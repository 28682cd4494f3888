// The methods of KSCustomResource. Decoding answers, in the resource's
// place, the image loadImageWithName: finds (owned by the decoder as the
// resource was), or nil when there is none.
#include "platform/glasswork/KSCustomResource.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/KSImage.h"

namespace {

id initWithName(KSCustomResource* self, SEL, KSString* name) {
  self->_resourceName = name ? name->copy() : nil;
  return self;
}

void dealloc(KSCustomResource* self, SEL _cmd) {
  KSRelease(self->_resourceName);
  ks::sendSuper<void>(&KSCustomResource::_obrt_class, self, _cmd);
}

id resourceName(KSCustomResource* self, SEL) { return self->_resourceName; }

id loadImageWithName(KSCustomResource*, SEL, KSString* name) { return KSImage::class_()->imageNamed(name); }

void encodeWithCoder(KSCustomResource* self, SEL, KSCoder* coder) { coder->encodeObject(self->_resourceName); }

id initWithCoder(KSCustomResource* self, SEL, KSCoder* coder) {
  self->_resourceName = KSRetain(ks::asIfInstance<KSString>(coder->decodeObject()));
  return self;
}

// The image takes the resource's place, with the resource's ownership.
id awakeAfterUsingCoder(KSCustomResource* self, SEL, KSCoder*) {
  id image = KSRetain(self->loadImageWithName(self->_resourceName));
  if (!image && gw::nib::readingForText() && self->_resourceName) {
    // Written back as text, the image needs only its name.
    KSImage* standIn = KSImage::class_()->alloc()->initWithSize(KSMakeSize(1, 1));
    if (standIn->setName(self->_resourceName))
      image = standIn;
    else
      KSRelease(standIn);
  }
  KSRelease(self);
  return image;
}

}  // namespace

KS_CLASS_DEFINITION(KSCustomResource, KSObject);
KS_REGISTER_CLASS(KSCustomResource, {
                                        ks::method<initWithName>("initWithName:"),
                                        ks::method<dealloc>("dealloc"),
                                        ks::method<resourceName>("resourceName"),
                                        ks::method<loadImageWithName>("loadImageWithName:"),
                                        ks::method<encodeWithCoder>("encodeWithCoder:"),
                                        ks::method<initWithCoder>("initWithCoder:"),
                                        ks::method<awakeAfterUsingCoder>("awakeAfterUsingCoder:"),
                                    });
