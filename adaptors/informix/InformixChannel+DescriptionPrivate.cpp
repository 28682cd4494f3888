// InformixChannel reading stored procedures from the catalog: the text
// comes in segments of the body table, one round per segment number, and
// each procedure's argument list is parsed as far as its text goes, the
// position of the argument left unfinished kept under "bodyIndex" for the
// next round. A procedure's dictionary holds "procname", "owner",
// "procid", "body" (the text so far) and "arguments" (those parsed).
#include <map>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixColumn.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "adaptors/informix/_InformixChannelSupport.h"
#include "adaptors/informix/_InformixDescriptionSupport.h"
#include "adaptors/informix/_InformixSQLSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVCatalogDescription.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace {

using informix::description::adaptorOf;
using informix::description::isPlainName;
using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

KSCharacterSet* charactersIn(const char* characters) {
  return KSCharacterSet::class_()->characterSetWithCharactersInString(
      KSString::class_()->stringWithCString(characters));
}

uint32_t indexOf(KSString* text, KSCharacterSet* set, uint32_t from) {
  return informix::description::indexOfCharacterFromSet(text, set, from);
}

bool isSpace(unichar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ---- Segments

KSArray* fetchCodeSegments(InformixChannel* self, SEL, KSArray* procedures, int32_t sequence) {
  KSMutableString* ids = KSMutableString::class_()->string();
  for (uint32_t i = 0, n = procedures->count(); i < n; ++i) {
    auto* info = ks::as<KSDictionary>(procedures->objectAtIndex(i));
    // Numbers, so nothing but digits reaches the statement.
    ids->appendFormat(str<"%s%d">(), i ? ", " : "", ks::as<KSNumber>(info->objectForKey(str<"procid">()))->intValue());
  }
  KSArray* rows = self->arrayOfDictForSQLString(InformixSQLExpression::class_()->expressionForString(
      format(str<"select procid, data from sysprocbody where seqno = %d and datakey = 'T' and procid in (%@)">(),
             static_cast<int>(sequence), ids)));
  std::map<int, KSString*> segments;
  for (uint32_t i = 0, n = rows->count(); i < n; ++i) {
    auto* row = ks::as<KSDictionary>(rows->objectAtIndex(i));
    id procid = row->objectForKey(str<"Attribute0">());
    id data = row->objectForKey(str<"Attribute1">());
    if (!procid || !data || !ks::rootFace(data)->isKindOfClass(KSString::class_())) continue;
    segments[ks::as<KSNumber>(procid)->intValue()] = ks::as<KSString>(data);
  }
  KSMutableArray* ended = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = procedures->count(); i < n; ++i) {
    auto* info = ks::as<KSMutableDictionary>(procedures->objectAtIndex(i));
    auto found = segments.find(ks::as<KSNumber>(info->objectForKey(str<"procid">()))->intValue());
    if (found == segments.end()) {
      ended->addObject(info);
      continue;
    }
    KSString* body = ks::as<KSString>(info->objectForKey(str<"body">()));
    info->setObject_forKey(body->stringByAppendingString(found->second), str<"body">());
  }
  return ended;
}

// ---- The argument list

BOOL parseArguments(InformixChannel* self, SEL, KSMutableDictionary* info) {
  KSString* body = ks::as<KSString>(info->objectForKey(str<"body">()));
  uint32_t length = body->length();
  auto* arguments = ks::as<KSMutableArray>(info->objectForKey(str<"arguments">()));
  auto* saved = ks::as<KSNumber>(info->objectForKey(str<"bodyIndex">()));
  uint32_t at;
  if (saved) {
    at = saved->unsignedIntValue();
  } else {
    uint32_t open = indexOf(body, charactersIn("()"), 0);
    if (open == KSNotFound) return NO;
    at = open + 1;
  }
  KSCharacterSet* stops = charactersIn("(),");
  KSCharacterSet* close = charactersIn(")");
  auto unfinished = [&](uint32_t start) {
    info->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(start), str<"bodyIndex">());
    return NO;
  };
  auto complete = [&] {
    info->removeObjectForKey(str<"bodyIndex">());
    return YES;
  };
  for (;;) {
    while (at < length && isSpace(body->characterAtIndex(at))) ++at;
    if (at >= length) return unfinished(at);
    if (body->characterAtIndex(at) == ')') return complete();
    uint32_t start = at, end = at;
    // A parenthesis inside the argument (DECIMAL(8,2)) is passed over
    // with its closing one.
    for (;;) {
      end = indexOf(body, stops, end);
      if (end == KSNotFound) return unfinished(start);
      if (body->characterAtIndex(end) != '(') break;
      uint32_t closing = indexOf(body, close, end + 1);
      if (closing == KSNotFound) return unfinished(start);
      end = closing + 1;
    }
    arguments->addObject(self->argumentFromDescription(body->substringWithRange(KSMakeRange(start, end - start))));
    if (body->characterAtIndex(end) == ')') return complete();
    at = end + 1;
  }
}

