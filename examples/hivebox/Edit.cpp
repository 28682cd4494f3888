// The edit page: a form for the chosen item's name and quantity. The
// fields are the page's keys "itemName" and "itemQuantity": they pass what
// was typed to the item through its model's validation, and a value that
// fails goes to validationFailedWithException:value:keyPath:, which keeps
// the field's message and the text typed. Saving saves nothing while a
// field fails: the form's changes are undone in the session's default
// editing context and the page is drawn again with its messages and the
// texts typed. A save the database refuses because another program
// changed the row since it was read shows its message on the page too;
// any other refusal undoes the changes before the error is reported, so
// the session's later pages neither show nor save them again. A save that
// succeeds answers a redirection to the list.
#include <climits>
#include <cstdint>

#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"

namespace {

using ks::str;

KSString* const kName = str<"itemName">();
KSString* const kQuantity = str<"itemQuantity">();

// The most characters a name may have, as the model says (0: no limit).
uint32_t nameWidth(Edit*, SEL) {
  OVEntity* entity = OVModelGroup::class_()->defaultGroup()->entityNamed(str<"Item">());
  OVAttribute* name = entity ? entity->attributeNamed(str<"name">()) : nullptr;
  return name ? name->width() : 0;
}

KSMutableDictionary* made(KSMutableDictionary*& dictionary) {
  if (!dictionary) dictionary = KSMutableDictionary::class_()->alloc()->initWithCapacity(2);
  return dictionary;
}

// What a field shows: the text typed while the form has a failure, else
// the item's value.
id shown(Edit* self, KSString* key, KSString* itemKey) {
  if (self->errors && self->errors->count())
    if (id typed = self->typed ? self->typed->objectForKey(key) : nil) return typed;
  return ks::send<id>(self->item, ks::sel<"valueForKey:">(), itemKey);
}

id itemName(Edit* self, SEL) { return shown(self, kName, str<"name">()); }
id itemQuantity(Edit* self, SEL) { return shown(self, kQuantity, str<"quantity">()); }

// The item's own validation decides (a name is needed and has at most the
// column's characters); its validation exception reaches the field.
void setItemName(Edit* self, SEL, id value) {
  made(self->typed)->setObject_forKey(value ? value : str<"">(), kName);
  ks::send<id>(self->item, ks::sel<"validateTakeValue:forKeyPath:">(), value, str<"name">());
}

// A quantity is a count: digits only, no sign, no spaces, no more than
// the integer column holds.
KSNumber* countOf(KSString* text) {
  if (!text || !text->length() || text->length() > 10) return nil;
  int64_t count = 0;
  for (uint32_t i = 0; i < text->length(); i++) {
    unichar c = text->characterAtIndex(i);
    if (c < '0' || c > '9') return nil;
    count = count * 10 + (c - '0');
  }
  return count <= INT_MAX ? KSNumber::class_()->numberWithInt(static_cast<int>(count)) : nil;
}

void setItemQuantity(Edit* self, SEL, id value) {
  KSString* text = value ? ks::rootFace(value)->description() : str<"">();
  made(self->typed)->setObject_forKey(text, kQuantity);
  KSNumber* count = countOf(text);
  if (!count) KSException::class_()->validationExceptionWithFormat(str<"%@">(), text)->raise();
  ks::send<id>(self->item, ks::sel<"validateTakeValue:forKeyPath:">(), count, str<"quantity">());
}

void validationFailed(Edit* self, SEL, KSException*, id value, KSString* keyPath) {
  KSString* message = nil;
  if (keyPath->isEqualToString(kName)) {
    KSString* text = value ? ks::rootFace(value)->description() : nil;
    message = text && text->length() ? ks::format("A name has at most %u characters.", nameWidth(self, nullptr))
                                     : str<"An item needs a name.">();
  } else {
    message = ks::format("A quantity is a whole number from 0 to %d, in digits only.", INT_MAX);
  }
  made(self->errors)->setObject_forKey(message, keyPath);
}

// Each submission is judged afresh.
void takeValues(Edit* self, SEL cmd, VLRequest* request, VLContext* context) {
  if (self->errors) self->errors->removeAllObjects();
  if (self->typed) self->typed->removeAllObjects();
  ks::sendSuper<void>(&Edit::_obrt_class, self, cmd, request, context);
}

bool isLockingFailure(KSException* exception) {
  KSDictionary* info = ks::as<KSDictionary>(exception->userInfo());
  id kind = info ? info->objectForKey(OVAdaptorFailureKey) : nil;
  return kind && ks::rootFace(kind)->isEqual(OVAdaptorOptimisticLockingFailure);
}

// A save answers a redirection to the list's direct action in the session,
// so the browser shows the list at an address of its own: Refresh or Back
// and forth reads the list again and never posts the form once more.
VLResponse* listRedirection(Edit* self) {
  KSDictionary* query = KSDictionary::class_()->dictionaryWithObject_forKey(self->session()->sessionID(), str<"vlsid">());
  // A copy: the context answers its own URL object, which changes with the
  // context (it drops the instance number once the session is put away).
  KSString* url = KSAutorelease(ks::as<KSString>(
      ks::rootFace(self->context()->directActionURLForActionNamed_queryDictionary(str<"Items/list">(), query))->copy()));
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->setStatus(303);
  response->setHeader_forKey(url, str<"location">());
  return response;
}

id save(Edit* self, SEL) {
  OVEditingContext* context = self->session()->defaultEditingContext();
  if (self->errors && self->errors->count()) {
    context->revert();
    return self;
  }
  bool locked = false;
  KS_DURING
    context->saveChanges();
  KS_HANDLER
    context->revert();
    if (!isLockingFailure(localException)) localException->raise();
    locked = true;
  KS_ENDHANDLER
  if (!locked) return listRedirection(self);
  made(self->errors)->setObject_forKey(str<"Another program changed this item after this page was drawn, so nothing "
                                           "was saved. The list shows the item as it is now.">(),
                                       str<"save">());
  return self;
}

void dealloc(Edit* self, SEL cmd) {
  KSRelease(self->item);
  KSRelease(self->typed);
  KSRelease(self->errors);
  ks::sendSuper<void>(&Edit::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Edit, VLComponent);
KS_REGISTER_CLASS(Edit, {ks::method<nameWidth>("nameWidth"), ks::method<itemName>("itemName"),
                         ks::method<setItemName>("setItemName:"), ks::method<itemQuantity>("itemQuantity"),
                         ks::method<setItemQuantity>("setItemQuantity:"),
                         ks::method<validationFailed>("validationFailedWithException:value:keyPath:"),
                         ks::method<takeValues>("takeValuesFromRequest:inContext:"), ks::method<save>("save"),
                         ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&Edit::item>("item"), ks::ivar<&Edit::typed>("typed"), ks::ivar<&Edit::errors>("errors")});
