// The category OVCustomClassArchiving of KSObject: an attribute whose values
// are kept in the database as archives names objectWithArchiveData: as its
// value factory and archiveData as its conversion, and any archivable class
// gets both. Nothing is kept between calls.
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSUnarchiver.h"

namespace {

id objectWithArchiveData(Class, SEL, KSData* data) { return KSUnarchiver::class_()->unarchiveObjectWithData(data); }

KSData* archiveData(KSObject* self, SEL) { return KSArchiver::class_()->archivedDataWithRootObject(self); }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVCustomClassArchiving, {ks::method<archiveData>("archiveData")},
                     {ks::method<objectWithArchiveData>("objectWithArchiveData:")});
