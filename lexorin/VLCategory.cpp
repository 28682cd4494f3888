// The methods of script categories.
#include "lexorin/VLCategory.h"

#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

VLCategory* initCategory(VLCategory* self, SEL, KSString* className, KSString* categoryName, VLStatements* list) {
  self = lx::superInit<VLCategory>(self);
  if (!self) return self;
  self->className = lx::copiedName(className, self);
  self->categoryName = lx::copiedName(categoryName, self);
  self->statements_ = KSRetain(list);
  return self;
}
void categoryDealloc(VLCategory* self, SEL) {
  KSRelease(self->className);
  KSRelease(self->categoryName);
  KSRelease(self->statements_);
  lx::superDeallocThrough<VLCategory, lx::statementDealloc>(self);
}
KSArray* statements(VLCategory* self, SEL) { return self->statements_->statements(); }
KSString* categoryDescription(VLCategory* self, SEL, uint32_t) {
  return ks::format("@implementation %@ (%@)\n\n%@\n@end\n", self->className, self->categoryName, self->statements_);
}

}  // namespace

KS_CLASS_DEFINITION(VLCategory, VLStatement);
KS_REGISTER_CLASS(VLCategory,
                  {ks::method<initCategory>("initWithClassName:categoryName:statements:"),
                   ks::method<categoryDealloc>("dealloc"), ks::method<statements>("statements"),
                   ks::method<categoryDescription>("descriptionWithIndent:")},
                  {});