// Reads a description word by word: a word ends at white space, and for
// the type also at a parenthesis.
struct Words {
  KSString* text;
  uint32_t at = 0;

  void skipSpace() {
    while (at < text->length() && isSpace(text->characterAtIndex(at))) ++at;
  }
  KSString* word(bool parenthesisEnds) {
    skipSpace();
    uint32_t start = at;
    for (; at < text->length(); ++at) {
      unichar c = text->characterAtIndex(at);
      if (isSpace(c) || (parenthesisEnds && (c == '(' || c == ')'))) break;
    }
    return text->substringWithRange(KSMakeRange(start, at - start));
  }
  // "(n)" or "(n, m)": how many numbers were read.
  int numbers(int32_t* first, int32_t* second) {
    skipSpace();
    if (at >= text->length() || text->characterAtIndex(at) != '(') return 0;
    KSRange closing = text->rangeOfString_options_range(str<")">(), 0, KSMakeRange(at, text->length() - at));
    if (!closing.length) return 0;
    KSString* inside = text->substringWithRange(KSMakeRange(at + 1, closing.location - at - 1));
    at = closing.location + 1;
    KSArray* parts = inside->componentsSeparatedByString(str<",">());
    *first = ks::as<KSString>(parts->objectAtIndex(0))->intValue();
    if (parts->count() < 2) return 1;
    *second = ks::as<KSString>(parts->objectAtIndex(1))->intValue();
    return 2;
  }
  KSString* rest() {
    skipSpace();
    return text->substringFromIndex(at);
  }
};

bool hasAnyPrefix(KSString* type, std::initializer_list<const char*> prefixes) {
  for (const char* prefix : prefixes)
    if (type->hasPrefix(KSString::class_()->stringWithCString(prefix))) return true;
  return false;
}

OVAttribute* argumentFromDescription(InformixChannel* self, SEL cmd, KSString* description) {
  Words words{description};
  KSString* column = words.word(false);
  if (column->length() == 0)
    ov::adaptor::fail(KSInvalidArgumentException, self, cmd, "%@ -- %@ 0x%x: an empty argument in '%@'", description);
  KSString* name = KSString::class_()->nameForExternalName_separatorString_initialCaps(column, str<"_">(), NO);
  KSString* type = self->correctedTypeFromString(words.word(true));
  OVAttribute* attribute;
  if (type->isEqualToString(str<"LIKE">())) {
    KSString* reference = words.word(false);
    KSRange dot = reference->rangeOfString_options(str<".">(), KSBackwardsSearch);
    attribute = dot.length ? self->describeColumnNamed_inTableNamed(reference->substringFromIndex(dot.location + 1),
                                                                    reference->substringToIndex(dot.location))
                           : nil;
    if (!attribute) {
      if (!dot.length)
        KSLog(str<"%@: LIKE %@ names no column of a table; argument %@ is described without its type">(),
              KSStringFromSelector(cmd), reference, column);
      attribute = OVAttribute::class_()->alloc()->init()->autorelease();
      attribute->setAllowsNull(YES);
    }
    attribute->setName(name);
    attribute->setColumnName(column);
  } else {
    if (type->isEqualToString(str<"REFERENCES">())) type = self->correctedTypeFromString(words.word(true));
    attribute =
        InformixColumn::class_()->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
            name, column, type, 0, 0, 0, YES);
    int32_t first = 0, second = 0;
    int given = words.numbers(&first, &second);
    if (given && hasAnyPrefix(type, {"CHAR", "NCHAR", "VARCHAR", "NVARCHAR"})) {
      attribute->setWidth(static_cast<uint32_t>(first));
    } else if (given && hasAnyPrefix(type, {"DECIMAL", "MONEY"})) {
      attribute->setPrecision(static_cast<uint32_t>(first));
      if (given == 2) attribute->setScale(second);
    }
    // The qualifier of a DATETIME or INTERVAL follows its type word;
    // without it the catalog length (none here) would read YEAR TO YEAR.
    KSString* qualifier = words.rest();
    if (hasAnyPrefix(type, {"DATETIME", "INTERVAL"}) && qualifier->length())
      attribute->setExternalType(format(str<"%@ %@">(), type, qualifier->uppercaseString()));
  }
  attribute->setParameterDirection(OVInParameter);
  return attribute;
}

