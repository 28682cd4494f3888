// The methods of KSSavePanel. The panel is made whole when it is made (the
// browser, the field and the buttons) and laid out again when an accessory
// view comes or goes. Every answer, a person's OK or the driver's paths,
// goes through ok:, which asks the class's takeAnswer (the open panel has
// its own) and stops the run only when it is taken.
#include "platform/glasswork/KSSavePanel.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWLiveDisplay.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSBrowser.h"
#include "platform/glasswork/KSBrowserCell.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSTextField.h"

namespace {

constexpr float kWidth = 420, kBrowserHeight = 190, kMargin = 16, kButtonWidth = 90;

bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

void setString(KSString** slot, KSString* value) {
  KSString* kept = value ? value->copy() : nil;
  KSRelease(*slot);
  *slot = kept;
}

bool isDirectory(KSString* path) {
  BOOL directory = NO;
  return path && KSFileManager::class_()->defaultManager()->fileExistsAtPath_isDirectory(path, &directory) &&
         directory;
}

KSButton* button(KSSavePanel* self, KSString* title, SEL action) {
  KSButton* b = ks::as<KSButton>(KSButton::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, kButtonWidth, 24)));
  b->setTitle(title);
  b->setTarget(self);
  b->setAction(action);
  self->contentView()->addSubview(b);
  KSRelease(b);
  return b;
}

// Bottom up: the buttons, the name field, the accessory view, the browser.
void layOut(KSSavePanel* self) {
  float accessory = self->_accessoryView ? self->_accessoryView->frame().size.height + 8 : 0;
  float height = kMargin + 24 + 12 + 22 + 8 + accessory + kBrowserHeight + kMargin;
  KSRect frame = self->frame();
  self->setFrame_display(KSMakeRect(frame.origin.x, frame.origin.y, kWidth, height), NO);
  self->_cancelButton->setFrameOrigin(KSMakePoint(kWidth - kMargin - 2 * kButtonWidth - 8, kMargin));
  self->_okButton->setFrameOrigin(KSMakePoint(kWidth - kMargin - kButtonWidth, kMargin));
  self->_nameField->setFrame(KSMakeRect(kMargin, kMargin + 36, kWidth - 2 * kMargin, 22));
  if (self->_accessoryView) self->_accessoryView->setFrameOrigin(KSMakePoint(kMargin, kMargin + 66));
  self->_browser->setFrame(KSMakeRect(kMargin, kMargin + 66 + accessory, kWidth - 2 * kMargin, kBrowserHeight));
}

id init(KSSavePanel* self, SEL) {
  self = ks::as<KSSavePanel>(self->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(400, 300, kWidth, 300), KSTitledWindowMask, KSBackingStoreBuffered, NO));
  if (!self) return nil;
  self->setTitle(ks::str<"Save">());
  self->setLevel(KSModalPanelWindowLevel);
  self->_filenames = KSMutableArray::class_()->alloc()->init();
  self->_browser = ks::as<KSBrowser>(KSBrowser::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 10, 10)));
  self->_browser->setDelegate(self);
  self->_browser->setTarget(self);
  self->_browser->setAction(ks::sel<"browserClicked:">());
  self->contentView()->addSubview(self->_browser);
  KSRelease(self->_browser);
  self->_nameField = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 10, 22)));
  self->contentView()->addSubview(self->_nameField);
  KSRelease(self->_nameField);
  self->_cancelButton = button(self, ks::str<"Cancel">(), ks::sel<"cancel:">());
  self->_okButton = button(self, ks::str<"OK">(), ks::sel<"ok:">());
  self->_okButton->setKeyEquivalent(ks::str<"\r">());
  setString(&self->_directory, KSHomeDirectory());
  layOut(self);
  return self;
}

void dealloc(KSSavePanel* self, SEL cmd) {
  KSRelease(self->_directory);
  KSRelease(self->_requiredType);
  KSRelease(self->_filename);
  KSRelease(self->_filenames);
  KSRelease(self->_answer);
  ks::sendSuper<void>(&KSSavePanel::_obrt_class, self, cmd);
}

id savePanel(Class cls, SEL) { return ks::asClass<KSSavePanel>(cls)->alloc()->init()->autorelease(); }

