// The methods of the Tindle tree's base classes.
#include "lexorin/VLStatement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSSource.h"
#include "lexorin/LXSSuperDealloc.h"

void lx::statementDealloc(VLStatement* self, SEL) {
  KSRelease(self->_source);
  KSRelease(self->_rangeSource);
  lx::superDealloc<VLStatement>(self);
}

namespace {

using ks::sel;

// The threads running a tree may ask for a statement's source at once: the
// first source published is kept and any other made meanwhile let go.
LXSSource* source(VLStatement* self, SEL) {
  LXSSource* made = __atomic_load_n(&self->_source, __ATOMIC_ACQUIRE);
  if (made || !self->_rangeSource) return made;
  LXSSource* ranged;
  {
    // A getter leaves nothing in its caller's pool, which a thread may not have.
    ks::AutoreleasePool pool;
    ranged = KSRetain(self->_rangeSource->sourceWithCharRange(self->_charRange));
  }
  if (__atomic_compare_exchange_n(&self->_source, &made, ranged, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return ranged;
  KSRelease(ranged);
  return made;
}

// The old source may be what the caller is still reading.
void setSource(VLStatement* self, SEL, LXSSource* source) {
  KSAutorelease(self->_source);
  self->_source = KSRetain(source);
  KSAutorelease(self->_rangeSource);
  self->_rangeSource = nullptr;
}

}  // namespace

// A statement that is also a declaration or a method is given its range
// twice, by the inner unit and then the outer one, from the same source:
// that source stays, neither retained again nor put in the pool.
void lx::setSourceRange(VLStatement* statement, LXSSource* source, KSRange range) {
  if (statement->_source) {
    KSAutorelease(statement->_source);
    statement->_source = nullptr;
  }
  if (statement->_rangeSource != source) {
    KSAutorelease(statement->_rangeSource);
    statement->_rangeSource = KSRetain(source);
  }
  statement->_charRange = range;
}

namespace {

KSString* statementsDescriptionWithIndent(VLStatements* self, SEL, uint32_t level) {
  KSMutableString* text = KSMutableString::class_()->string();
  for (uint32_t i = 0; i < self->_count; i++) {
    KSString* line = ks::as<LXSStatement>(self->_items[i])->descriptionWithIndent(level);
    if (line) text->appendString(line);
    if (!line || !line->hasSuffix(ks::str<";\n">())) text->appendString(ks::str<";\n">());
  }
  return text;
}

KSString* withoutParenthesis(VLExpression* self, SEL) { return self->description(); }
BOOL isSuper(VLExpression*, SEL) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(VLStatement, LXSStatement);
KS_REGISTER_CLASS(VLStatement,
                  {ks::method<lx::statementDealloc>("dealloc"), ks::method<source>("source"),
                   ks::method<setSource>("setSource:")},
                  {});

KS_CLASS_DEFINITION(VLStatements, LXSStatements);
KS_REGISTER_CLASS(VLStatements, {ks::method<statementsDescriptionWithIndent>("descriptionWithIndent:")}, {});

KS_CLASS_DEFINITION(VLExpression, LXSExpression);
KS_REGISTER_CLASS(VLExpression,
                  {ks::method<withoutParenthesis>("descriptionWithoutParenthesis"), ks::method<isSuper>("isSuper")},
                  {});
