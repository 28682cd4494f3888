// Names the caller gave that a statement of the channel must write: a
// table's external name in the model description's select, a procedure's
// external name and its arguments' column names in a call. A plain
// identifier goes in as written; anything else is quoted, never pasted.
#include "adaptors/oracle/_OracleChannelSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

bool oracle::channel::isPlainIdentifier(KSString* name) {
  uint32_t length = name ? name->length() : 0;
  if (length == 0) return false;
  for (uint32_t i = 0; i < length; i++) {
    unichar c = name->characterAtIndex(i);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool more = (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
    if (!(letter || (i > 0 && more))) return false;
  }
  return true;
}

KSString* oracle::channel::sqlObjectName(KSString* name, uint32_t mostParts) {
  using ks::str;
  KSArray* parts = name->componentsSeparatedByString(str<".">());
  bool plain = parts->count() <= mostParts;
  for (uint32_t i = 0; plain && i < parts->count(); i++) plain = isPlainIdentifier(ks::as<KSString>(parts->objectAtIndex(i)));
  if (plain) return name;
  KSMutableString* quoted = KSMutableString::class_()->string();
  for (uint32_t i = 0; i < parts->count(); i++) {
    KSString* part = ks::as<KSString>(parts->objectAtIndex(i));
    if (i) quoted->appendString(str<".">());
    quoted->appendString(str<"\"">());
    quoted->appendString(part->componentsSeparatedByString(str<"\"">())->componentsJoinedByString(str<"\"\"">()));
    quoted->appendString(str<"\"">());
  }
  return quoted;
}
