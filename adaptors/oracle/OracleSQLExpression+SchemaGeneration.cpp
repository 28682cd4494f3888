// Oracle's schema statements: tables dropped with their constraints, one
// key sequence per key group seeded above the largest key the group's
// tables hold, "/" after every statement of a script, and database users.
// A user's name, password and tablespace are pasted into the statements,
// so only plain identifiers are taken; the password shows as "********" in
// a script (and in every description), never in clear.
#include <cctype>
#include <string>

#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/_OracleSQLExpressionSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"

namespace {

using ks::str;

KSString* format(KSString* format, auto... args) { return KSString::class_()->stringWithFormat(format, args...); }

auto* meta(Class cls) { return ks::asClass<OracleSQLExpression>(cls); }

OVSQLExpression* expression(Class cls, KSString* text) { return meta(cls)->expressionForString(text); }

OVEntity* entityAt(KSArray* group, uint32_t i) { return ks::as<OVEntity>(group->objectAtIndex(i)); }

KSArray* dropTable(Class self, SEL, KSArray* group) {
  KSString* text = format(str<"drop table %@ cascade constraints">(), entityAt(group, 0)->externalName());
  return KSArray::class_()->arrayWithObject(expression(self, text));
}

KSString* firstKeyColumn(OVEntity* entity) {
  return ks::as<OVAttribute>(entity->primaryKeyAttributes()->objectAtIndex(0))->columnName();
}

KSArray* keySupport(Class self, SEL, KSArray* group) {
  KSMutableArray* statements = KSMutableArray::class_()->array();
  uint32_t count = group->count();
  for (uint32_t i = count; i-- > 0;) {
    OVEntity* entity = entityAt(group, i);
    KSString* pattern = i == count - 1 ? str<"create table ov_temp_table as select max(%@) counter from %@">()
                                       : str<"insert into ov_temp_table select max(%@) counter from %@">();
    statements->addObject(expression(self, format(pattern, firstKeyColumn(entity), entity->externalName())));
  }
  KSString* sequence = format(str<"%@_SEQ">(), entityAt(group, 0)->primaryKeyRootName());
  statements->addObject(expression(self, format(str<"create sequence %@">(), sequence)));
  statements->addObject(expression(
      self, format(str<"create procedure ov_set_sequence is\n    xxx number;\n    yyy number;\nbegin\n    select "
                       "max(counter) into xxx from ov_temp_table;\n    if xxx is not NULL then\n        yyy := 0;\n  "
                       "      while (yyy < xxx) loop\n            select %@.nextval into yyy from dual;\n        end "
                       "loop;\n    end if;\nend;\n">(),
                   sequence)));
  statements->addObject(expression(self, str<"begin ov_set_sequence; end;">()));
  statements->addObject(expression(self, str<"drop procedure ov_set_sequence">()));
  statements->addObject(expression(self, str<"drop table ov_temp_table">()));
  return statements;
}

void appendExpression(Class, SEL, OVSQLExpression* expression, KSMutableString* script) {
  if (expression) script->appendFormat(str<"%@\n/\n\n">(), oracle::sql::maskedStatement(expression->statement()));
}

// A name pasted into a statement: letters, digits, "_", "$" and "#",
// beginning with a letter.
KSString* identifier(KSDictionary* dictionary, KSString* key, SEL cmd) {
  id value = dictionary ? dictionary->objectForKey(key) : nil;
  KSString* text = value && ks::rootFace(value)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(value) : nullptr;
  std::string plain = text ? text->UTF8String() : "";
  bool plainName = !plain.empty() && std::isalpha(static_cast<unsigned char>(plain[0]));
  for (char c : plain) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !(std::isalnum(u) || c == '_' || c == '$' || c == '#')) plainName = false;
  }
  if (!plainName)
    ks::raise(KSInvalidArgumentException,
              "%@: the connection dictionary's \"%@\" must be a name of letters, digits, \"_\", \"$\" and \"#\" "
              "beginning with a letter",
              KSStringFromSelector(cmd), key);
  return text;
}

KSArray* createDatabase(Class self, SEL cmd, KSDictionary* connection, KSDictionary* administrative) {
  KSString* user = identifier(connection, str<"userName">(), cmd);
  KSString* password = identifier(connection, str<"password">(), cmd);
  KSString* tablespace = str<"">();
  if (administrative && administrative->objectForKey(str<"AdminInfoContainerNameKey">()))
    tablespace = format(str<"DEFAULT TABLESPACE %@">(),
                        identifier(administrative, str<"AdminInfoContainerNameKey">(), cmd));
  KSMutableArray* statements = KSMutableArray::class_()->array();
  statements->addObject(expression(self, format(str<"CREATE USER %@ IDENTIFIED BY %@ %@">(), user, password, tablespace)));
  statements->addObject(expression(self, format(str<"GRANT CONNECT, RESOURCE TO %@">(), user)));
  return statements;
}

KSArray* dropDatabase(Class self, SEL cmd, KSDictionary* connection, KSDictionary*) {
  KSString* user = identifier(connection, str<"userName">(), cmd);
  return KSArray::class_()->arrayWithObject(expression(self, format(str<"DROP USER %@ CASCADE">(), user)));
}

OVSQLExpression* containerSelect(Class self, SEL) {
  return expression(self, str<"select TABLESPACE_NAME from dba_tablespaces">());
}

}  // namespace

KS_REGISTER_CATEGORY(OracleSQLExpression, OVSchemaGeneration, {},
                     {
                         ks::method<dropTable>("dropTableStatementsForEntityGroup:"),
                         ks::method<keySupport>("primaryKeySupportStatementsForEntityGroup:"),
                         ks::method<appendExpression>("appendExpression:toScript:"),
                         ks::method<createDatabase>(
                             "createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                         ks::method<dropDatabase>(
                             "dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                         ks::method<containerSelect>("selectStatementForContainerOptions"),
                     });
