// Writing a model: the table of contents and single-file forms, the
// directory write with its "~" backup and "#" restore, and the path change
// that moves a model. A directory write either completes every file or
// leaves the previous directory back under the path and the partial one
// beside it under "#".
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelFiles.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace {

using ks::sel;
using ks::str;

void putIfSet(KSMutableDictionary* plist, id value, KSString* key) {
  if (value) plist->setObject_forKey(value, key);
}

void encodeModelKeys(OVModel* self, KSMutableDictionary* plist) {
  putIfSet(plist, self->_userInfo, str<"userInfo">());
  putIfSet(plist, self->_internalInfo, str<"internalInfo">());
  putIfSet(plist, self->_connectionDictionary, str<"connectionDictionary">());
  putIfSet(plist, self->_adaptorName, str<"adaptorName">());
}

// One entry of the table of contents, from a built entity or from a stub
// without building it.
KSDictionary* tocEntry(id held) {
  KSMutableDictionary* entry = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  KSString* name;
  KSString* className;
  KSString* parent;
  if (ov::isEntityStub(held)) {
    KSDictionary* stub = ks::as<KSDictionary>(held);
    name = ks::as<KSString>(stub->objectForKey(str<"name">()));
    className = ks::as<KSString>(stub->objectForKey(str<"className">()));
    parent = ks::as<KSString>(stub->objectForKey(str<"parent">()));
  } else {
    OVEntity* entity = ks::as<OVEntity>(held);
    name = entity->name();
    className = entity->className();
    parent = entity->parentEntity()->name();
  }
  entry->setObject_forKey(name, str<"name">());
  entry->setObject_forKey(className ? className : str<"OVGenericRecord">(), str<"className">());
  putIfSet(entry, parent, str<"parent">());
  return entry;
}

void encodeTableOfContents(OVModel* self, SEL, KSMutableDictionary* plist) {
  encodeModelKeys(self, plist);
  if (self->_storedProcedures->count()) plist->setObject_forKey(self->storedProcedureNames(), str<"storedProcedures">());
  KSArray* names = self->entityNames();
  KSMutableArray* entries = KSMutableArray::class_()->arrayWithCapacity(names->count());
  for (uint32_t i = 0; i < names->count(); i++)
    entries->addObject(tocEntry(self->_entitiesByName->objectForKey(names->objectAtIndex(i))));
  plist->setObject_forKey(entries, str<"entities">());
  plist->setObject_forKey(str<"2.1">(), str<"OVModelVersion">());
}

void encodeIntoPropertyList(OVModel* self, SEL, KSMutableDictionary* plist) {
  encodeModelKeys(self, plist);
  KSArray* all = self->entities();
  KSMutableArray* lists = KSMutableArray::class_()->arrayWithCapacity(all->count());
  for (uint32_t i = 0; i < all->count(); i++) {
    KSMutableDictionary* list = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
    ks::as<OVEntity>(all->objectAtIndex(i))->encodeIntoPropertyList(list);
    lists->addObject(list);
  }
  plist->setObject_forKey(lists, str<"entities">());
  plist->setObject_forKey(str<"2.1">(), str<"OVModelVersion">());
}

KSString* description(OVModel* self, SEL) {
  KSMutableDictionary* toc = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  self->encodeTableOfContentsIntoPropertyList(toc);
  return toc->description();
}

void writeFile(KSDictionary* plist, KSString* path, BOOL atomically) {
  if (!plist->writeToFile_atomically(path, atomically))
    ks::raise(KSInvalidArgumentException, "Unable to save file %@\n", path);
}

// Every file of the directory form under target, which must not exist yet.
void writeDirectory(OVModel* self, KSString* target) {
  if (!KSFileManager::class_()->defaultManager()->createDirectoryAtPath_attributes(target, nullptr))
    ks::raise(KSInvalidArgumentException, "%s: Cannot create directory %@\n", "write", target);
  KSMutableDictionary* toc = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  self->encodeTableOfContentsIntoPropertyList(toc);
  writeFile(toc, target->stringByAppendingPathComponent(str<"index.ovmodeld">()), NO);
  KSArray* all = self->entities();
  for (uint32_t i = 0; i < all->count(); i++) {
    OVEntity* entity = ks::as<OVEntity>(all->objectAtIndex(i));
    KSString* name = entity->name();
    KSString* file = ov::modelFilePath(name, str<"plist">(), target);
    KSMutableDictionary* list = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
    entity->encodeIntoPropertyList(list);
    KSDictionary* specs = ks::as<KSDictionary>(list->objectForKey(str<"fetchSpecificationDictionary">()));
    specs->retain()->autorelease();
    if (specs->count()) {
      list->removeObjectForKey(str<"fetchSpecificationDictionary">());
      // A lost .fspec would drop the fetch specifications while the write
      // reports success: it fails the write like any other file.
      if (!self->_writeFetchSpecificationDictionary_forEntityNamed_toModelPath(specs, name, target))
        ks::raise(KSInvalidArgumentException, "Unable to save file %@\n",
                  self->_filenameForFetchSpecificationDictionaryForEntityNamed_withModelPath(name, target));
    }
    writeFile(list, file, NO);
  }
  KSArray* procedures = self->storedProcedureNames();
  for (uint32_t i = 0; i < procedures->count(); i++) {
    KSString* name = ks::as<KSString>(procedures->objectAtIndex(i));
    KSString* file = ov::modelFilePath(name, str<"storedProcedure">(), target);
    KSMutableDictionary* list = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    self->storedProcedureNamed(name)->encodeIntoPropertyList(list);
    writeFile(list, file, NO);
  }
}

void writeModel(OVModel* self, SEL) {
  KSString* target = self->_path;
  KSString* expanded = target->stringByExpandingTildeInPath();
  if (expanded->length()) target = expanded;
  KSString* resolved = target->stringByResolvingSymlinksInPath();
  if (resolved->length()) target = resolved;
  if (target->pathExtension()->isEqualToString(str<"ovmodel">())) {
    KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    self->encodeIntoPropertyList(plist);
    writeFile(plist, target, YES);
    return;
  }
  self->loadAllModelObjects();
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  KSString* backup = nullptr;
  if (files->fileExistsAtPath(target)) {
    backup = target->stringByAppendingString(str<"~">());
    if (files->fileExistsAtPath(backup)) files->removeFileAtPath_handler(backup, self);
    files->movePath_toPath_handler(target, backup, self);
  }
  try {
    writeDirectory(self, target);
  } catch (...) {
    if (backup) {
      if (files->fileExistsAtPath(target)) {
        KSString* partial = target->stringByAppendingString(str<"#">());
        if (files->fileExistsAtPath(partial)) files->removeFileAtPath_handler(partial, nullptr);
        files->movePath_toPath_handler(target, partial, nullptr);
      }
      files->movePath_toPath_handler(backup, target, nullptr);
    }
    throw;
  }
}

void writeToFile(OVModel* self, SEL, KSString* path) {
  self->_setPath(path);
  self->write();
}

BOOL shouldProceedAfterError(OVModel*, SEL, id, KSDictionary* error) {
  ks::raise(KSInvalidArgumentException, "%@ %@\n", error->objectForKey(str<"Error">()),
            error->objectForKey(str<"Path">()));
}

void setPath(OVModel* self, SEL, KSString* path) {
  if (path == self->_path || (path && path->isEqualToString(self->_path))) return;
  KSString* extension = path->pathExtension();
  if (!extension->isEqualToString(str<"ovmodel">()) && !extension->isEqualToString(str<"ovmodeld">()))
    path = path->stringByAppendingPathExtension(str<"ovmodeld">());
  if (!path->isAbsolutePath())
    path = KSFileManager::class_()->defaultManager()->currentDirectoryPath()->stringByAppendingPathComponent(path);
  KSString* name = path->lastPathComponent()->stringByDeletingPathExtension();
  self->loadAllModelObjects();
  self->willChange();
  KSString* old = self->_path;
  self->_path = path->copy();
  old->release();
  self->setName(name);
}

}  // namespace

KS_REGISTER_CATEGORY(OVModel, Writing,
                     {
                         ks::method<encodeTableOfContents>("encodeTableOfContentsIntoPropertyList:"),
                         ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                         ks::method<description>("description"),
                         ks::method<writeModel>("write"),
                         ks::method<writeToFile>("writeToFile:"),
                         ks::method<shouldProceedAfterError>("fileManager:shouldProceedAfterError:"),
                         ks::method<setPath>("_setPath:"),
                     });
