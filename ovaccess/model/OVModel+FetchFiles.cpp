// The ".fspec" files of a model directory: one per entity that has named
// fetches, a dictionary from name to key-value archive. A file that
// is there but does not read raises rather than count as empty, so that a
// later write cannot replace it with nothing.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelFiles.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"

namespace {

using ks::str;

KSString* filename(OVModel*, SEL, KSString* name, KSString* modelPath) {
  return ov::modelFilePath(name, str<"fspec">(), modelPath);
}

KSMutableDictionary* load(OVModel* self, SEL, KSString* name) {
  KSString* file = self->_filenameForFetchSpecificationDictionaryForEntityNamed_withModelPath(name, self->_path);
  KSMutableDictionary* specs = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  KSDictionary* archive = KSDictionary::class_()->dictionaryWithContentsOfFile(file);
  if (!archive) {
    if (KSFileManager::class_()->defaultManager()->fileExistsAtPath(file))
      ks::raise(KSInvalidArgumentException, "Unable to read %@\n", file);
    return specs;
  }
  OVKeyValueUnarchiver* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive);
  try {
    KSArray* names = archive->allKeys();
    for (uint32_t i = 0; i < names->count(); i++) {
      id key = names->objectAtIndex(i);
      id spec = unarchiver->decodeObjectForKey(ks::as<KSString>(key));
      if (spec) specs->setObject_forKey(spec, key);
    }
  } catch (...) {
    unarchiver->release();
    throw;
  }
  unarchiver->release();
  return specs;
}

BOOL writeDictionary(OVModel* self, SEL, KSDictionary* archived, KSString* name, KSString* modelPath) {
  return archived->writeToFile_atomically(
      self->_filenameForFetchSpecificationDictionaryForEntityNamed_withModelPath(name, modelPath), YES);
}

}  // namespace

KS_REGISTER_CATEGORY(
    OVModel, FetchSpecificationFiles,
    {
        ks::method<filename>("_filenameForFetchSpecificationDictionaryForEntityNamed:withModelPath:"),
        ks::method<load>("_loadFetchSpecificationDictionaryForEntityNamed:"),
        ks::method<writeDictionary>("_writeFetchSpecificationDictionary:forEntityNamed:toModelPath:"),
    });
