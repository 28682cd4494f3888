// The stored forms of OVDatabaseDataSource. A typed stream holds the
// editing context, the fetch specification, the auxiliary qualifier and
// the fetch specification's name; older streams are read by the version
// stored for the class name. Both forms run only the partial
// initialisation: awakeFromNib or awakeFromKeyValueUnarchiver: finishes it.
// An entry of the wrong kind frees the receiver and raises.
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDatabaseDataSource;

// What an archive gives, checked for its kind as it is read.
struct Stored {
  OVEditingContext* editingContext = nullptr;
  OVFetchSpecification* fetchSpecification = nullptr;
  OVQualifier* auxiliaryQualifier = nullptr;
  KSString* fetchSpecificationName = nullptr;
  KSString* entityName = nullptr;
};

// The partial initialisation with what was read.
M* initFromStored(M* self, const Stored& stored) {
  KSString* entityName = stored.fetchSpecification ? stored.fetchSpecification->entityName() : stored.entityName;
  self = self->_initWithEditingContext_entityName_fetchSpecificationName(stored.editingContext, entityName,
                                                                         stored.fetchSpecificationName);
  if (!self) return self;
  if (stored.fetchSpecification && !stored.fetchSpecificationName)
    self->setFetchSpecification(stored.fetchSpecification);
  if (stored.auxiliaryQualifier) self->setAuxiliaryQualifier(stored.auxiliaryQualifier);
  return self;
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_editingContext);
  coder->encodeObject(self->_fetchSpecification);
  coder->encodeObject(self->_auxiliaryQualifier);
  coder->encodeObject(self->_fetchSpecificationName);
}

// The objects read, owned until the data source has taken them. They are
// never autoreleased: one that refers back to the data source would sit in
// the pool while the coder frees the data source when a check fails.
struct Read {
  explicit Read(KSCoder* from) : coder(from) {}
  KSCoder* coder;
  ks::DecodedObject objects[5];
  int count = 0;
  id next() {
    coder->decodeValueOfObrtType_at("@", &objects[count].object);
    return objects[count++].object;
  }
};

id initWithCoder(M* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  uint32_t version = coder->versionForClassName(str<"OVDatabaseDataSource">());
  Read read(coder);
  Stored stored;
  if (version >= 296) {
    stored.editingContext = ks::as<OVEditingContext>(read.next());
    stored.fetchSpecification = ks::as<OVFetchSpecification>(read.next());
    stored.auxiliaryQualifier = ks::as<OVQualifier>(read.next());
    if (version > 296) stored.fetchSpecificationName = ks::as<KSString>(read.next());
  } else if (version >= 245) {
    stored.entityName = ks::as<KSString>(read.next());
    stored.editingContext = ks::as<OVEditingContext>(read.next());
  } else {
    // Five objects, of which only the second, the entity name, is still used.
    read.next();
    stored.entityName = ks::as<KSString>(read.next());
    for (int i = 0; i < 3; i++) read.next();
  }
  self = initFromStored(self, stored);
  // The layout palette adds this operation; an interface of the oldest
  // form gets its editing context from it.
  if (self && version == 0 && ks::rootFace(self)->respondsToSelector(sel<"assignEditingContextInPZ">()))
    ks::send<void>(self, sel<"assignEditingContextInPZ">());
  guard.dismiss();
  return self;
}

void encodeWithKeyValueArchiver(M* self, SEL, id archiver) {
  auto* writer = ks::as<OVKeyValueArchiver>(archiver);
  writer->encodeObject_forKey(self->_fetchSpecification, str<"fetchSpecification">());
  writer->encodeObject_forKey(self->_auxiliaryQualifier, str<"auxiliaryQualifier">());
  writer->encodeReferenceToObject_forKey(self->_editingContext, str<"editingContext">());
  writer->encodeObject_forKey(self->_fetchSpecificationName, str<"fetchSpecificationName">());
}

id initWithKeyValueUnarchiver(M* self, SEL, id unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  Stored stored;
  stored.entityName = ks::as<KSString>(reader->decodeObjectForKey(str<"entityName">()));
  stored.fetchSpecification = ks::as<OVFetchSpecification>(reader->decodeObjectForKey(str<"fetchSpecification">()));
  stored.auxiliaryQualifier = ks::as<OVQualifier>(reader->decodeObjectForKey(str<"auxiliaryQualifier">()));
  stored.editingContext = ks::as<OVEditingContext>(reader->decodeObjectReferenceForKey(str<"editingContext">()));
  stored.fetchSpecificationName = ks::as<KSString>(reader->decodeObjectForKey(str<"fetchSpecificationName">()));
  guard.dismiss();
  return initFromStored(self, stored);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseDataSource, Archiving,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                         ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
                     });
