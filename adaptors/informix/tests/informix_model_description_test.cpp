// InformixChannel describing the stand-in's catalog: table names by each
// listing, entities of the listing, a model of chosen tables (names,
// owners, keys, locking, nullability, types, relationships both ways),
// the attributes and types of existing entities, and the model described
// used as a model: an editing context fetching through the adaptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "adaptors/informix/InformixChannel.h"
#include "informix_catalog_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol/tests/run_threads.h"
#include "platform/sqlstandin/Control.h"

namespace informix_model_description_test {

namespace {

using Strings = std::vector<std::string>;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSArray* array(std::initializer_list<const char*> items) {
  KSMutableArray* made = KSMutableArray::class_()->array();
  for (const char* item : items) made->addObject(S(item));
  return made;
}

Strings namesOf(KSArray* objects) {
  Strings names;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; ++i)
    names.push_back(::text(ks::send<KSString*>(objects->objectAtIndex(i), ks::sel<"name">())));
  return names;
}

Strings sortedNamesOf(KSArray* objects) {
  Strings names = namesOf(objects);
  std::sort(names.begin(), names.end());
  return names;
}

std::string joinsOf(OVRelationship* relationship) {
  std::string joins;
  KSArray* list = relationship ? relationship->joins() : nil;
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i) {
    auto* join = ks::as<OVJoin>(list->objectAtIndex(i));
    joins += (i ? ", " : "") + ::text(join->sourceAttribute()->entity()->name()) + "." +
             ::text(join->sourceAttribute()->name()) + "=" + ::text(join->destinationAttribute()->entity()->name()) +
             "." + ::text(join->destinationAttribute()->name());
  }
  return joins;
}

class InformixModelDescriptionTest : public InformixCatalogTest {
 protected:
  OVModel* describeTables(std::initializer_list<const char*> names) {
    return describer()->describeModelWithTableNames(array(names));
  }
};

const Strings kUserTables = {"joe.big_orders", "joe.customer", "joe.items", "joe.notes_log",
                             "joe.orders",     "ann.stock",    "joe.tags"};

TEST_F(InformixModelDescriptionTest, TableNamesFollowTheListingInForce) {
  // The catalog's own tables sort between stock and tags.
  Strings withCatalog(kUserTables.begin(), kUserTables.end() - 1);
  for (const char* table : {"syscolumns", "sysconstraints", "sysindexes", "sysprocbody", "sysprocedures",
                            "sysreferences", "systables"})
    withCatalog.push_back(std::string("informix.") + table);
  withCatalog.push_back("joe.tags");
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    const char* setSQL;
    Strings names;
  } cases[] = {
      {"default: user tables and views", {}, nullptr, kUserTables},
      {"system tables, not the version row", {{"InformixShowSystables", "YES"}}, nullptr, withCatalog},
      {"the setting ignores case", {{"InformixShowSystables", "yes"}}, nullptr, withCatalog},
      {"anything else is no", {{"InformixShowSystables", "ASK"}}, nullptr, kUserTables},
      {"a listing of the setting",
       {{"InformixInformixTableNamesSQL", "select tabname, owner from informix.systables where owner = 'ann'"}},
       nullptr,
       {"ann.stock"}},
      {"a listing set for the process",
       {},
       "select tabname, owner from informix.systables where tabname like 'ord%'",
       {"joe.orders"}},
      {"the one set wins over the setting",
       {{"InformixInformixTableNamesSQL", "select tabname, owner from informix.systables where owner = 'ann'"}},
       "select tabname, owner from informix.systables where tabname like 'ord%'",
       {"joe.orders"}},
  };
  for (const Case& c : cases) {
    for (auto [key, value] : c.settings) setDefault(key, value);
    if (c.setSQL) describer()->setInformixTableNamesSQL(S(c.setSQL));
    EXPECT_EQ(strings(describer()->describeTableNames()), c.names) << c.what;
    describer()->setInformixTableNamesSQL(nil);
    for (auto [key, value] : c.settings) removeDefault(key);
  }
}