void setPrompt(KSSavePanel* self, SEL cmd, KSString* prompt) {
  if (!prompt) ks::raise(KSInvalidArgumentException, "%s: nil prompt", sel_getName(cmd));
  self->_okButton->setTitle(prompt);
}
id prompt(KSSavePanel* self, SEL) { return self->_okButton->title(); }
void setRequiredType(KSSavePanel* self, SEL, KSString* type) { setString(&self->_requiredType, type); }
id requiredType(KSSavePanel* self, SEL) { return self->_requiredType; }
void setDirectory(KSSavePanel* self, SEL, KSString* path) {
  KSString* standard = path ? path->stringByStandardizingPath() : nil;
  setString(&self->_directory, isDirectory(standard) ? standard : KSHomeDirectory());
}
id directory(KSSavePanel* self, SEL) { return self->_directory; }
void setTreatsPackages(KSSavePanel* self, SEL, BOOL flag) { self->_treatsPackagesAsDirectories = flag ? YES : NO; }
BOOL treatsPackages(KSSavePanel* self, SEL) { return self->_treatsPackagesAsDirectories; }
void setAccessoryView(KSSavePanel* self, SEL, KSView* view) {
  if (view == self->_accessoryView) return;
  if (self->_accessoryView) self->_accessoryView->removeFromSuperview();
  self->_accessoryView = view;
  if (view) self->contentView()->addSubview(view);
  layOut(self);
}
id accessoryView(KSSavePanel* self, SEL) { return self->_accessoryView; }
void setDelegate(KSSavePanel* self, SEL, id delegate) { self->_delegate = delegate; }
id delegate(KSSavePanel* self, SEL) { return self->_delegate; }
id filename(KSSavePanel* self, SEL) { return self->_filename; }

// The browser lists the directory its selected branches lead to; a
// package is a leaf unless packages are directories.
KSString* directoryOfColumn(KSSavePanel* self, int column) {
  KSString* dir = self->_directory;
  for (int c = 0; c < column; c++) {
    KSCell* cell = self->_browser->selectedCellInColumn(c);
    if (!cell) break;
    dir = dir->stringByAppendingPathComponent(cell->stringValue());
  }
  return dir;
}

void createRows(KSSavePanel* self, SEL, KSBrowser*, int column, KSMatrix* matrix) {
  KSString* dir = directoryOfColumn(self, column);
  KSArray* names = KSFileManager::class_()->defaultManager()->directoryContentsAtPath(dir);
  names = names ? names->sortedArrayUsingSelector(ks::sel<"compare:">()) : nil;
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; i++) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    if (name->hasPrefix(ks::str<".">())) continue;
    KSString* path = dir->stringByAppendingPathComponent(name);
    bool branch = isDirectory(path) && (self->_treatsPackagesAsDirectories || name->pathExtension()->length() == 0);
    matrix->addRow();
    KSBrowserCell* cell = ks::as<KSBrowserCell>(matrix->cellAtRow_column(matrix->numberOfRows() - 1, 0));
    cell->setStringValue(name);
    cell->setLeaf(!branch);
  }
}

// A leaf chosen in the browser is the name.
void browserClicked(KSSavePanel* self, SEL, id) {
  KSCell* cell = self->_browser->selectedCell();
  if (cell && ks::as<KSBrowserCell>(cell)->isLeaf()) self->_nameField->setStringValue(cell->stringValue());
}

bool delegateAccepts(KSSavePanel* self, KSString* path) {
  SEL valid = ks::sel<"panel:isValidFilename:">();
  return !answers(self->_delegate, valid) || ks::send<BOOL>(self->_delegate, valid, self, path);
}

// The directory the browser's selected branches lead to.
KSString* chosenDirectory(KSSavePanel* self) {
  int last = self->_browser->selectedColumn();
  KSCell* cell = last >= 0 ? self->_browser->selectedCellInColumn(last) : nil;
  bool leaf = cell && ks::as<KSBrowserCell>(cell)->isLeaf();
  return directoryOfColumn(self, leaf ? last : last + 1);
}

