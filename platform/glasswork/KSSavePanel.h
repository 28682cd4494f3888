// KSSavePanel, the panel that asks for a file name to save under: a browser
// over the file system from its directory, a name field, and Cancel and OK
// (the prompt) buttons, with an optional accessory view above them. OK
// takes the name (a leaf chosen in the browser fills the field) in the
// directory the browser's selected branches lead to, adds the required
// type as an extension when the name lacks it, and asks the delegate's
// panel:isValidFilename:; an empty name or a refusal beeps and the panel
// waits on. The run answers 1 for OK, 0 for cancel.
//
// Under the scripted driver the panel is recorded (title, directory) and
// the script answers it (answerPanel with a path, relative to the panel's
// directory or absolute, or cancelPanel) through the same OK and Cancel
// buttons; on a live display a person may answer it as well. With neither
// a driver nor a live display the run is logged and answers 0.
#pragma once

#include <string>
#include <vector>

#include "platform/glasswork/KSPanel.h"

struct KSArray;
struct KSBrowser;
struct KSButton;
struct KSMutableArray;
struct KSTextField;

struct KSSavePanel : KSPanel {
  template <class Self>
  struct Meta : KSPanel::Meta<Self> {
    // A new panel (autoreleased) titled "Save".
    Self* savePanel() { return ks::send<Self*>(this, ks::sel<"savePanel">()); }
  };
  KS_CLASS_FACE(KSSavePanel)

  KSString* _directory;     // standardized, an existing directory
  KSString* _requiredType;  // nil or "": any
  KSString* _filename;      // the answer of the last OK
  KSMutableArray* _filenames;  // the open panel's answers, in order
  KSMutableArray* _answer;     // the driver's paths for the next OK, or nil
  id _delegate;                // not retained
  KSView* _accessoryView;
  KSBrowser* _browser;
  KSTextField* _nameField;
  KSButton* _okButton;
  KSButton* _cancelButton;
  BOOL _treatsPackagesAsDirectories;

  void setPrompt(KSString* prompt) { ks::send<void>(this, ks::sel<"setPrompt:">(), prompt); }
  KSString* prompt() { return ks::send<KSString*>(this, ks::sel<"prompt">()); }
  // The extension (without its dot) every saved name ends with.
  void setRequiredFileType(KSString* type) { ks::send<void>(this, ks::sel<"setRequiredFileType:">(), type); }
  KSString* requiredFileType() { return ks::send<KSString*>(this, ks::sel<"requiredFileType">()); }
  // nil, or a path that is no directory, sets the home directory.
  void setDirectory(KSString* path) { ks::send<void>(this, ks::sel<"setDirectory:">(), path); }
  KSString* directory() { return ks::send<KSString*>(this, ks::sel<"directory">()); }
  // Packages (directories with an extension) show as files unless set.
  void setTreatsFilePackagesAsDirectories(BOOL flag) {
    ks::send<void>(this, ks::sel<"setTreatsFilePackagesAsDirectories:">(), flag);
  }
  BOOL treatsFilePackagesAsDirectories() { return ks::send<BOOL>(this, ks::sel<"treatsFilePackagesAsDirectories">()); }
  // Shown above the buttons, the panel growing to hold it; nil removes it.
  void setAccessoryView(KSView* view) { ks::send<void>(this, ks::sel<"setAccessoryView:">(), view); }
  KSView* accessoryView() { return ks::send<KSView*>(this, ks::sel<"accessoryView">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // Runs the panel from directory (see setDirectory:) with name in the
  // field (nil: empty): 1 for OK, 0 for cancel.
  int runModalForDirectory_file(KSString* directory, KSString* name) {
    return ks::send<int>(this, ks::sel<"runModalForDirectory:file:">(), directory, name);
  }
  int runModal() { return ks::send<int>(this, ks::sel<"runModal">()); }
  // The full path OK accepted, or nil.
  KSString* filename() { return ks::send<KSString*>(this, ks::sel<"filename">()); }
};

namespace gw {
// What the driver's answer steps do (GWScriptedDriver.cpp): the paths for
// the next OK, or a cancel, and the button to click for it. A window that
// is no save or open panel raises KSScriptedDriverException.
KSButton* answerPanel(KSWindow* window, const std::vector<std::string>& paths, bool cancel);
}  // namespace gw