KSString* correctedTypeFromString(InformixChannel*, SEL, KSString* type) {
  KSString* upper = type->uppercaseString();
  if (upper->isEqualToString(str<"INT">())) return str<"INTEGER">();
  if (upper->isEqualToString(str<"NUMERIC">()) || upper->isEqualToString(str<"DEC">())) return str<"DECIMAL">();
  if (upper->isEqualToString(str<"CHARACTER">())) return str<"CHAR">();
  return upper;
}

// The attribute describing column of table, from the result description of
// a select of it; nil (with a log line) for a name that is not plain, as
// both are pasted into the statement.
OVAttribute* describeColumnNamed(InformixChannel* self, SEL cmd, KSString* column, KSString* table) {
  if (!isPlainName(column, false) || !isPlainName(table, true)) {
    KSLog(str<"%@: '%@' of '%@' is no plain column and table name; the argument is described without its type">(),
          KSStringFromSelector(cmd), column, table);
    return nil;
  }
  OVAttribute* described = nil;
  ov::catalog::inRolledBackTransaction(self, [&] {
    self->evaluateExpression(
        InformixSQLExpression::class_()->expressionForString(format(str<"select %@ from %@">(), column, table)));
    KSArray* attributes = self->describeResults();
    self->cancelFetch();
    if (attributes->count() > 0) described = ks::as<OVAttribute>(attributes->objectAtIndex(0));
  });
  return described;
}

// ---- Adding

void addStoredProcedureWithInfo(InformixChannel* self, SEL cmd, KSDictionary* info, OVModel* model) {
  auto* procname = ks::as<KSString>(info->objectForKey(str<"procname">()));
  auto* owner = ks::as<KSString>(info->objectForKey(str<"owner">()));
  KSString* user = adaptorOf(self)->informixUserName();
  KSString* qualified = format(str<"%@.%@">(), owner, procname);
  bool own = user && owner->caseInsensitiveCompare(user) == KSOrderedSame;
  KSMutableArray* arguments =
      ks::as<KSMutableArray>(ks::as<KSArray>(info->objectForKey(str<"arguments">()))->mutableCopy()->autorelease());
  // getSPReturnTypes pastes the name into its statement: catalog names are
  // identifiers, and anything else is not sent.
  KSArray* returns = nil;
  if (informix::isIdentifier(qualified, informix::NameForm::Owned))
    returns = getSPReturnTypes(qualified->UTF8String(), self->_connection);
  else
    KSLog(str<"%@: stored procedure '%@' has no plain name; its return values are not described">(),
          KSStringFromSelector(cmd), qualified);
  auto* columns = InformixColumn::class_();
  for (uint32_t i = 0, n = returns ? returns->count() : 0; i < n; ++i) {
    auto* pair = ks::as<KSArray>(returns->objectAtIndex(i));
    int32_t code = ks::as<KSNumber>(pair->objectAtIndex(0))->intValue();
    int32_t length = ks::as<KSNumber>(pair->objectAtIndex(1))->intValue();
    bool nullable = code < 256;
    OVAttribute* value = columns->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
        format(str<"returnValue%d">(), static_cast<int>(i)), format(str<"%d">(), static_cast<int>(i)),
        columns->nameForInformixServerType(nullable ? code : code - 256), length, 0, 0, nullable ? YES : NO);
    value->setParameterDirection(OVOutParameter);
    arguments->addObject(value);
  }
  OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(procname)->autorelease();
  procedure->setExternalName(own ? procname : qualified);
  procedure->setArguments(arguments);
  model->addStoredProcedure(procedure);
}

}  // namespace

KS_REGISTER_CATEGORY(InformixChannel, _DescriptionPrivate,
                     {
                         ks::method<addStoredProcedureWithInfo>("addStoredProcedureWithInfo:toModel:"),
                         ks::method<fetchCodeSegments>("fetchCodeSegmentsForStoredProcedures:withSequence:"),
                         ks::method<parseArguments>("parseArgumentsForStoredProcedureDictionary:"),
                         ks::method<argumentFromDescription>("argumentFromDescription:"),
                         ks::method<correctedTypeFromString>("correctedTypeFromString:"),
                         ks::method<describeColumnNamed>("describeColumnNamed:inTableNamed:"),
                     });
