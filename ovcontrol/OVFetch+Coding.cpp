// Typed-stream coding of OVFetchSpecification, class version 1: the four
// objects, the four older flags as bytes, then the limit, the two key-path
// arrays and the two newer flags. A version-0 stream ends after the flags;
// its hints may still hold the three special keys, which move into their
// fields as setHints: moves them.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"

namespace {

void encodeWithCoder(OVFetchSpecification* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@@@", &self->_qualifier, &self->_sortOrderings, &self->_entityName,
                                 &self->_hints);
  char distinct = char(self->_flags.usesDistinct), deep = char(self->_flags.isDeep);
  char locks = char(self->_flags.locksObjects), refreshes = char(self->_flags.refreshesRefetchedObjects);
  coder->encodeValuesOfObrtTypes("cccc", &distinct, &deep, &locks, &refreshes);
  coder->encodeValuesOfObrtTypes("I@@", &self->_fetchLimit, &self->_prefetchingRelationshipKeyPaths,
                                 &self->_rawRowKeyPaths);
  char prompts = char(self->_flags.promptsAfterFetchLimit);
  char requiresAll = char(self->_flags.requiresAllQualifierBindingVariables);
  coder->encodeValuesOfObrtTypes("cc", &prompts, &requiresAll);
}

// Each decoded object is owned by the instance as soon as it is read, so
// dealloc frees it when a later read or a class check raises.
id initWithCoder(OVFetchSpecification* self, SEL, KSCoder* coder) {
  self = self->init();
  if (!self) return self;
  uint32_t version = coder->versionForClassName(ks::str<"OVFetchSpecification">());
  coder->decodeValuesOfObrtTypes("@@@@", &self->_qualifier, &self->_sortOrderings, &self->_entityName,
                                 &self->_hints);
  ks::as<OVQualifier>(self->_qualifier);
  ks::as<KSArray>(self->_sortOrderings);
  ks::as<KSString>(self->_entityName);
  ks::as<KSDictionary>(self->_hints);
  char distinct = 0, deep = 0, locks = 0, refreshes = 0;
  coder->decodeValuesOfObrtTypes("cccc", &distinct, &deep, &locks, &refreshes);
  self->_flags.usesDistinct = distinct ? 1 : 0;
  self->_flags.isDeep = deep ? 1 : 0;
  self->_flags.locksObjects = locks ? 1 : 0;
  self->_flags.refreshesRefetchedObjects = refreshes ? 1 : 0;
  if (version >= 1) {
    coder->decodeValuesOfObrtTypes("I@@", &self->_fetchLimit, &self->_prefetchingRelationshipKeyPaths,
                                   &self->_rawRowKeyPaths);
    ks::as<KSArray>(self->_prefetchingRelationshipKeyPaths);
    ks::as<KSArray>(self->_rawRowKeyPaths);
    char prompts = 0, requiresAll = 0;
    coder->decodeValuesOfObrtTypes("cc", &prompts, &requiresAll);
    self->_flags.promptsAfterFetchLimit = prompts ? 1 : 0;
    self->_flags.requiresAllQualifierBindingVariables = requiresAll ? 1 : 0;
  } else if (self->_hints) {
    self->setHints(self->_hints);
  }
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(OVFetchSpecification, Coding,
                     {ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:")});
