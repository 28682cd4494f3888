// The list page: every item, ordered by its number, fetched again each time
// the page is drawn, so a change saved elsewhere shows.
#include "examples/hivebox/HiveboxClasses.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"

namespace {

using ks::str;

KSArray* items(Main* self, SEL) {
  OVSortOrdering* byNumber = OVSortOrdering::class_()->sortOrderingWithKey_selector(str<"number">(),
                                                                                    ks::sel<"compareAscending:">());
  OVFetchSpecification* fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
      str<"Item">(), nil, KSArray::class_()->arrayWithObject(byNumber));
  return self->session()->defaultEditingContext()->objectsWithFetchSpecification(fetch);
}

id edit(Main* self, SEL) {
  id page = self->pageWithName(str<"Edit">());
  ks::send<void>(page, ks::sel<"takeValue:forKey:">(), self->item, str<"item">());
  return page;
}

void dealloc(Main* self, SEL cmd) {
  KSRelease(self->item);
  ks::sendSuper<void>(&Main::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(Main, VLComponent);
KS_REGISTER_CLASS(Main, {ks::method<items>("items"), ks::method<edit>("edit"), ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&Main::item>("item")});
