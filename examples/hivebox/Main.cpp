// The list page: every item, ordered by its number, fetched again each time
// the page is drawn, so a change saved elsewhere shows. A link's action
// reads the list the page was drawn with, so the row clicked is the row
// shown even when the table changed meanwhile.
#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::str;

void appendToResponse(Main* self, SEL cmd, VLResponse* response, VLContext* context) {
  OVSortOrdering* byNumber = OVSortOrdering::class_()->sortOrderingWithKey_selector(str<"number">(),
                                                                                    ks::sel<"compareAscending:">());
  OVFetchSpecification* fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
      str<"Item">(), nil, KSArray::class_()->arrayWithObject(byNumber));
  KSArray* fetched = self->session()->defaultEditingContext()->objectsWithFetchSpecification(fetch);
  KSRelease(self->items);
  self->items = KSRetain(fetched);
  ks::sendSuper<void>(&Main::_obrt_class, self, cmd, response, context);
}

id edit(Main* self, SEL) {
  id page = self->pageWithName(str<"Edit">());
  ks::send<void>(page, ks::sel<"takeValue:forKey:">(), self->item, str<"item">());
  return page;
}

void dealloc(Main* self, SEL cmd) {
  KSRelease(self->items);
  KSRelease(self->item);
  ks::sendSuper<void>(&Main::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Main, VLComponent);
KS_REGISTER_CLASS(Main,
                  {ks::method<appendToResponse>("appendToResponse:inContext:"), ks::method<edit>("edit"),
                   ks::method<dealloc>("dealloc")},
                  {}, {ks::ivar<&Main::items>("items"), ks::ivar<&Main::item>("item")});
