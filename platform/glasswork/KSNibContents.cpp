// The methods of KSNibContents and KSNibPlaceholder and their archives. A
// record read back is checked before the loader sees it: its three parts
// of their kinds, every name a string and every connector an object that
// answers establishConnection.
#include "platform/glasswork/KSNibContents.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING_TEXT(KSNibOwner, "KSOwner");
KS_DEFINE_CONSTANT_STRING(KSNibTopLevelObjects);
}

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSNibContents::_obrt_class, kVersion);
[[maybe_unused]] const bool placeholderVersioned = gw::coding::setVersion(&KSNibPlaceholder::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSNibContents::_objects>("objects", &KSArray::_classSlot),
    gw::coding::object<&KSNibContents::_names>("names", &KSDictionary::_classSlot),
    gw::coding::object<&KSNibContents::_connectors>("connectors", &KSArray::_classSlot),
};

// ---- Placeholders.

id placeholderInit(KSNibPlaceholder* self, SEL cmd, KSString* name) {
  if (!name) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: nil name", sel_getName(cmd));
  }
  self = ks::sendSuper<KSNibPlaceholder*>(&KSNibPlaceholder::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_name = ks::as<KSString>(name->copy());
  return self;
}
void placeholderDealloc(KSNibPlaceholder* self, SEL cmd) {
  KSRelease(self->_name);
  ks::sendSuper<void>(&KSNibPlaceholder::_obrt_class, self, cmd);
}
id placeholderName(KSNibPlaceholder* self, SEL) { return self->_name; }
void placeholderEncode(KSNibPlaceholder* self, SEL, KSCoder* coder) { coder->encodeObject(self->_name); }
id placeholderDecode(KSNibPlaceholder* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSNibPlaceholder", kVersion);
  auto* name = ks::as<KSString>(gw::coding::decodeChecked(coder, KSString::class_(), "KSNibPlaceholder", "name"));
  if (!name) gw::coding::inconsistent("KSNibPlaceholder", "a placeholder without a name");
  return self->initWithName(name);
}

// ---- The record.

id initWithParts(KSNibContents* self, SEL cmd, KSArray* objects, KSDictionary* names, KSArray* connectors) {
  for (uint32_t i = 0, n = connectors ? connectors->count() : 0; i < n; i++)
    if (!ks::rootFace(connectors->objectAtIndex(i))->respondsToSelector(ks::sel<"establishConnection">())) {
      KSRelease(self);
      ks::raise(KSInvalidArgumentException, "%s: connector %u does not answer establishConnection", sel_getName(cmd), i);
    }
  self = ks::sendSuper<KSNibContents*>(&KSNibContents::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  // Shallow: the objects are the file's, not copies of them.
  self->_objects = KSArray::class_()->alloc()->initWithArray(objects ? objects : KSArray::class_()->array());
  self->_names = KSDictionary::class_()->alloc()->initWithDictionary(names ? names : KSDictionary::class_()->dictionary());
  self->_connectors = KSArray::class_()->alloc()->initWithArray(connectors ? connectors : KSArray::class_()->array());
  return self;
}

void dealloc(KSNibContents* self, SEL cmd) {
  KSRelease(self->_objects);
  KSRelease(self->_names);
  KSRelease(self->_connectors);
  ks::sendSuper<void>(&KSNibContents::_obrt_class, self, cmd);
}

id objects(KSNibContents* self, SEL) { return self->_objects; }
id names(KSNibContents* self, SEL) { return self->_names; }
id connectors(KSNibContents* self, SEL) { return self->_connectors; }

BOOL writeToFile(KSNibContents* self, SEL, KSString* path) {
  return KSArchiver::class_()->archiveRootObject_toFile(self, path);
}

void encodeWithCoder(KSNibContents* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSNibContents* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSNibContents", kVersion);
  self = ks::sendSuper<KSNibContents*>(&KSNibContents::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSNibContents", fields);
  if (!self->_objects || !self->_names || !self->_connectors)
    gw::coding::inconsistent("KSNibContents", "a record without objects, names or connectors");
  for (uint32_t i = 0, n = self->_connectors->count(); i < n; i++) {
    id connector = self->_connectors->objectAtIndex(i);
    if (!ks::rootFace(connector)->respondsToSelector(ks::sel<"establishConnection">()))
      gw::coding::inconsistent("KSNibContents", "a connector that does not answer establishConnection");
  }
  KSArray* keys = self->_names->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++)
    if (!ks::asIfInstance<KSString>(keys->objectAtIndex(i))) gw::coding::inconsistent("KSNibContents", "a name that is not a string");
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSNibPlaceholder, KSObject);
KS_REGISTER_CLASS(KSNibPlaceholder, {
                                        ks::method<placeholderInit>("initWithName:"),
                                        ks::method<placeholderDealloc>("dealloc"),
                                        ks::method<placeholderName>("name"),
                                        ks::method<placeholderEncode>("encodeWithCoder:"),
                                        ks::method<placeholderDecode>("initWithCoder:"),
                                    });
KS_CLASS_DEFINITION(KSNibContents, KSObject);
KS_REGISTER_CLASS(KSNibContents, {
                                     ks::method<initWithParts>("initWithObjects:names:connectors:"),
                                     ks::method<dealloc>("dealloc"),
                                     ks::method<objects>("objects"),
                                     ks::method<names>("names"),
                                     ks::method<connectors>("connectors"),
                                     ks::method<writeToFile>("writeToFile:"),
                                     ks::method<encodeWithCoder>("encodeWithCoder:"),
                                     ks::method<initWithCoder>("initWithCoder:"),
                                 });
