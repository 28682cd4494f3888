// The methods of VLImage, VLFrame, VLEmbeddedObject, VLBody and
// VLResourceURL.
#include "velora/pages/dynamic/VLURLValuedElements.h"

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"

namespace {

using ks::sel;
using ks::str;

// The elements without content drop what the template put inside them.
template <class Element>
id initWithoutContent(Element* self, SEL cmd, KSString* name, KSDictionary* associations, KSArray*) {
  return ks::sendSuper<id>(&Element::_obrt_class, self, cmd, name, associations, static_cast<KSArray*>(nil));
}

KSString* src(VLHTMLURLValuedElement*, SEL) { return VLHTMLSrcAttribute; }
KSString* value(VLHTMLURLValuedElement*, SEL) { return VLHTMLValueAttribute; }

KSString* imageName(VLImage*, SEL) { return str<"IMG">(); }
KSString* frameName(VLFrame*, SEL) { return str<"frame">(); }
KSString* embedName(VLEmbeddedObject*, SEL) { return str<"embed">(); }
KSString* bodyName(VLBody*, SEL) { return str<"body">(); }
KSString* background(VLBody*, SEL) { return VLHTMLBackgroundAttribute; }
KSString* backgroundValue(VLBody*, SEL) { return str<"backgroundValue">(); }

KSString* noName(VLResourceURL*, SEL) { return nil; }
BOOL no(Class, SEL) { return NO; }

// It stands inside template attributes, so it is escaped as one.
void appendURL(VLResourceURL* self, SEL, VLResponse* response, VLContext* context) {
  vl::appendComputedURL(self, response, context, nil);
}

}  // namespace

KS_CLASS_DEFINITION(VLImage, VLHTMLURLValuedElement);
KS_REGISTER_CLASS(VLImage,
                  {ks::method<initWithoutContent<VLImage>>("initWithName:associations:contentElements:"),
                   ks::method<imageName>("elementName"), ks::method<src>("urlAttributeName"),
                   ks::method<value>("valueAttributeName")},
                  {});
KS_CLASS_DEFINITION(VLFrame, VLHTMLURLValuedElement);
KS_REGISTER_CLASS(VLFrame,
                  {ks::method<initWithoutContent<VLFrame>>("initWithName:associations:contentElements:"),
                   ks::method<frameName>("elementName"), ks::method<src>("urlAttributeName"),
                   ks::method<value>("valueAttributeName")},
                  {});
KS_CLASS_DEFINITION(VLEmbeddedObject, VLHTMLURLValuedElement);
KS_REGISTER_CLASS(VLEmbeddedObject,
                  {ks::method<initWithoutContent<VLEmbeddedObject>>("initWithName:associations:contentElements:"),
                   ks::method<embedName>("elementName"), ks::method<src>("urlAttributeName"),
                   ks::method<value>("valueAttributeName")},
                  {});
KS_CLASS_DEFINITION(VLBody, VLHTMLURLValuedElement);
KS_REGISTER_CLASS(VLBody,
                  {ks::method<bodyName>("elementName"), ks::method<background>("urlAttributeName"),
                   ks::method<backgroundValue>("valueAttributeName")},
                  {});
KS_CLASS_DEFINITION(VLResourceURL, VLHTMLURLValuedElement);
KS_REGISTER_CLASS(VLResourceURL,
                  {ks::method<noName>("elementName"), ks::method<src>("urlAttributeName"),
                   ks::method<value>("valueAttributeName")},
                  {ks::method<no>("hasVeloraAssociations")});
KS_REGISTER_CATEGORY(VLResourceURL, VLRequestHandling, {ks::method<appendURL>("appendToResponse:inContext:")}, {});