BOOL takeAnswer(KSSavePanel* self, SEL) {
  KSString* dir = chosenDirectory(self);
  KSString* name = self->_nameField->stringValue();
  if (self->_answer && self->_answer->count()) {
    KSString* path = ks::as<KSString>(self->_answer->objectAtIndex(0));
    dir = path->stringByDeletingLastPathComponent();
    name = path->lastPathComponent();
  }
  if (!name || name->length() == 0) return NO;
  KSString* type = self->_requiredType;
  if (type && type->length() && !name->pathExtension()->isEqualToString(type))
    name = name->stringByAppendingPathExtension(type);
  KSString* path = dir->stringByAppendingPathComponent(name);
  if (!delegateAccepts(self, path)) return NO;
  setString(&self->_filename, path);
  return YES;
}

void ok(KSSavePanel* self, SEL, id) {
  // A name being typed counts as it stands.
  self->endEditingFor(nil);
  BOOL taken = ks::send<BOOL>(self, ks::sel<"takeAnswer">());
  // The driver's paths serve one OK, taken or not.
  KSRelease(self->_answer);
  self->_answer = nil;
  if (taken) {
    KSApp->stopModalWithCode(1);
  } else {
    KSBeep();
  }
}

void cancel(KSSavePanel*, SEL, id) { KSApp->stopModalWithCode(0); }

int runForDirectory(KSSavePanel* self, SEL, KSString* dir, KSString* name) {
  self->setDirectory(dir);
  self->_nameField->setStringValue(name ? name : ks::str<"">());
  self->_browser->loadColumnZero();
  gw::ScriptedDriver* driver = gw::driverOf(KSApp);
  std::string title = self->title()->UTF8String(), where = self->_directory->UTF8String();
  if (!driver && !gw::liveDisplayIsOpen()) {
    KSLog(ks::str<"panel \"%@\" in %@: no display and no scripted driver, cancelled">(), self->title(),
          self->_directory);
    return 0;
  }
  if (driver) driver->panelShown({title, where});
  self->center();
  self->makeKeyAndOrderFront(nil);
  struct Close {
    KSSavePanel* panel;
    ~Close() { panel->orderOut(nil); }
  } close{self};
  return KSApp->runModalForWindow(self) == 1 ? 1 : 0;
}

int runModal(KSSavePanel* self, SEL) { return self->runModalForDirectory_file(self->_directory, nil); }

}  // namespace

namespace gw {
KSButton* answerPanel(KSWindow* window, const std::vector<std::string>& paths, bool cancel) {
  if (!window || !ks::rootFace(window)->isKindOfClass(KSSavePanel::class_()))
    ks::raise(KSScriptedDriverException, "the script answers a panel, and no save or open panel is up");
  KSSavePanel* panel = ks::as<KSSavePanel>(window);
  if (cancel) return panel->_cancelButton;
  KSMutableArray* full = KSMutableArray::class_()->alloc()->init();
  for (const std::string& p : paths) {
    KSString* path = KSString::class_()->stringWithUTF8String(p.c_str());
    if (!path->isAbsolutePath()) path = panel->_directory->stringByAppendingPathComponent(path);
    full->addObject(path->stringByStandardizingPath());
  }
  KSRelease(panel->_answer);
  panel->_answer = full;
  return panel->_okButton;
}
}  // namespace gw

KS_CLASS_DEFINITION(KSSavePanel, KSPanel);
KS_REGISTER_CLASS(KSSavePanel,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setPrompt>("setPrompt:"),
                      ks::method<prompt>("prompt"),
                      ks::method<setRequiredType>("setRequiredFileType:"),
                      ks::method<requiredType>("requiredFileType"),
                      ks::method<setDirectory>("setDirectory:"),
                      ks::method<directory>("directory"),
                      ks::method<setTreatsPackages>("setTreatsFilePackagesAsDirectories:"),
                      ks::method<treatsPackages>("treatsFilePackagesAsDirectories"),
                      ks::method<setAccessoryView>("setAccessoryView:"),
                      ks::method<accessoryView>("accessoryView"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<delegate>("delegate"),
                      ks::method<filename>("filename"),
                      ks::method<createRows>("browser:createRowsForColumn:inMatrix:"),
                      ks::method<browserClicked>("browserClicked:"),
                      ks::method<takeAnswer>("takeAnswer"),
                      ks::method<ok>("ok:"),
                      ks::method<cancel>("cancel:"),
                      ks::method<runForDirectory>("runModalForDirectory:file:"),
                      ks::method<runModal>("runModal"),
                  },
                  {
                      ks::method<savePanel>("savePanel"),
                  });
