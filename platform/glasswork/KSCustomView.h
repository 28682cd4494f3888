// What an interface file keeps for an object of a class the file's
// compiler did not have: the class's name, and for a view (KSCustomView)
// the view itself with its frame, tag, autoresizing and subviews. Decoded,
// each becomes a new instance of the named class (initWithFrame: for a
// view, which takes over the subviews; init otherwise), looked up among
// the loaded classes only; a name that is not loaded, or not a kind of
// view for a view, fails the decoding with the name.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSCustomView : KSView {
  KS_CLASS_FACE(KSCustomView)

  KSString* _className;

  void setCustomClassName(KSString* name) { ks::send<void>(this, ks::sel<"setCustomClassName:">(), name); }
  KSString* customClassName() { return ks::send<KSString*>(this, ks::sel<"customClassName">()); }
};

struct KSCustomObject : KSObject {
  KS_CLASS_FACE(KSCustomObject)

  KSString* _className;

  void setCustomClassName(KSString* name) { ks::send<void>(this, ks::sel<"setCustomClassName:">(), name); }
  KSString* customClassName() { return ks::send<KSString*>(this, ks::sel<"customClassName">()); }
};
