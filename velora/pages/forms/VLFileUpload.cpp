// The methods of VLFileUpload.
#include "velora/pages/forms/VLFileUpload.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"

namespace vl {

KSString* uploadedFileName(KSString* clientPath) {
  if (!clientPath) return nil;
  uint32_t length = clientPath->length(), start = length;
  while (start > 0 && clientPath->characterAtIndex(start - 1) != '/' && clientPath->characterAtIndex(start - 1) != '\\')
    start--;
  KSString* name = start ? clientPath->substringFromIndex(start) : clientPath;
  if (!name->length() || name->isEqualToString(ks::str<".">()) || name->isEqualToString(ks::str<"..">())) return nil;
  return name;
}

}  // namespace vl

namespace {

using ks::sel;
using ks::str;

void requireSettable(VLAssociation* association, KSString* key) {
  if (!association || !association->isValueSettable())
    ks::raise(KSInvalidArgumentException, "'%@' attribute not present or is a constant", key);
}

VLFileUpload* init(VLFileUpload* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  KSMutableDictionary* rest =
      vl::inputAssociations(associations, VLHTMLFileAttribute, {VLHTMLDataAttribute, VLHTMLFilePathAttribute});
  return ks::as<VLFileUpload>(vl::buildInput(
      self, str<"VLFileUpload">(), str<"Superclass initialization">(),
      [&]() -> id {
        return ks::sendSuper<id>(&VLFileUpload::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                 name, rest, static_cast<KSArray*>(nil));
      },
      [&] {
        self->_data = KSRetain(vl::bindingFor(associations, VLHTMLDataAttribute));
        requireSettable(self->_data, VLHTMLDataAttribute);
        self->_filepath = KSRetain(vl::bindingFor(associations, VLHTMLFilePathAttribute));
        requireSettable(self->_filepath, VLHTMLFilePathAttribute);
      }));
}

void dealloc(VLFileUpload* self, SEL cmd) {
  KSRelease(self->_data);
  KSRelease(self->_filepath);
  ks::sendSuper<void>(&VLFileUpload::_obrt_class, self, cmd);
}

id first(KSDictionary* values, KSString* key) {
  auto* found = ks::as<KSArray>(values ? values->objectForKey(key) : nil);
  return found && found->count() ? found->objectAtIndex(0) : nil;
}

void takeValues(VLFileUpload* self, SEL, VLRequest* request, VLContext* context) {
  if (!vl::takesValues(self, context)) return;
  KSDictionary* values = request->_formValues();
  KSString* name = self->nameInContext(context);
  if (!values || !name) return;
  id component = vl::componentIn(context);
  id bytes = first(values, name);
  if (bytes && ks::rootFace(bytes)->isKindOfClass(KSData::class_())) self->_data->setValue_inComponent(bytes, component);
  KSString* fileNameKey = ks::format("%@.filename", name);
  if (values->objectForKey(fileNameKey)) {
    id sent = first(values, fileNameKey);
    self->_filepath->setValue_inComponent(
        reinterpret_cast<id>(vl::uploadedFileName(sent ? ks::rootFace(sent)->description() : nil)), component);
  }
}

id noAction(VLFileUpload*, SEL, VLRequest*, VLContext*) { return nil; }
void noValue(VLFileUpload*, SEL, VLResponse*, VLContext*) {}

}  // namespace

KS_CLASS_DEFINITION(VLFileUpload, VLInput);
KS_REGISTER_CLASS(VLFileUpload,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<noValue>("_appendValueToResponse:inContext:")},
                  {});
KS_REGISTER_CATEGORY(VLFileUpload, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<noAction>("invokeActionForRequest:inContext:")},
                     {});
