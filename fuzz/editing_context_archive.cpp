// Fuzz target for editing-context archives: arbitrary bytes unarchived as a
// typed stream, first into a fresh editing context and then into a
// substitution context that already holds an inserted record, with the
// classes of a small model allowed (the context, its global IDs, the null
// object, generic records of the entity "FuzzItem" with the attributes
// "name" and "size" and the to-one "owner", and the value and list
// classes). A malformed archive must end in an exception; nothing may read
// outside the archive, reach freed memory or recurse without bound. (What a
// raise leaves of the substitution context is tested by the unit tests: an
// input may raise after the context was read, in an object around it.)
// Leak detection is off while an archive is read (see archive_fuzzing.h).
#include <cstdint>

#include "fuzz/archive_fuzzing.h"
#include "keelson/collections/KSArray.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGenericRecord.h"

// The model's one entity.
struct FuzzItemDescription : OVClassDescription {
  KS_CLASS_FACE(FuzzItemDescription)
};

namespace {

using ks::str;

KSString* entityName(FuzzItemDescription*, SEL) { return str<"FuzzItem">(); }
KSArray* attributeKeys(FuzzItemDescription*, SEL) {
  return KSArray::class_()->arrayWithObjects(str<"name">(), str<"size">());
}
KSArray* toOneKeys(FuzzItemDescription*, SEL) { return KSArray::class_()->arrayWithObject(str<"owner">()); }
KSArray* toManyKeys(FuzzItemDescription*, SEL) { return KSArray::class_()->array(); }
OVClassDescription* destination(FuzzItemDescription* self, SEL, KSString*) { return self; }

}  // namespace

KS_CLASS_DEFINITION(FuzzItemDescription, OVClassDescription);
KS_REGISTER_CLASS(FuzzItemDescription,
                  {ks::method<entityName>("entityName"), ks::method<attributeKeys>("attributeKeys"),
                   ks::method<toOneKeys>("toOneRelationshipKeys"), ks::method<toManyKeys>("toManyRelationshipKeys"),
                   ks::method<destination>("classDescriptionForDestinationKey:")});

namespace {

const char* const kModelClasses[] = {
    "OVEditingContext", "OVTemporaryGlobalID", "OVKeyGlobalID",       "OVNull",        "OVGenericRecord",
    "KSObject",         "KSString",            "KSMutableString",     "KSArray",       "KSMutableArray",
    "KSDictionary",     "KSMutableDictionary", "KSNumber",            "KSValueDecoder", "KSData",
    "KSMutableData"};

FuzzItemDescription* model() {
  static FuzzItemDescription* description = [] {
    FuzzItemDescription* d = FuzzItemDescription::class_()->alloc()->init();
    OVClassDescription::class_()->registerClassDescription_forClass(d, nullptr);
    return d;
  }();
  return description;
}

const bool configured = fuzzing::configureTypedStreamReading(kModelClasses) && model();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || !configured) return 0;
  fuzzing::readTypedStream(data, size, [](KSData* archive) { KSUnarchiver::class_()->unarchiveObjectWithData(archive); });

  OVEditingContext* substitution = nullptr;
  fuzzing::readTypedStream(
      data, size,
      [&](KSData* archive) {
        substitution = OVEditingContext::class_()->alloc()->init();
        OVGenericRecord* mine =
            OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, model(), nil);
        substitution->insertObject(mine);
        KSRelease(mine);
        substitution->processRecentChanges();
        OVEditingContext::class_()->setSubstitutionEditingContext(substitution);
        KSUnarchiver::class_()->unarchiveObjectWithData(archive);
      },
      [&] {
        OVEditingContext::class_()->setSubstitutionEditingContext(nullptr);
        KSRelease(substitution);
      });
  // The end of an event, as an application's loop reaches it between two
  // requests: the end-of-event work the contexts asked for runs, and what
  // freed contexts cancelled leaves the loop, which would otherwise keep it
  // and walk it at every cancel from then on.
  KSRunLoop::class_()->currentRunLoop()->limitDateForMode(KSDefaultRunLoopMode);
  return 0;
}
