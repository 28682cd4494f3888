// InformixChannel on the client stand-in: evaluating statements and their
// refusals, a locking select's isolation, describing results, binding TEXT
// values, stored procedures and their return values, deletes through a
// procedure, primary keys from the key procedure in one transaction, an
// ANSI database's own transactions, and the delegate's calls in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "informix_key_procedure.h"
#include "informix_shop_model.h"
#include "informix_test_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVQualifier.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Session.h"

namespace informix_channel_test {

namespace {

using sqlstandin::DatabaseKind;
using Strings = std::vector<std::string>;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// A procedure argument or result of the stored procedures below.
OVAttribute* argument(const char* name, const char* column, const char* type, OVParameterDirection direction) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(S(name));
  made->setColumnName(S(column));
  made->setExternalType(S(type));
  bool number = std::string(type) == "INTEGER";
  made->setValueClassName(S(number ? "KSNumber" : "KSString"));
  if (number)
    made->setValueType(S("i"));
  else
    made->setWidth(40);
  made->setParameterDirection(direction);
  return made;
}

OVStoredProcedure* procedure(const char* name, std::initializer_list<OVAttribute*> arguments) {
  OVStoredProcedure* made = OVStoredProcedure::class_()->alloc()->initWithName(S(name))->autorelease();
  made->setExternalName(S(name));
  KSMutableArray* list = KSMutableArray::class_()->array();
  for (OVAttribute* a : arguments) list->addObject(a);
  made->setArguments(list);
  return made;
}

// The arguments each call of a native was given, as text.
std::vector<Strings>& callsOf(const std::string& name) {
  static std::map<std::string, std::vector<Strings>> calls;
  return calls[name];
}

std::string valueText(const sqlstandin::Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return "NULL";
  if (const auto* i = std::get_if<int64_t>(&value)) return std::to_string(*i);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return "?";
}

// A native that records its arguments (and the session's isolation) and
// answers results.
void registerRecorder(const std::string& name, const std::string& text, std::vector<sqlstandin::ProcedureArgument> in,
                      std::vector<std::string> returnTypes, std::vector<sqlstandin::Value> answer) {
  callsOf(name).clear();
  sqlstandin::registerNativeProcedure(
      {name, text, in, returnTypes,
       [name, answer](sqlstandin::Session& session, std::vector<sqlstandin::Value>& arguments,
                      std::vector<sqlstandin::Value>& results, sqlstandin::SqlError*) {
         Strings call{session.isolation()};
         for (const sqlstandin::Value& v : arguments) call.push_back(valueText(v));
         callsOf(name).push_back(call);
         results = answer;
         return true;
       }});
}

// A channel delegate noting each call; it refuses evaluations while
// refuseEvaluation is set.
struct InformixChannelTestDelegate : KSObject {
  KS_CLASS_FACE(InformixChannelTestDelegate)
  static inline Strings calls;
  static inline bool refuseEvaluation = false;
};

void note(const char* what) { InformixChannelTestDelegate::calls.push_back(what); }
void willFetchRow(KSObject*, SEL, id) { note("willFetchRow"); }
void didFetchRow(KSObject*, SEL, id, id) { note("didFetchRow"); }
void didFinishFetching(KSObject*, SEL, id) { note("didFinishFetching"); }
BOOL shouldEvaluate(KSObject*, SEL, id, id) {
  note("shouldEvaluate");
  return InformixChannelTestDelegate::refuseEvaluation ? NO : YES;
}
void didEvaluate(KSObject*, SEL, id, id) { note("didEvaluate"); }
BOOL shouldSelect(KSObject*, SEL, id, id, id, BOOL, id) {
  note("shouldSelect");
  return YES;
}
void didSelect(KSObject*, SEL, id, id, id, BOOL, id) { note("didSelect"); }

class InformixChannelTest : public InformixTest {
 protected:
  // An open channel on a new database of the kind, holding the shop's
  // OFFICE and PHONE tables.
  InformixChannel* channelOn(DatabaseKind kind, std::initializer_list<std::pair<const char*, const char*>> more = {}) {
    makeServer("srv", {{"engine", "online"}});
    makeDatabase("srv", "db", kind);
    sqlstandin::SqlError error;
    auto session = sqlstandin::Session::open({sqlstandin::Dialect::Informix, "srv", "db", "", ""}, &error);
    EXPECT_TRUE(session) << error.message;
    run(*session,
        "create table OFFICE (OFFICE_ID integer, NAME varchar(40), PHONE_ID integer, REGION_ID integer, "
        "OPENED date, CHANGED datetime year to second, TICKET integer, CODE char(4), NOTES text, PHOTO byte, "
        "RENT decimal(10,2), FLOOR smallint, AREA float)");
    run(*session, "create table PHONE (PHONE_ID integer, NUMBER varchar(20), REGION_ID integer)");
    // An ANSI database holds them only once committed.
    if (kind == DatabaseKind::Ansi) run(*session, "commit work");
    KSMutableDictionary* entries = KSMutableDictionary::class_()->dictionary();
    entries->setObject_forKey(S("db@srv"), S("dbName"));
    for (auto [key, value] : more) entries->setObject_forKey(S(value), S(key));
    InformixAdaptor* adaptor = informixAdaptor({});
    adaptor->setConnectionDictionary(entries);
    context = ks::as<InformixContext>(adaptor->createAdaptorContext());
    auto* channel = ks::as<InformixChannel>(context->createAdaptorChannel());
    channel->openChannel();
    model = ifxtest::shopModel();
    office = model->entityNamed(S("Office"));
    return channel;
  }

