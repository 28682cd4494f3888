#include "velora/server/VLScriptClasses.h"

#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSScriptedObject.h"

Class velora::classFromScriptAtPath(KSString* path, KSString* className, KSString* superclassName) {
  LXSScriptFlavor* flavor = LXSScriptFlavor::class_()->scriptFlavorForPath(path);
  KSString* text = KSString::class_()->stringWithContentsOfFile(path);
  return LXSScriptedObject::class_()->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
      text, flavor, className, superclassName);
}

id velora::keptUnlessScriptChanged(id kept, KSString* path, bool caching, id reader, const std::function<id()>& make) {
  if (kept && (caching || !path->hasPathBeenModifiedSinceReadBy(reader))) return kept;
  id made = make();
  if (made && !caching) path->pathWasReadBy(reader);
  return made;
}
