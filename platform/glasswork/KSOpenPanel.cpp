// The methods of KSOpenPanel: its own takeAnswer over the save panel's
// run, with the checks its header lists done on every path before any is
// taken, so a refused answer leaves filenames as they were.
#include "platform/glasswork/KSOpenPanel.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSTextField.h"

namespace {

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

id init(KSOpenPanel* self, SEL cmd) {
  self = ks::sendSuper<KSOpenPanel*>(&KSOpenPanel::_obrt_class, self, cmd);
  if (!self) return nil;
  self->setTitle(ks::str<"Open">());
  self->_canChooseFiles = YES;
  return self;
}

void dealloc(KSOpenPanel* self, SEL cmd) {
  KSRelease(self->_types);
  ks::sendSuper<void>(&KSOpenPanel::_obrt_class, self, cmd);
}

id openPanel(Class cls, SEL) { return ks::asClass<KSOpenPanel>(cls)->alloc()->init()->autorelease(); }

void setMultiple(KSOpenPanel* self, SEL, BOOL flag) { self->_allowsMultipleSelection = flag ? YES : NO; }
void setDirectories(KSOpenPanel* self, SEL, BOOL flag) { self->_canChooseDirectories = flag ? YES : NO; }
void setFiles(KSOpenPanel* self, SEL, BOOL flag) { self->_canChooseFiles = flag ? YES : NO; }
id filenames(KSOpenPanel* self, SEL) { return KSArray::class_()->arrayWithArray(self->_filenames); }

int runWithTypes(KSOpenPanel* self, SEL cmd, KSString* dir, KSString* name, KSArray* types) {
  for (uint32_t i = 0, n = types ? types->count() : 0; i < n; i++)
    if (!ks::rootFace(types->objectAtIndex(i))->isKindOfClass(KSString::class_()))
      ks::raise(KSInvalidArgumentException, "%s: type %u is not a string", sel_getName(cmd), i);
  KSArray* kept = types ? ks::as<KSArray>(types->copy()) : nil;
  KSRelease(self->_types);
  self->_types = kept;
  return self->runModalForDirectory_file(dir, name);
}

int runForTypes(KSOpenPanel* self, SEL, KSArray* types) {
  return self->runModalForDirectory_file_types(self->_directory, nil, types);
}

// The paths an OK offers: the driver's, else the name field's in the
// chosen directory, else that directory itself.
KSArray* offered(KSOpenPanel* self) {
  if (self->_answer && self->_answer->count()) return self->_answer;
  KSString* dir = self->_directory;
  int last = self->_browser->selectedColumn();
  for (int c = 0; c <= last; c++) {
    KSCell* cell = self->_browser->selectedCellInColumn(c);
    if (cell && !ks::as<KSBrowserCell>(cell)->isLeaf()) dir = dir->stringByAppendingPathComponent(cell->stringValue());
  }
  KSString* name = self->_nameField->stringValue();
  return KSArray::class_()->arrayWithObject(name && name->length() ? dir->stringByAppendingPathComponent(name) : dir);
}

bool acceptable(KSOpenPanel* self, KSString* path) {
  BOOL isDirectory = NO;
  if (!KSFileManager::class_()->defaultManager()->fileExistsAtPath_isDirectory(path, &isDirectory)) return false;
  // A package counts as a file unless packages are directories.
  bool directory = isDirectory && (self->_treatsPackagesAsDirectories || path->pathExtension()->length() == 0);
  if (directory) return self->_canChooseDirectories;
  if (!self->_canChooseFiles) return false;
  if (self->_types && !self->_types->containsObject(path->pathExtension())) return false;
  SEL valid = ks::sel<"panel:isValidFilename:">();
  return !answers(self->_delegate, valid) || ks::send<BOOL>(self->_delegate, valid, self, path);
}

BOOL takeAnswer(KSOpenPanel* self, SEL) {
  KSArray* paths = offered(self);
  if (paths->count() > 1 && !self->_allowsMultipleSelection) return NO;
  for (uint32_t i = 0, n = paths->count(); i < n; i++)
    if (!acceptable(self, ks::as<KSString>(paths->objectAtIndex(i)))) return NO;
  self->_filenames->removeAllObjects();
  self->_filenames->addObjectsFromArray(paths);
  KSString* first = ks::as<KSString>(paths->objectAtIndex(0))->copy();
  KSRelease(self->_filename);
  self->_filename = first;
  return YES;
}

}  // namespace

KS_CLASS_DEFINITION(KSOpenPanel, KSSavePanel);
KS_REGISTER_CLASS(KSOpenPanel,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setMultiple>("setAllowsMultipleSelection:"),
                      ks::method<setDirectories>("setCanChooseDirectories:"),
                      ks::method<setFiles>("setCanChooseFiles:"),
                      ks::method<filenames>("filenames"),
                      ks::method<runWithTypes>("runModalForDirectory:file:types:"),
                      ks::method<runForTypes>("runModalForTypes:"),
                      ks::method<takeAnswer>("takeAnswer"),
                  },
                  {
                      ks::method<openPanel>("openPanel"),
                  });
