// KSOpenPanel, the save panel's kin that asks for existing files (or
// directories) to open: OK takes the chosen names (the browser's selected
// leaves, else the name field's; the driver's answer paths in their order)
// and refuses, with a beep and the panel waiting on, a name that does not
// exist, a directory where only files are allowed or a file where only
// directories are, a file whose extension is none of the types, several
// names without multiple selection, or one the delegate's
// panel:isValidFilename: refuses.
#pragma once

#include "platform/glasswork/KSSavePanel.h"

struct KSOpenPanel : KSSavePanel {
  template <class Self>
  struct Meta : KSSavePanel::Meta<Self> {
    // A new panel (autoreleased) titled "Open", choosing one file.
    Self* openPanel() { return ks::send<Self*>(this, ks::sel<"openPanel">()); }
  };
  KS_CLASS_FACE(KSOpenPanel)

  KSArray* _types;  // extensions without dots; nil: any
  BOOL _allowsMultipleSelection;
  BOOL _canChooseDirectories;
  BOOL _canChooseFiles;

  void setAllowsMultipleSelection(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsMultipleSelection:">(), flag); }
  void setCanChooseDirectories(BOOL flag) { ks::send<void>(this, ks::sel<"setCanChooseDirectories:">(), flag); }
  void setCanChooseFiles(BOOL flag) { ks::send<void>(this, ks::sel<"setCanChooseFiles:">(), flag); }
  // types (strings; nil: any file) as runModalForDirectory:file: otherwise.
  int runModalForDirectory_file_types(KSString* directory, KSString* name, KSArray* types) {
    return ks::send<int>(this, ks::sel<"runModalForDirectory:file:types:">(), directory, name, types);
  }
  int runModalForTypes(KSArray* types) { return ks::send<int>(this, ks::sel<"runModalForTypes:">(), types); }
  // The chosen paths in order (empty before an OK).
  KSArray* filenames() { return ks::send<KSArray*>(this, ks::sel<"filenames">()); }
};