  void evaluate(InformixChannel* channel, const char* sql) {
    channel->evaluateExpression(InformixSQLExpression::class_()->expressionForString(S(sql)));
  }

  // The statements the server was sent since the last reset, with the
  // isolation each ran under when asked.
  static Strings sent(bool withIsolation = false) {
    Strings out;
    for (const sqlstandin::LogEntry& entry : sqlstandin::Control::instance().statementLog())
      out.push_back(withIsolation ? entry.original + " @" + entry.isolation : entry.original);
    return out;
  }

  InformixContext* context = nullptr;
  OVModel* model = nullptr;
  OVEntity* office = nullptr;
};

TEST_F(InformixChannelTest, StatementsRefusedBeforeTheServerHearsOfThem) {
  InformixChannel* channel = channelOn(DatabaseKind::Logged, {{"databaseEncoding", "ASCII"}});
  evaluate(channel, "insert into OFFICE (OFFICE_ID, NAME) values (1, 'Main')");
  channel->selectAttributes_fetchSpecification_lock_entity(ifxtest::attributesNamed(office, {"officeID"}),
                                                           ifxtest::fetchOf(office, nullptr), NO, office);
  sqlstandin::Control::instance().reset();
  Raised duringFetch = raisedBy([&] { evaluate(channel, "delete from OFFICE"); });
  EXPECT_EQ(duringFetch.name, "KSInternalInconsistencyException");
  EXPECT_NE(duringFetch.reason.find("illegal attempt to evaluateExpression while a fetch is in progress"),
            std::string::npos)
      << duringFetch.reason;
  channel->cancelFetch();
  Raised unconvertible = raisedBy([&] { evaluate(channel, "insert into OFFICE (NAME) values ('\u20ac uro')"); });
  EXPECT_EQ(unconvertible.name, "KSInvalidArgumentException");
  EXPECT_NE(unconvertible.reason.find("contains characters that can not be converted to target database encoding"),
            std::string::npos)
      << unconvertible.reason;
  EXPECT_EQ(calls("_iqnprep"), 0u);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  // A syntax error names its place.
  Raised syntax = raisedBy([&] { evaluate(channel, "select NAME frm OFFICE"); });
  EXPECT_EQ(syntax.name, "OVGeneralAdaptorException");
  EXPECT_NE(syntax.reason.find("\nselect NAME frm  !!! OFFICE"), std::string::npos) << syntax.reason;
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
}

// The lock is taken by the isolation level for the span of the fetch: a
// procedure read through a cursor sees the isolation it runs under, and
// the next statement shows the default is back.
TEST_F(InformixChannelTest, LockedSelectRunsUnderRepeatableRead) {
  registerRecorder("iso_probe", "create procedure iso_probe () returning int; end procedure;", {}, {"int"},
                   {int64_t{1}});
  InformixChannel* channel = channelOn(DatabaseKind::Logged);
  evaluate(channel, "create procedure iso_probe () returning int; end procedure;");
  office->setExternalQuery(S("execute procedure iso_probe ()"));
  KSArray* attributes = ifxtest::attributesNamed(office, {"officeID"});
  for (bool cancel : {false, true}) {
    callsOf("iso_probe").clear();
    sqlstandin::Control::instance().reset();
    channel->selectAttributes_fetchSpecification_lock_entity(attributes, ifxtest::fetchOf(office, nullptr), YES,
                                                             office);
    KSMutableDictionary* row = channel->fetchRowWithZone(nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(describe(row), "{officeID = 1; }");
    if (cancel)
      channel->cancelFetch();
    else
      EXPECT_EQ(channel->fetchRowWithZone(nullptr), nullptr);
    EXPECT_FALSE(channel->isFetchInProgress());
    evaluate(channel, "delete from PHONE");
    ASSERT_EQ(callsOf("iso_probe").size(), 1u);
    EXPECT_EQ(callsOf("iso_probe")[0][0], "REPEATABLE READ") << cancel;
    EXPECT_EQ(sent(true).back(), "delete from PHONE @COMMITTED READ") << cancel;
  }
  // Without the lock the default stays.
  callsOf("iso_probe").clear();
  channel->selectAttributes_fetchSpecification_lock_entity(attributes, ifxtest::fetchOf(office, nullptr), NO, office);
  channel->cancelFetch();
  ASSERT_EQ(callsOf("iso_probe").size(), 1u);
  EXPECT_EQ(callsOf("iso_probe")[0][0], "COMMITTED READ");
}

TEST_F(InformixChannelTest, DescribingAndBinding) {
  InformixChannel* channel = channelOn(DatabaseKind::Logged);
  evaluate(channel, "select OFFICE_ID, NAME, RENT from OFFICE");
  KSArray* described = channel->describeResults();
  ASSERT_EQ(described->count(), 3u);
  EXPECT_EQ(::text(ks::as<OVAttribute>(described->objectAtIndex(1))->externalType()), "VARCHAR");
  channel->cancelFetch();

  // An empty string for TEXT is bound, as NULL; other text values as they are.
  for (const char* notes : {"", "a long story"}) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(KSNumber::class_()->numberWithInt(*notes ? 2 : 1), S("officeID"));
    row->setObject_forKey(S(notes), S("notes"));
    channel->insertRow_forEntity(row, office);
  }
  EXPECT_EQ(rowsOf("srv", "db", "select OFFICE_ID from OFFICE where NOTES is null"), Strings{"1"});
  channel->selectAttributes_fetchSpecification_lock_entity(ifxtest::attributesNamed(office, {"notes"}),
                                                           ifxtest::fetchOf(office, "officeID = 2"), NO, office);
  EXPECT_EQ(describe(channel->fetchRowWithZone(nullptr)), "{notes = \"a long story\"; }");
  channel->cancelFetch();
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
}

TEST_F(InformixChannelTest, StoredProcedures) {
  registerRecorder("add_office", "create procedure add_office (id int, name varchar(40)); end procedure;",
                   {{"id", "int"}, {"name", "varchar(40)"}}, {}, {});
  registerRecorder("two_values", "create procedure two_values () returning int, varchar(10); end procedure;", {},
                   {"int", "varchar(10)"}, {int64_t{5}, std::string("five")});
  registerRecorder("drop_office", "create procedure drop_office (id int); end procedure;", {{"id", "int"}}, {}, {});
  InformixChannel* channel = channelOn(DatabaseKind::Logged);
  for (const char* text : {"create procedure add_office (id int, name varchar(40)); end procedure;",
                           "create procedure two_values () returning int, varchar(10); end procedure;",
                           "create procedure drop_office (id int); end procedure;"})
    evaluate(channel, text);

  OVStoredProcedure* add = procedure("add_office", {argument("id", "id", "INTEGER", OVInParameter),
                                                    argument("name", "name", "VARCHAR", OVInParameter)});
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  values->setObject_forKey(KSNumber::class_()->numberWithInt(4), S("id"));
  values->setObject_forKey(S("O'Brien"), S("name"));
  sqlstandin::Control::instance().reset();
  channel->executeStoredProcedure_withValues(add, values);
  EXPECT_EQ(sent(), Strings{"EXECUTE PROCEDURE add_office (id = 4, name = 'O''Brien')"});
  EXPECT_EQ(callsOf("add_office"), (std::vector<Strings>{{"COMMITTED READ", "4", "O'Brien"}}));

  // Results come back by the numbers of their column names, not their order.
  OVStoredProcedure* two = procedure("two_values", {argument("word", "2", "VARCHAR", OVOutParameter),
                                                    argument("count", "1", "INTEGER", OVOutParameter)});
  sqlstandin::Control::instance().reset();
  channel->executeStoredProcedure_withValues(two, nullptr);
  EXPECT_EQ(sent(), Strings{"EXECUTE PROCEDURE two_values ()"});
  EXPECT_EQ(describe(channel->returnValuesForLastStoredProcedureInvocation()), "{count = 5; word = five; }");
  EXPECT_FALSE(channel->isFetchInProgress());
  EXPECT_EQ(channel->returnValuesForLastStoredProcedureInvocation(), nullptr);

  // A delete by the key goes through the procedure and answers 1.
  OVStoredProcedure* drop = procedure("drop_office", {argument("officeID", "id", "INTEGER", OVInParameter)});
  office->setStoredProcedure_forOperation(drop, OVDeleteProcedureOperation);
  EXPECT_EQ(channel->deleteRowsDescribedByQualifier_entity(
                OVQualifier::class_()->qualifierWithQualifierFormat(S("officeID = 9")), office),
            1u);
  EXPECT_EQ(callsOf("drop_office"), (std::vector<Strings>{{"COMMITTED READ", "9"}}));
  // Any other qualifier deletes by statement.
  runOn("srv", "db", "insert into OFFICE (OFFICE_ID, NAME) values (1, 'a')");
  runOn("srv", "db", "insert into OFFICE (OFFICE_ID, NAME) values (2, 'a')");
  EXPECT_EQ(channel->deleteRowsDescribedByQualifier_entity(
                OVQualifier::class_()->qualifierWithQualifierFormat(S("name = 'a'")), office),
            2u);
  // A procedure name is an identifier, owner-qualified at most.
  OVStoredProcedure* bad = procedure("bad", {});
  bad->setExternalName(S("x (); drop table OFFICE; execute procedure y"));
  Raised raised = raisedBy([&] { channel->executeStoredProcedure_withValues(bad, nullptr); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
}

// The key procedure's UPDATE and SELECT share one transaction: BEGIN WORK
// and COMMIT WORK around it when none is open, none inside one.
TEST_F(InformixChannelTest, PrimaryKeysComeFromTheKeyProcedureInOneTransaction) {
  ifxtest::registerKeyProcedure();
  InformixChannel* channel = channelOn(DatabaseKind::Logged);
  auto* cls = InformixSQLExpression::class_();
  KSArray* groups = KSArray::class_()->arrayWithObject(KSArray::class_()->arrayWithObject(office));
  KSArray* support = cls->primaryKeySupportStatementsForEntityGroups(groups);
  for (uint32_t i = 0; i < support->count(); ++i)
    channel->evaluateExpression(ks::as<OVSQLExpression>(support->objectAtIndex(i)));

  // Each statement of a draw runs inside a transaction that is committed.
  sqlstandin::Control& control = sqlstandin::Control::instance();
  auto transactions = [&] {
    Strings states;
    for (const sqlstandin::LogEntry& entry : control.statementLog()) states.push_back(entry.transaction);
    return states;
  };
  Strings keys;
  for (int i = 0; i < 3; ++i) {
    control.reset();
    keys.push_back(describe(channel->primaryKeyForNewRowWithEntity(office)));
    Strings log = sent();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "execute procedure ov_pk_for_table ('OFFICE')");
    Strings states = transactions();
    EXPECT_EQ(std::count(states.begin(), states.end(), "none"), 0) << i;
    EXPECT_EQ(control.counters().commits, 1u) << i;
  }
  EXPECT_EQ(keys, (Strings{"{officeID = 1; }", "{officeID = 2; }", "{officeID = 3; }"}));
  EXPECT_EQ(context->transactionNestingLevel(), 0u);

  // Inside the caller's transaction the draw neither begins nor commits.
  context->beginTransaction();
  control.reset();
  EXPECT_EQ(describe(channel->primaryKeyForNewRowWithEntity(office)), "{officeID = 4; }");
  EXPECT_EQ(control.counters().commits, 0u);
  EXPECT_EQ(context->transactionNestingLevel(), 1u);
  context->commitTransaction();
  EXPECT_EQ(control.counters().commits, 1u);

  // A compound key has no procedure: nothing is sent.
  OVEntity* lease = model->entityNamed(S("Lease"));
  lease->setPrimaryKeyAttributes(ifxtest::attributesNamed(lease, {"officeID", "due"}));
  sqlstandin::Control::instance().reset();
  EXPECT_EQ(channel->primaryKeyForNewRowWithEntity(lease), nullptr);
  EXPECT_TRUE(sent().empty());
}

// An ANSI database is always in a transaction: a statement the channel
// ran in one of its own is committed on the server, so that its row
// outlives the connection.
TEST_F(InformixChannelTest, AnsiDatabaseKeepsARowWrittenOutsideATransaction) {
  InformixChannel* channel = channelOn(DatabaseKind::Ansi);
  evaluate(channel, "insert into OFFICE (OFFICE_ID, NAME) values (1, 'kept')");
  Raised failed = raisedBy([&] { evaluate(channel, "insert into NOWHERE values (1)"); });
  EXPECT_EQ(failed.name, "OVGeneralAdaptorException");
  channel->closeChannel();
  context->disconnect();
  EXPECT_EQ(rowsOf("srv", "db", "select NAME from OFFICE"), Strings{"kept"});
}

TEST_F(InformixChannelTest, DelegateHearsEachStepInOrder) {
  InformixChannel* channel = channelOn(DatabaseKind::Logged);
  runOn("srv", "db", "insert into OFFICE (OFFICE_ID, NAME) values (1, 'a')");
  runOn("srv", "db", "insert into OFFICE (OFFICE_ID, NAME) values (2, 'b')");
  InformixChannelTestDelegate* delegate = InformixChannelTestDelegate::class_()->alloc()->init();
  channel->setDelegate(ks::toId(delegate));
  InformixChannelTestDelegate::calls.clear();
  InformixChannelTestDelegate::refuseEvaluation = false;
  channel->selectAttributes_fetchSpecification_lock_entity(ifxtest::attributesNamed(office, {"name"}),
                                                           ifxtest::fetchOf(office, nullptr), NO, office);
  while (channel->fetchRowWithZone(nullptr)) {
  }
  EXPECT_EQ(InformixChannelTestDelegate::calls,
            (Strings{"shouldSelect", "shouldEvaluate", "didEvaluate", "didSelect", "willFetchRow", "didFetchRow",
                     "willFetchRow", "didFetchRow", "willFetchRow", "didFinishFetching"}));
  // A refused evaluation sends nothing.
  InformixChannelTestDelegate::refuseEvaluation = true;
  sqlstandin::Control::instance().reset();
  evaluate(channel, "delete from OFFICE");
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(context->transactionNestingLevel(), 0u);
  InformixChannelTestDelegate::refuseEvaluation = false;
  channel->setDelegate(nullptr);
  KSRelease(delegate);
}

}  // namespace

KS_CLASS_DEFINITION(InformixChannelTestDelegate, KSObject);
KS_REGISTER_CLASS(InformixChannelTestDelegate,
                  {
                      ks::method<willFetchRow>("adaptorChannelWillFetchRow:"),
                      ks::method<didFetchRow>("adaptorChannel:didFetchRow:"),
                      ks::method<didFinishFetching>("adaptorChannelDidFinishFetching:"),
                      ks::method<shouldEvaluate>("adaptorChannel:shouldEvaluateExpression:"),
                      ks::method<didEvaluate>("adaptorChannel:didEvaluateExpression:"),
                      ks::method<shouldSelect>("adaptorChannel:shouldSelectAttributes:fetchSpecification:lock:entity:"),
                      ks::method<didSelect>("adaptorChannel:didSelectAttributes:fetchSpecification:lock:entity:"),
                  });

}  // namespace informix_channel_test