TEST_F(InformixModelDescriptionTest, EntitiesOfTheListingTakeNamesAndOwnersByTheSettings) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> settings;
    const char* table;  // as listed
    std::string name, externalName;
  } cases[] = {
      {{}, "customer", "customer", "joe.customer"},
      {{{"InformixBeautify", "YES"}}, "customer", "Customer", "joe.customer"},
      {{{"InformixBeautify", "yes"}}, "customer", "customer", "joe.customer"},
      {{{"InformixShowTableOwner", "NO"}}, "stock", "stock", "stock"},
      {{{"InformixShowTableOwner", "yes"}}, "customer", "customer", "customer"},
      // A system table keeps its owner whatever the setting.
      {{{"InformixShowTableOwner", "NO"}, {"InformixShowSystables", "YES"}},
       "systables",
       "systables",
       "informix.systables"},
  };
  for (const Case& c : cases) {
    for (auto [key, value] : c.settings) setDefault(key, value);
    LogCapture log;
    describer()->setDebugEnabled(YES);
    KSArray* entities = describer()->describeEntities();
    describer()->setDebugEnabled(NO);
    OVEntity* found = nil;
    for (uint32_t i = 0; i < entities->count(); ++i) {
      auto* entity = ks::as<OVEntity>(entities->objectAtIndex(i));
      if (::text(entity->externalName()).find(c.table) != std::string::npos) found = entity;
    }
    ASSERT_NE(found, nullptr) << c.table;
    EXPECT_EQ(::text(found->name()), c.name);
    EXPECT_EQ(::text(found->externalName()), c.externalName);
    std::string owner = c.externalName == "informix.systables" ? "informix" : c.name == "stock" ? "ann" : "joe";
    EXPECT_EQ(::describe(found->userInfo()->objectForKey(S("InformixTableOwner"))), owner);
    EXPECT_EQ(found->attributes() ? found->attributes()->count() : 0u, 0u);
    std::string line = "tableName: >" + std::string(c.table) + "<, ownerName: >" + owner + "<, owner1_table: >" +
                       owner + "." + c.table + "<";
    EXPECT_EQ(log.count(line), 1u) << line;
    for (auto [key, value] : c.settings) removeDefault(key);
  }
}

TEST_F(InformixModelDescriptionTest, AModelOfChosenTablesHasKeysLockingTypesAndRelationships) {
  setDefault("InformixBeautify", "YES");
  uint64_t begun = calls("_iqbeginwork"), rolledBack = calls("_iqrollback"), committed = calls("_iqcommit");
  OVModel* model = describeTables({"customer", "orders", "items", "notes_log"});
  EXPECT_EQ(::text(model->adaptorName()), "Informix");
  EXPECT_EQ(::describe(model->connectionDictionary()->objectForKey(S("dbName"))), "shop@srv");
  EXPECT_EQ(sortedNamesOf(model->entities()), (Strings{"Customer", "Items", "Notes_log", "Orders"}));
  // Its catalog statements ran in a transaction rolled back.
  EXPECT_EQ(calls("_iqbeginwork") - begun, 1u);
  EXPECT_EQ(calls("_iqrollback") - rolledBack, 1u);
  EXPECT_EQ(calls("_iqcommit") - committed, 0u);
  EXPECT_EQ(describer()->adaptorContext()->transactionNestingLevel(), 0u);

  OVEntity* customer = model->entityNamed(S("Customer"));
  OVEntity* orders = model->entityNamed(S("Orders"));
  OVEntity* items = model->entityNamed(S("Items"));
  ASSERT_TRUE(customer && orders && items);
  EXPECT_EQ(::text(customer->externalName()), "customer");
  EXPECT_EQ(::describe(customer->userInfo()->objectForKey(S("InformixTableOwner"))), "joe");
  EXPECT_NE(orders->attributeNamed(S("Order_num")), nullptr);

  // The first unique index is the key, its columns in the index's order.
  EXPECT_EQ(namesOf(customer->primaryKeyAttributes()), Strings{"Customer_num"});
  EXPECT_EQ(namesOf(items->primaryKeyAttributes()), (Strings{"Order_num", "Item_num"}));
  EXPECT_EQ(model->entityNamed(S("Notes_log"))->primaryKeyAttributes(), nullptr);

  EXPECT_EQ(sortedNamesOf(customer->attributesUsedForLocking()),
            (Strings{"Balance", "Customer_num", "Fname", "Lname"}));
  struct Column {
    const char* attribute;
    std::string shape;
    const char* valueClass;
  } columns[] = {
      {"Customer_num", "Customer_num customer_num INTEGER 0 0 0 notnull", "KSNumber"},
      {"Fname", "Fname fname VARCHAR 20 0 0 null", "KSString"},
      {"Lname", "Lname lname CHAR 15 0 0 notnull", "KSString"},
      {"Balance", "Balance balance DECIMAL 0 8 2 null", "KSDecimalNumber"},
      {"Photo", "Photo photo BYTE 0 0 0 null", "KSData"},
      {"Notes", "Notes notes TEXT 0 0 0 null", "KSString"},
  };
  for (const Column& c : columns) {
    OVAttribute* attribute = customer->attributeNamed(S(c.attribute));
    std::string made = shape(attribute);
    EXPECT_EQ(made.substr(0, made.rfind(' ')), c.shape);
    EXPECT_EQ(::text(attribute ? attribute->valueClassName() : nil), c.valueClass) << c.attribute;
  }

  // The foreign key read both ways.
  OVRelationship* toCustomer = orders->relationshipNamed(S("toCustomer"));
  OVRelationship* toOrders = customer->relationshipNamed(S("toOrders"));
  ASSERT_TRUE(toCustomer && toOrders);
  EXPECT_FALSE(toCustomer->isToMany());
  EXPECT_TRUE(toOrders->isToMany());
  EXPECT_EQ(joinsOf(toCustomer), "Orders.Customer_num=Customer.Customer_num");
  EXPECT_EQ(joinsOf(toOrders), "Customer.Customer_num=Orders.Customer_num");
  EXPECT_EQ(toOrders->destinationEntity(), orders);

  // Described again, the relationships are replaced by name.
  describer()->_describeRelationshipsForModel_withBeautify(model, YES);
  EXPECT_EQ(namesOf(customer->relationships()), Strings{"toOrders"});
  EXPECT_NE(customer->relationshipNamed(S("toOrders")), toOrders);
  EXPECT_EQ(joinsOf(customer->relationshipNamed(S("toOrders"))), "Customer.Customer_num=Orders.Customer_num");
  EXPECT_EQ(namesOf(orders->relationships()), Strings{"toCustomer"});
}

