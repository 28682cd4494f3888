// The stored forms of VLDisplayGroup. A key-value archive (a component's
// settings file) holds the settings, the data source, the orderings, the
// qualifier, the like format and the inserted objects' defaults; a typed
// stream also holds the delegate, the objects and the selection, and sets
// the flags and the batch size and number directly, so its batch number
// may be 0 (which reads as batch 1). Neither form holds the query values.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/displaygroup/VLDisplayGroupSupport.h"

namespace {

using ks::sel;
using ks::str;
using M = VLDisplayGroup;
using vl::displaygroup::setFlag;

void encodeWithKeyValueArchiver(M* self, SEL, id archiver) {
  auto* writer = ks::as<OVKeyValueArchiver>(archiver);
  writer->encodeInt_forKey(static_cast<int>(self->_numberOfObjectsPerBatch), str<"numberOfObjectsPerBatch">());
  writer->encodeBool_forKey(self->fetchesOnLoad(), str<"fetchesOnLoad">());
  writer->encodeBool_forKey(self->validatesChangesImmediately(), str<"validatesChangesImmediately">());
  writer->encodeBool_forKey(self->selectsFirstObjectAfterFetch(), str<"selectsFirstObjectAfterFetch">());
  writer->encodeObject_forKey(self->_localKeys, str<"localKeys">());
  writer->encodeObject_forKey(self->_dataSource, str<"dataSource">());
  writer->encodeObject_forKey(self->_sortOrdering, str<"sortOrdering">());
  writer->encodeObject_forKey(self->_qualifier, str<"qualifier">());
  writer->encodeObject_forKey(self->_defaultStringMatchFormat, str<"formatForLikeQualifier">());
  writer->encodeObject_forKey(self->_insertedObjectDefaultValues, str<"insertedObjectDefaultValues">());
}

// Each entry is checked for its kind before the group takes it; a wrong
// one frees the group and raises.
id initWithKeyValueUnarchiver(M* self, SEL, id unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  self = self->_init();
  if (!self) return self;
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  self->setNumberOfObjectsPerBatch(static_cast<uint32_t>(reader->decodeIntForKey(str<"numberOfObjectsPerBatch">())));
  self->setFetchesOnLoad(reader->decodeBoolForKey(str<"fetchesOnLoad">()));
  self->setValidatesChangesImmediately(reader->decodeBoolForKey(str<"validatesChangesImmediately">()));
  self->setSelectsFirstObjectAfterFetch(reader->decodeBoolForKey(str<"selectsFirstObjectAfterFetch">()));
  self->setLocalKeys(ks::as<KSArray>(reader->decodeObjectForKey(str<"localKeys">())));
  self->_dataSource = KSRetain(ks::as<OVDataSource>(reader->decodeObjectForKey(str<"dataSource">())));
  self->setSortOrderings(ks::as<KSArray>(reader->decodeObjectForKey(str<"sortOrdering">())));
  self->setQualifier(ks::as<OVQualifier>(reader->decodeObjectForKey(str<"qualifier">())));
  auto* format = ks::as<KSString>(reader->decodeObjectForKey(str<"formatForLikeQualifier">()));
  self->setDefaultStringMatchFormat(format ? format : str<"%@*">());
  self->setInsertedObjectDefaultValues(ks::as<KSDictionary>(reader->decodeObjectForKey(str<"insertedObjectDefaultValues">())));
  self->finishInitialization();
  guard.dismiss();
  return self;
}

void awakeFromKeyValueUnarchiver(M* self, SEL, id unarchiver) {
  if (self->_dataSource) ks::as<OVKeyValueUnarchiver>(unarchiver)->ensureObjectAwake(self->_dataSource);
  if (self->fetchesOnLoad()) self->fetch();
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_dataSource);
  coder->encodeObject(self->_delegate);
  coder->encodeObject(self->_sortOrdering);
  coder->encodeObject(self->_qualifier);
  BOOL autoFetch = self->fetchesOnLoad(), validates = self->validatesChangesImmediately(),
       selectsFirst = self->selectsFirstObjectAfterFetch(), queryMode = self->inQueryMode();
  coder->encodeValuesOfObrtTypes("ccccII", &autoFetch, &validates, &selectsFirst, &queryMode,
                                 &self->_numberOfObjectsPerBatch, &self->_batchIndex);
  coder->encodeObject(self->_localKeys);
  coder->encodeValuesOfObrtTypes("@@@", &self->_allObjects, &self->_displayedObjects, &self->_selection);
}

// What the coder hands out is owned (ks::DecodedObject) until the group has
// taken it, never autoreleased: an object that refers back to the group
// would otherwise sit in the pool while the coder frees the group when a
// later check fails.

KSMutableArray* mutableArrayOf(id object) {
  auto* array = ks::as<KSArray>(object);
  return array ? array->mutableCopy() : KSMutableArray::class_()->alloc()->init();
}

// Only the root initialiser runs: the query dictionaries and the string
// match defaults stay empty, and the flags and sizes are taken as stored.
// The delegate read is kept by the group (nothing else holds it) until
// setDelegate: replaces it or the group goes.
id initWithCoder(M* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_updatedObjectIndex = -2;
  {
    ks::DecodedObject read[3];
    coder->decodeValueOfObrtType_at("@", &read[0].object);
    self->setDataSource(ks::as<OVDataSource>(read[0].object));
    coder->decodeValueOfObrtType_at("@", &read[1].object);
    if (read[1].object && read[1].object != static_cast<id>(self)) {
      self->_delegate = read[1].object;
      read[1].object = nil;
      self->_flags |= M::kOwnsDelegate;
    }
    coder->decodeValueOfObrtType_at("@", &read[2].object);
    self->setSortOrderings(ks::as<KSArray>(read[2].object));
  }
  {
    ks::DecodedObject read;
    coder->decodeValueOfObrtType_at("@", &read.object);
    self->setQualifier(ks::as<OVQualifier>(read.object));
  }
  BOOL autoFetch = NO, validates = NO, selectsFirst = NO, queryMode = NO;
  coder->decodeValuesOfObrtTypes("ccccII", &autoFetch, &validates, &selectsFirst, &queryMode,
                                 &self->_numberOfObjectsPerBatch, &self->_batchIndex);
  setFlag(self, M::kAutoFetch, autoFetch);
  setFlag(self, M::kValidateImmediately, validates);
  setFlag(self, M::kSelectsFirstObjectAfterFetch, selectsFirst);
  setFlag(self, M::kQueryMode, queryMode);
  {
    ks::DecodedObject read;
    coder->decodeValueOfObrtType_at("@", &read.object);
    self->setLocalKeys(ks::as<KSArray>(read.object));
  }
  ks::DecodedObject read[3];
  coder->decodeValuesOfObrtTypes("@@@", &read[0].object, &read[1].object, &read[2].object);
  KSMutableArray* all = mutableArrayOf(read[0].object);
  KSRelease(self->_allObjects);
  self->_allObjects = all;
  KSMutableArray* displayed = mutableArrayOf(read[1].object);
  KSRelease(self->_displayedObjects);
  self->_displayedObjects = displayed;
  auto* selection = ks::as<KSArray>(read[2].object);
  KSRelease(self->_selection);
  self->_selection = selection ? KSRetain(selection) : KSArray::class_()->alloc()->init();
  KSRelease(self->_selectedObjects);
  self->_selectedObjects = nullptr;
  guard.dismiss();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(VLDisplayGroup, Archiving,
                     {
                         ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                         ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
                         ks::method<awakeFromKeyValueUnarchiver>("awakeFromKeyValueUnarchiver:"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
