#include "informix_catalog_fixture.h"

#include "adaptors/informix/InformixSQLExpression.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/sqlstandin/Control.h"
#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Server.h"

namespace {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

// A native for a text: its return types are what a describe reports; the
// description never runs it.
void registerText(const std::string& name, const std::string& text, std::vector<std::string> returnTypes) {
  sqlstandin::registerNativeProcedure({name, text, {}, std::move(returnTypes), nullptr});
}

}  // namespace

const std::string InformixCatalogTest::kPaymentText =
    "create procedure add_payment (p_id INT, amount DEC(10,2), who LIKE customer.fname, pic REFERENCES BYTE)\n"
    "returning int, decimal(8,2);\n"
    "    return p_id, amount;\n"
    "end procedure;";

// The "(" at 236: the second argument's name is cut by the end of the first
// 256-character segment.
const std::string InformixCatalogTest::kLongHeaderText =
    "create procedure long_header" + std::string(236 - 28, ' ') +
    "(first_arg INT, second_arg VARCHAR(30), third_arg DATETIME YEAR TO SECOND)\nend procedure;";

const std::string InformixCatalogTest::kNeverClosesText = "create procedure never_closes (a INT, b VARCHAR(10)";

const std::string InformixCatalogTest::kAnnText =
    "create procedure ann_report (since DATE)\nreturning int;\n    return 1;\nend procedure;";

void InformixCatalogTest::SetUp() {
  InformixTest::SetUp();
  makeServer("srv", {{"engine", "online"}});
  sqlstandin::SqlError error;
  ASSERT_TRUE(sqlstandin::Server::open("srv", &error)->addUser("ann", "pw", &error)) << error.message;
  makeDatabase("srv", "shop", sqlstandin::DatabaseKind::Logged);
  registerText("add_payment", kPaymentText, {"int", "decimal(8,2)"});
  registerText("long_header", kLongHeaderText, {});
  registerText("ann_report", kAnnText, {"int"});

  InformixChannel* joe = channelFor("joe", "secret");
  for (const char* sql : {
           "create table customer (customer_num integer not null, fname varchar(20), lname char(15) not null, "
           "balance decimal(8,2), photo byte, notes text)",
           "ALTER TABLE customer ADD CONSTRAINT PRIMARY KEY (customer_num)",
           "create table orders (order_num integer not null, customer_num integer, total decimal(10,2))",
           "ALTER TABLE orders ADD CONSTRAINT PRIMARY KEY (order_num)",
           "ALTER TABLE orders ADD CONSTRAINT (FOREIGN KEY (customer_num) REFERENCES customer(customer_num))",
           "create table items (order_num integer not null, item_num integer not null, quantity smallint)",
           "create unique index items_key on items (order_num, item_num)",
           "create view big_orders as select order_num, total from orders where total > 100",
           "create table notes_log (id integer, line varchar(80))",
           "create table tags (tag_id integer not null, label varchar(10))",
           "create unique index tags_key on tags (tag_id)",
           "create index tags_by_id on tags (tag_id)",
       })
    evaluate(joe, sql);
  for (const std::string& text : {kPaymentText, kLongHeaderText, kNeverClosesText}) evaluate(joe, text);
  InformixChannel* ann = channelFor("ann", "pw");
  evaluate(ann, "create table stock (stock_num integer not null, description varchar(15))");
  evaluate(ann, kAnnText);
  describer_ = joe;
  sqlstandin::Control::instance().reset();
}

InformixChannel* InformixCatalogTest::channelFor(const char* user, const char* password) {
  InformixAdaptor* adaptor = informixAdaptor({{"dbName", "shop@srv"}, {"userName", user}, {"password", password}});
  auto* context = ks::as<InformixContext>(adaptor->createAdaptorContext());
  auto* channel = ks::as<InformixChannel>(context->createAdaptorChannel());
  channel->openChannel();
  return channel;
}

void InformixCatalogTest::evaluate(InformixChannel* channel, const std::string& sql) {
  channel->evaluateExpression(InformixSQLExpression::class_()->expressionForString(S(sql)));
}

std::vector<std::string> InformixCatalogTest::strings(KSArray* array) {
  std::vector<std::string> out;
  for (uint32_t i = 0, n = array ? array->count() : 0; i < n; ++i)
    out.push_back(::text(ks::as<KSString>(array->objectAtIndex(i))));
  return out;
}

std::vector<std::string> InformixCatalogTest::sent() {
  std::vector<std::string> out;
  for (const sqlstandin::LogEntry& entry : sqlstandin::Control::instance().statementLog())
    out.push_back(entry.original);
  return out;
}

std::string shape(OVAttribute* attribute) {
  if (!attribute) return "none";
  return ::text(attribute->name()) + " " + ::text(attribute->columnName()) + " " + ::text(attribute->externalType()) +
         " " + std::to_string(attribute->width()) + " " + std::to_string(attribute->precision()) + " " +
         std::to_string(attribute->scale()) + " " + (attribute->allowsNull() ? "null" : "notnull") + " " +
         std::to_string(static_cast<int>(attribute->parameterDirection()));
}