TEST_F(InformixModelDescriptionTest, NamesAreLookedUpUnderTheirOwnerOrTheUsersAndShownByTheSetting) {
  struct Case {
    const char* given;
    const char* showOwner;     // nil: the default (YES)
    const char* externalName;  // nil: no entity
  } cases[] = {
      {"customer", nullptr, "customer"},
      {"joe.customer", nullptr, "joe.customer"},
      {"joe.customer", "NO", "customer"},
      {"ann.stock", "YES", "ann.stock"},
      {"stock", nullptr, nullptr},  // ann's, not the user's
      {"joe.gone", nullptr, nullptr},
      {"o'x.customer", nullptr, nullptr},
      {"customer' or '1'='1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    if (c.showOwner) setDefault("InformixShowTableOwner", c.showOwner);
    OVModel* model = nullptr;
    Raised raised = raisedBy([&] { model = describer()->describeModelWithTableNames(array({c.given})); });
    EXPECT_EQ(raised.name, "") << c.given << ": " << raised.reason;
    KSArray* entities = model ? model->entities() : nil;
    if (c.externalName) {
      ASSERT_EQ(entities ? entities->count() : 0u, 1u) << c.given;
      EXPECT_EQ(::text(ks::as<OVEntity>(entities->objectAtIndex(0))->externalName()), c.externalName) << c.given;
    } else {
      EXPECT_EQ(entities ? entities->count() : 0u, 0u) << c.given;
    }
    if (c.showOwner) removeDefault("InformixShowTableOwner");
  }
  // No name reached a statement's text: the column query binds them.
  Strings log = sent();
  size_t columnQueries = 0;
  for (const std::string& statement : log) {
    EXPECT_EQ(statement.find("o'x"), std::string::npos) << statement;
    EXPECT_EQ(statement.find("'1'='1"), std::string::npos) << statement;
    if (statement.find("select colname, coltype, collength, t.tabid") == 0) {
      ++columnQueries;
      EXPECT_NE(statement.find("where t.tabname = ? and t.owner = ?"), std::string::npos) << statement;
    }
  }
  EXPECT_EQ(columnQueries, std::size(cases));
}

TEST_F(InformixModelDescriptionTest, EdgesOfAModel) {
  OVModel* empty = describer()->describeModelWithTableNames(KSArray::class_()->array());
  EXPECT_EQ(empty->entities() ? empty->entities()->count() : 0u, 0u);
  EXPECT_EQ(::text(empty->adaptorName()), "Informix");

  // A column that is the only part of two indexes is one attribute.
  OVModel* model = describeTables({"tags"});
  OVEntity* tags = model->entityNamed(S("tags"));
  ASSERT_NE(tags, nullptr);
  EXPECT_EQ(sortedNamesOf(tags->attributes()), (Strings{"label", "tag_id"}));
  EXPECT_EQ(namesOf(tags->primaryKeyAttributes()), Strings{"tag_id"});
  EXPECT_EQ(describer()->describeRelationshipsForEntity(tags), nullptr);

  // A view has columns and no index: an entity without a key.
  OVEntity* view = describeTables({"big_orders"})->entityNamed(S("big_orders"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(sortedNamesOf(view->attributes()), (Strings{"order_num", "total"}));
  EXPECT_EQ(view->primaryKeyAttributes(), nullptr);
}

TEST_F(InformixModelDescriptionTest, AClosedChannelRefusesToDescribe) {
  InformixChannel* closed = channelFor("joe", "secret");
  closed->closeChannel();
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setExternalName(S("joe.customer"));
  std::function<void()> operations[] = {
      [&] { closed->describeTableNames(); },
      [&] { closed->describeEntities(); },
      [&] { closed->describeModelWithTableNames(array({"customer"})); },
      [&] { closed->describeAttributesForEntity(entity); },
      [&] { closed->describeStoredProcedureNames(); },
      [&] {
        closed->addStoredProceduresNamed_toModel(array({"add_payment"}),
                                                 OVModel::class_()->alloc()->init()->autorelease());
      },
  };
  for (const auto& operation : operations) {
    Raised raised = raisedBy(operation);
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    EXPECT_NE(raised.reason.find("must be open"), std::string::npos) << raised.reason;
  }
}

TEST_F(InformixModelDescriptionTest, ArgumentsOfTheWrongKindRaise) {
  KSArray* numbers = KSArray::class_()->arrayWithObject(ks::toId(KSNumber::class_()->numberWithInt(7)));
  std::function<void()> operations[] = {
      [&] { describer()->arrayOfDictForSQLString(nullptr); },
      [&] { describer()->describeModelWithTableNames(numbers); },
      [&] {
        describer()->addStoredProceduresNamed_toModel(numbers, OVModel::class_()->alloc()->init()->autorelease());
      },
  };
  for (const auto& operation : operations) EXPECT_EQ(raisedBy(operation).name, "KSInvalidArgumentException");
  // The channel is usable afterwards.
  EXPECT_EQ(strings(describer()->describeTableNames()), kUserTables);
}

TEST_F(InformixModelDescriptionTest, AttributesOfExistingEntitiesAreDescribedAndTheirTypesRead) {
  struct Case {
    const char* externalName;
    const char* owner;  // user info; nil for none
    Strings attributes;
  } cases[] = {
      {"joe.customer", nullptr, {"balance", "customer_num", "fname", "lname", "notes", "photo"}},
      {"stock", "ann", {"description", "stock_num"}},
      {"stock", nullptr, {}},  // looked up under the user
      {"joe.gone", nullptr, {}},
  };
  for (const Case& c : cases) {
    OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
    entity->setExternalName(S(c.externalName));
    if (c.owner)
      entity->setUserInfo(KSDictionary::class_()->dictionaryWithObject_forKey(S(c.owner), S("InformixTableOwner")));
    LogCapture log;
    describer()->setDebugEnabled(YES);
    KSArray* described = describer()->describeAttributesForEntity(entity);
    describer()->setDebugEnabled(NO);
    EXPECT_EQ(sortedNamesOf(described), c.attributes) << c.externalName;
    EXPECT_EQ(entity->attributes() ? entity->attributes()->count() : 0u, 0u) << "not added";
    if (!c.attributes.empty()) {
      EXPECT_EQ(log.count("describeAttributesForEntity: columnname: >" + c.attributes.front() + "<, dbType: "), 1u);
    }
  }

  auto untyped = [](OVEntity* entity, const char* name, const char* column) {
    OVAttribute* attribute = OVAttribute::class_()->alloc()->init()->autorelease();
    attribute->setName(S(name));
    attribute->setColumnName(S(column));
    entity->addAttribute(attribute);
    return attribute;
  };
  OVEntity* customer = OVEntity::class_()->alloc()->init()->autorelease();
  customer->setName(S("Customer"));
  customer->setExternalName(S("joe.customer"));
  OVAttribute* balance = untyped(customer, "b", "balance");
  OVAttribute* first = untyped(customer, "f", "fname");
  OVAttribute* other = untyped(customer, "x", "not_there");
  EXPECT_TRUE(describer()->readTypesForEntity(customer));
  EXPECT_EQ(::text(balance->externalType()) + " " + ::text(balance->valueClassName()), "DECIMAL KSDecimalNumber");
  EXPECT_EQ(::text(first->externalType()) + " " + ::text(first->valueClassName()), "VARCHAR KSString");
  EXPECT_EQ(other->externalType(), nullptr);

  OVAttribute* lname = untyped(customer, "l", "lname");
  EXPECT_TRUE(describer()->readTypeForAttribute(lname));
  EXPECT_EQ(::text(lname->externalType()), "CHAR");
  EXPECT_FALSE(describer()->readTypeForAttribute(other));

  OVEntity* gone = OVEntity::class_()->alloc()->init()->autorelease();
  gone->setExternalName(S("joe.gone"));
  untyped(gone, "a", "a");
  EXPECT_FALSE(describer()->readTypesForEntity(gone));
}

TEST_F(InformixModelDescriptionTest, TheModelDescribedFetchesThroughTheAdaptor) {
  setDefault("InformixBeautify", "YES");
  OVModel* model = describeTables({"customer", "orders"});
  for (const char* sql : {"insert into customer (customer_num, fname, lname) values (1, 'Ann', 'Ames')",
                          "insert into customer (customer_num, fname, lname) values (2, 'Bo', 'Berg')",
                          "insert into customer (customer_num, fname, lname) values (3, 'Cy', 'Cole')",
                          "insert into orders (order_num, customer_num, total) values (10, 1, 5.5)",
                          "insert into orders (order_num, customer_num, total) values (11, 1, 7)",
                          "insert into orders (order_num, customer_num, total) values (12, 2, 1)"})
    runOn("srv", "shop", sql);
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(model);
  OVDatabaseContext* dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  KSArray* sorts = KSArray::class_()->arrayWithObject(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(S("Customer_num"), ks::sel<"compareAscending:">()));
  KSArray* customers = ec->objectsWithFetchSpecification(
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S("Customer"), nullptr,
                                                                                               sorts));
  Strings seen;
  for (uint32_t i = 0; i < customers->count(); ++i) {
    id customer = customers->objectAtIndex(i);
    std::string line = ::describe(ks::rootFace(customer)->valueForKey(S("Fname"))) + ":";
    auto* orders = ks::as<KSArray>(ks::rootFace(customer)->valueForKey(S("toOrders")));
    Strings numbers;
    for (uint32_t j = 0; j < orders->count(); ++j)
      numbers.push_back(::describe(ks::rootFace(orders->objectAtIndex(j))->valueForKey(S("Order_num"))));
    std::sort(numbers.begin(), numbers.end());
    for (const std::string& number : numbers) line += " " + number;
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (Strings{"Ann: 10 11", "Bo: 12", "Cy:"}));
  KSRelease(ec);
  dbc->_forceDisconnect();
  KSRelease(dbc);
  KSRelease(database);
}

// The listing set for the process is one value that any thread may set
// or read.
class InformixTableListingThreadTest : public InformixTest {};

TEST_F(InformixTableListingThreadTest, TheListingSetForTheProcessIsSetAndReadFromThreads) {
  auto* channel = ks::as<InformixChannel>(
      informixAdaptor({{"dbName", "shop@srv"}})->createAdaptorContext()->createAdaptorChannel());
  channel->setInformixTableNamesSQL(S("select tabname, owner from informix.systables"));
  std::atomic<int> foreign{0};
  runOnThreads(4, [&](int thread) {
    for (int i = 0; i < 200; ++i) {
      if (i % 2 == 0) {
        std::string sql = "select tabname, owner from informix.systables where tabid > " + std::to_string(thread);
        channel->setInformixTableNamesSQL(S(sql.c_str()));
      } else if (::text(channel->informixTableNamesSQL()).rfind("select tabname, owner from informix.systables", 0) !=
                 0) {
        ++foreign;
      }
    }
  });
  EXPECT_EQ(foreign.load(), 0);
  channel->setInformixTableNamesSQL(nil);
  EXPECT_NE(::text(channel->informixTableNamesSQL()).find("(tabid > 99)"), std::string::npos);
}

}  // namespace

}  // namespace informix_model_description_test
