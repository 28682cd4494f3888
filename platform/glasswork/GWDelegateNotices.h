// A kit object's delegate hears the object's notices through the default
// notification center, each sent as the delegate method it answers to, as
// the application's and the windows' delegates do.
#pragma once

#include <cstddef>

#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_runtime.h"

namespace gw {

struct DelegateNotice {
  KSString* name;
  SEL selector;
};

// Stops earlier's observing of owner's notices, then has delegate observe
// each notice of owner whose method it answers. Either may be nil.
template <size_t N>
void observeAsDelegate(id owner, id earlier, id delegate, const DelegateNotice (&notices)[N]) {
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  if (earlier) center->removeObserver_name_object(earlier, nil, owner);
  if (!delegate) return;
  for (const DelegateNotice& notice : notices)
    if (ks::rootFace(delegate)->respondsToSelector(notice.selector))
      center->addObserver_selector_name_object(delegate, notice.selector, notice.name, owner);
}

}  // namespace gw
