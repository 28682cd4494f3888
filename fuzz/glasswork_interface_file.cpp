// Fuzz target for the kit's interface files: arbitrary bytes loaded as one,
// with an owner and an external object in the name table. The loader looks
// classes up among the loaded ones only, so any class of the kit (and of
// the base library) may be named. Whatever the bytes, a load either
// succeeds or answers NO with a cause; nothing may read outside the data,
// reach freed memory or recurse without bound. The seeds are the files the
// interface tests load (tests/nibs of the kit, compiled by gw-nibc). Leak
// detection is off while a file is read (see archive_fuzzing.h).
#include <cstdint>
#include <string>

#include <sanitizer/lsan_interface.h>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSNibLoading.h"
#include "platform/glasswork/KSWindow.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    KSApplication::class_()->sharedApplication();
    return fuzzing::silenceLog();
  }();
  (void)ready;
  if (size > 65536) return 0;
  __lsan_disable();
  {
    ks::AutoreleasePool pool;
    KSObject* owner = KSObject::class_()->alloc()->init()->autorelease();
    KSObject* inspector = KSObject::class_()->alloc()->init()->autorelease();
    KSMutableArray* topLevel = KSMutableArray::class_()->array();
    KSDictionary* table = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        owner, KSNibOwner, inspector, KSString::class_()->stringWithCString("Inspector"), topLevel,
        KSNibTopLevelObjects);
    KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    std::string why;
    BOOL loaded = gw::loadNibData(bytes, table, nullptr, &why);
    check(loaded || !why.empty());
    check(loaded || topLevel->count() == 0);
    for (uint32_t i = 0; i < topLevel->count(); i++)
      if (KSWindow* w = ks::asIfInstance<KSWindow>(topLevel->objectAtIndex(i))) w->orderOut(nil);
  }
  __lsan_enable();
  return 0;
}
