// InformixChannel describing stored procedures from the stand-in's
// catalog: their names, their arguments parsed from their text segment by
// segment (types corrected, LIKE and REFERENCES, sizes), their return
// values, their owners, a text whose argument list never ends, and the
// checks that keep names pasted into describing statements plain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/informix/InformixChannel.h"
#include "informix_catalog_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace informix_procedure_description_test {

namespace {

using Strings = std::vector<std::string>;

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

KSArray* array(std::initializer_list<const char*> items) {
  KSMutableArray* made = KSMutableArray::class_()->array();
  for (const char* item : items) made->addObject(S(item));
  return made;
}

// The shapes of a procedure's arguments in the order they were given.
Strings argumentShapes(OVStoredProcedure* procedure) {
  Strings shapes;
  KSArray* arguments = procedure ? procedure->_arguments : nil;
  for (uint32_t i = 0, n = arguments ? arguments->count() : 0; i < n; ++i)
    shapes.push_back(shape(ks::as<OVAttribute>(arguments->objectAtIndex(i))));
  return shapes;
}

class InformixProcedureDescriptionTest : public InformixCatalogTest {
 protected:
  OVModel* describeProcedures(InformixChannel* channel, std::initializer_list<const char*> names) {
    OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
    channel->addStoredProceduresNamed_toModel(array(names), model);
    return model;
  }
};

TEST_F(InformixProcedureDescriptionTest, NamesComeFromTheCatalog) {
  EXPECT_EQ(strings(describer()->describeStoredProcedureNames()),
            (Strings{"add_payment", "ann_report", "long_header", "never_closes"}));
}

TEST_F(InformixProcedureDescriptionTest, ArgumentsAndReturnValuesOfAProcedure) {
  OVStoredProcedure* payment = describeProcedures(describer(), {"add_payment"})->storedProcedureNamed(S("add_payment"));
  ASSERT_NE(payment, nullptr);
  EXPECT_EQ(::text(payment->externalName()), "add_payment");
  // In arguments (1) as the text gives them, then the return values (2).
  EXPECT_EQ(argumentShapes(payment), (Strings{
                                         "pId p_id INTEGER 0 0 0 null 1",
                                         "amount amount DECIMAL 0 10 2 null 1",
                                         "who who VARCHAR 20 0 0 null 1",  // LIKE customer.fname
                                         "pic pic BYTE 0 0 0 null 1",      // REFERENCES BYTE
                                         "returnValue0 0 INTEGER 0 0 0 null 2",
                                         "returnValue1 1 DECIMAL 0 8 2 null 2",
                                     }));
}

TEST_F(InformixProcedureDescriptionTest, AnOwnerOtherThanTheUserQualifiesTheExternalName) {
  struct Case {
    const char* user;
    const char* password;
    const char* externalName;
  } cases[] = {{"joe", "secret", "ann.ann_report"}, {"ann", "pw", "ann_report"}};
  for (const Case& c : cases) {
    OVStoredProcedure* report =
        describeProcedures(channelFor(c.user, c.password), {"ann_report"})->storedProcedureNamed(S("ann_report"));
    ASSERT_NE(report, nullptr) << c.user;
    EXPECT_EQ(::text(report->externalName()), c.externalName);
    EXPECT_EQ(argumentShapes(report),
              (Strings{"since since DATE 0 0 0 null 1", "returnValue0 0 INTEGER 0 0 0 null 2"}));
  }
}

TEST_F(InformixProcedureDescriptionTest, AnArgumentListAcrossTwoSegmentsIsParsedAfterTheSecond) {
  OVStoredProcedure* header = describeProcedures(describer(), {"long_header"})->storedProcedureNamed(S("long_header"));
  EXPECT_EQ(argumentShapes(header),
            (Strings{"firstArg first_arg INTEGER 0 0 0 null 1", "secondArg second_arg VARCHAR 30 0 0 null 1",
                     "thirdArg third_arg DATETIME YEAR TO SECOND 0 0 0 null 1"}));

  // Round by round: the argument cut by the segment's end is resumed.
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  info->setObject_forKey(KSMutableArray::class_()->array(), S("arguments"));
  struct Round {
    size_t textUpTo;
    bool complete;
    Strings arguments;
    int bodyIndex;  // -1: none kept
  } rounds[] = {
      {200, false, {}, -1},  // no "(" yet
      {256, false, {"firstArg"}, 252},
      {512, true, {"firstArg", "secondArg", "thirdArg"}, -1},
  };
  for (const Round& round : rounds) {
    info->setObject_forKey(S(kLongHeaderText.substr(0, round.textUpTo)), S("body"));
    EXPECT_EQ(describer()->parseArgumentsForStoredProcedureDictionary(info) == YES, round.complete) << round.textUpTo;
    Strings names;
    auto* arguments = ks::as<KSArray>(info->objectForKey(S("arguments")));
    for (uint32_t i = 0; i < arguments->count(); ++i)
      names.push_back(::text(ks::as<OVAttribute>(arguments->objectAtIndex(i))->name()));
    EXPECT_EQ(names, round.arguments) << round.textUpTo;
    auto* kept = ks::as<KSNumber>(info->objectForKey(S("bodyIndex")));
    EXPECT_EQ(kept ? kept->intValue() : -1, round.bodyIndex) << round.textUpTo;
  }
}

TEST_F(InformixProcedureDescriptionTest, AListThatNeverClosesEndsTheRoundsAndTheOthersAreAdded) {
  LogCapture log;
  OVModel* model = describeProcedures(describer(), {"never_closes", "add_payment", "no_such_procedure"});
  EXPECT_EQ(model->storedProcedureNamed(S("never_closes")), nullptr);
  EXPECT_NE(model->storedProcedureNamed(S("add_payment")), nullptr);
  EXPECT_EQ(model->storedProcedures()->count(), 1u);
  EXPECT_EQ(log.count("stored procedure never_closes ended before its argument list did"), 1u);
  // One round per segment: never_closes (one segment) is dropped in the second.
  size_t rounds = 0;
  for (const std::string& statement : sent())
    rounds += statement.find("from sysprocbody where seqno =") != std::string::npos;
  EXPECT_EQ(rounds, 2u);
}

TEST_F(InformixProcedureDescriptionTest, ArgumentDescriptions) {
  struct Case {
    const char* description;
    std::string shape;
  } cases[] = {
      {"p_id INT", "pId p_id INTEGER 0 0 0 null 1"},
      {"amount DEC(10,2)", "amount amount DECIMAL 0 10 2 null 1"},
      {"amount  numeric( 6 , 1 )", "amount amount DECIMAL 0 6 1 null 1"},
      {"price MONEY(7)", "price price MONEY 0 7 0 null 1"},
      {"code CHARACTER(3)", "code code CHAR 3 0 0 null 1"},
      {"label varchar(40,5)", "label label VARCHAR 40 0 0 null 1"},
      {"born DATE", "born born DATE 0 0 0 null 1"},
      {"at datetime year to second", "at at DATETIME YEAR TO SECOND 0 0 0 null 1"},
      {"doc REFERENCES TEXT", "doc doc TEXT 0 0 0 null 1"},
      {"last LIKE joe.customer.lname", "last last CHAR 15 0 0 null 1"},
      // Names that are not plain are not pasted into the describing select.
      {"bad LIKE customer.fname;drop", "bad bad  0 0 0 null 1"},
      {"bad LIKE o'x.customer.fname", "bad bad  0 0 0 null 1"},
      {"bad LIKE a.b.customer.fname", "bad bad  0 0 0 null 1"},
      {"bad LIKE fname", "bad bad  0 0 0 null 1"},
  };
  LogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(shape(describer()->argumentFromDescription(S(c.description))), c.shape) << c.description;
  EXPECT_EQ(log.count("described without its type"), 4u);
  for (const std::string& statement : sent()) {
    EXPECT_EQ(statement.find("drop"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("o'x"), std::string::npos) << statement;
  }
  Raised raised = raisedBy([&] { describer()->argumentFromDescription(S("   ")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
}

TEST_F(InformixProcedureDescriptionTest, ColumnsOfTablesAreDescribedOnlyForPlainNames) {
  struct Case {
    const char* column;
    const char* table;
    bool described;
  } cases[] = {
      {"fname", "customer", true},      {"fname", "joe.customer", true}, {"fname", "o'x.customer", false},
      {"fname", "a.b.customer", false}, {"f name", "customer", false},   {"fname", "customer;", false},
      {"1fname", "customer", false},    {"fname", ".customer", false},   {"fname", "", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    OVAttribute* described = describer()->describeColumnNamed_inTableNamed(S(c.column), S(c.table));
    EXPECT_EQ(described != nullptr, c.described) << c.column << " of " << c.table;
    EXPECT_EQ(log.count("is no plain column and table name"), c.described ? 0u : 1u) << c.column << " of " << c.table;
  }
}

TEST_F(InformixProcedureDescriptionTest, TypesAreCorrectedAndLiteralsQuoted) {
  struct Case {
    const char* given;
    const char* corrected;
  } types[] = {{"int", "INTEGER"},     {"Numeric", "DECIMAL"}, {"dec", "DECIMAL"},    {"character", "CHAR"},
               {"varchar", "VARCHAR"}, {"INTEGER", "INTEGER"}, {"decimal", "DECIMAL"}};
  for (const Case& c : types) EXPECT_EQ(::text(describer()->correctedTypeFromString(S(c.given))), c.corrected);

  EXPECT_EQ(::text(ks::send<KSString*>(S("o'x"), ks::sel<"informixSQLStringValue">())), "'o''x'");
  KSCharacterSet* parens = KSCharacterSet::class_()->characterSetWithCharactersInString(S("()"));
  struct Find {
    const char* text;
    uint32_t from;
    uint32_t found;
  } finds[] = {
      {"p (a)", 0, 2}, {"p (a)", 3, 4}, {"p (a)", 5, KSNotFound}, {"none", 0, KSNotFound}, {"", 0, KSNotFound}};
  for (const Find& f : finds)
    EXPECT_EQ(ks::send<uint32_t>(S(f.text), ks::sel<"indexOfCharacterFromSet:fromIndex:">(), parens, f.from), f.found)
        << f.text << " from " << f.from;
}

}  // namespace

}  // namespace informix_procedure_description_test
