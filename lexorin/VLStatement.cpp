// The methods of the Tindle tree's base classes.
#include "lexorin/VLStatement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

void statementDealloc(VLStatement* self, SEL) {
  KSRelease(self->_source);
  ks::sendSuper<void>(&VLStatement::_obrt_class, self, sel<"dealloc">());
}

LXSSource* source(VLStatement* self, SEL) { return self->_source; }

// The old source may be what the caller is still reading.
void setSource(VLStatement* self, SEL, LXSSource* source) {
  KSAutorelease(self->_source);
  self->_source = KSRetain(source);
}

KSString* statementsDescriptionWithIndent(VLStatements* self, SEL, uint32_t level) {
  KSMutableString* text = KSMutableString::class_()->string();
  KSArray* statements = self->_array;
  for (uint32_t i = 0, n = statements ? statements->count() : 0; i < n; i++) {
    KSString* line = ks::as<LXSStatement>(statements->objectAtIndex(i))->descriptionWithIndent(level);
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
                  {ks::method<statementDealloc>("dealloc"), ks::method<source>("source"),
                   ks::method<setSource>("setSource:")},
                  {});

KS_CLASS_DEFINITION(VLStatements, LXSStatements);
KS_REGISTER_CLASS(VLStatements, {ks::method<statementsDescriptionWithIndent>("descriptionWithIndent:")}, {});

KS_CLASS_DEFINITION(VLExpression, LXSExpression);
KS_REGISTER_CLASS(VLExpression,
                  {ks::method<withoutParenthesis>("descriptionWithoutParenthesis"), ks::method<isSuper>("isSuper")},
                  {});
