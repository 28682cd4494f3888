// The catalog queries of the adaptor's interface layer, by their texts:
// the server's version, a unique index's columns, the foreign keys; and
// what syscolumns reports of each column; the catalog's own tables, views'
// and procedures' owners, and procedures' texts in pieces.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/informixclient/tests/ClientTestFixture.h"
#include "platform/sqlstandin/Procedures.h"

namespace {

class Catalog : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    makeServer("srv", {{"engine", "online"}, {"version", "9.40.UC1"}});
    makeDatabase("srv", "db", "with log");
    ASSERT_EQ(_iqdisconnect(), 0);
    ASSERT_EQ(_iqconnect("joe", "db@srv", "joe", "secret", 1), 0) << message();
  }

  // A query with text parameters bound as fixed characters.
  static std::vector<std::string> query(const std::string& sql, const std::vector<std::string>& parameters) {
    std::vector<Entry> entries;
    for (const std::string& parameter : parameters) {
      entries.emplace_back(IFX_C_FIXCHAR, static_cast<int16_t>(parameter.size()), parameter.size() + 1);
      std::memcpy(entries.back().buffer.data(), parameter.data(), parameter.size());
    }
    Descriptor input(entries);
    return ClientTest::query(sql, &input.area);
  }
};

const char* const indexQuery =
    "select  idxname from informix.sysindexes, informix.systables where informix.systables.tabname = ? and "
    "informix.systables.tabid = informix.sysindexes.tabid and informix.systables.owner = ? and idxtype = 'U';";

const char* const columnQuery8 =
    "select colname from informix.sysindexes i,informix.systables t, informix.syscolumns c where t.tabname = ? and "
    "t.tabid = i.tabid and t.tabid = c.tabid and t.owner = ? and idxname = ? and ( (i.part1 = c.colno) or (i.part2 = "
    "c.colno) or (i.part3 = c.colno) or (i.part4 = c.colno) or (i.part5 = c.colno) or (i.part6 = c.colno) or (i.part7 "
    "= c.colno) or (i.part8 = c.colno))";

const char* const columnQuery16 =
    "select colname from informix.sysindexes i,informix.systables t, informix.syscolumns c where t.tabname = ? and "
    "t.tabid = i.tabid and t.tabid = c.tabid and t.owner = ? and idxname = ? and ( (i.part1 = c.colno) or (i.part2 = "
    "c.colno) or (i.part3 = c.colno) or (i.part4 = c.colno)or (i.part5 = c.colno)  or (i.part6 = c.colno) or "
    "(i.part7 = c.colno) or (i.part8 = c.colno) or (i.part9 = c.colno) or (i.part10 = c.colno) or (i.part11 = "
    "c.colno) or (i.part12 = c.colno) or (i.part13 = c.colno) or (i.part14 = c.colno) or(i.part15 = c.colno) or "
    "(i.part16 = c.colno))";

const char* const relationQuery =
    "select  r.constrid, 2, tabname, c.idxname, i.idxtype from informix.systables t, informix.sysreferences r, "
    "informix.sysconstraints c, informix.sysindexes i where (c.constrid = r.constrid and c.tabid = t.tabid and "
    "c.idxname = i.idxname) union select  r.constrid,1,tabname, c.idxname, i.idxtype from informix.systables t, "
    "informix.sysreferences r, informix.sysconstraints c, informix.sysindexes i where (c.constrid = r.primary and "
    "c.tabid = t.tabid and c.idxname = i.idxname) order by 1, 2";

}  // namespace

TEST_F(Catalog, TheVersionRowsOwnerBeginsWithTheMajorVersion) {
  EXPECT_EQ(ClientTest::query("select owner from informix.systables where tabid = 99"),
            std::vector<std::string>{"9.40.UC1"});
  exec("create table t (id integer)");
  EXPECT_EQ(ClientTest::query("select tabname, owner from informix.systables where tabid >= 100"),
            std::vector<std::string>{"t|joe"});
}

TEST_F(Catalog, AUniqueIndexGivesItsColumns) {
  exec("create table emp (id integer, dept integer, name varchar(20), badge integer)");
  exec("create index emp_name on emp (name)");
  exec("create unique index emp_key on emp (dept, badge)");
  EXPECT_EQ(query(indexQuery, {"emp", "joe"}), std::vector<std::string>{"emp_key"});
  EXPECT_EQ(query(indexQuery, {"emp", "someone"}), std::vector<std::string>{});
  for (const char* text : {columnQuery8, columnQuery16}) {
    std::vector<std::string> columns = query(text, {"emp", "joe", "emp_key"});
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(columns, (std::vector<std::string>{"badge", "dept"}));
  }
}

TEST_F(Catalog, AForeignKeyGivesItsTwoSides) {
  exec("create table dept (id integer not null, name varchar(20))");
  exec("ALTER TABLE dept ADD CONSTRAINT PRIMARY KEY (id)");
  exec("create table emp (id integer, dept integer)");
  exec("ALTER TABLE emp ADD CONSTRAINT (FOREIGN KEY (dept) REFERENCES dept(id))");
  std::vector<std::string> rows = ClientTest::query(relationQuery);
  ASSERT_EQ(rows.size(), 2u);
  std::string constraint = rows[0].substr(0, rows[0].find('|'));
  EXPECT_EQ(rows[0], constraint + "|1|dept|dept_pk|U");
  EXPECT_EQ(rows[1], constraint + "|2|emp|emp_fk1|D");
  // The foreign key's own index holds its column.
  EXPECT_EQ(query(columnQuery8, {"emp", "joe", "emp_fk1"}), std::vector<std::string>{"dept"});
}

TEST_F(Catalog, SyscolumnsEncodesTypesAsADescribeDoes) {
  exec("create table t (a decimal(8,2) not null, b varchar(255,10), c datetime year to second, d serial, e text)");
  EXPECT_EQ(ClientTest::query("select colname, colno, coltype, collength from informix.syscolumns c,"
                              " informix.systables t where t.tabname = 't' and c.tabid = t.tabid order by colno"),
            (std::vector<std::string>{"a|1|261|2050", "b|2|13|2815", "c|3|10|3594", "d|4|6|4", "e|5|12|64"}));
}

TEST_F(Catalog, SystablesListsTheCatalogBelowTheVersionRowAndViewsWithTheirOwners) {
  exec("create table t (id integer)");
  exec("create view v as select id from t");
  EXPECT_EQ(ClientTest::query("select tabname, owner, tabid from informix.systables where tabid < 99 and "
                              "tabname in ('systables', 'sysprocbody') order by tabid"),
            (std::vector<std::string>{"systables|informix|1", "sysprocbody|informix|7"}));
  EXPECT_EQ(ClientTest::query("select tabname, owner from informix.systables where tabid >= 100 order by tabname"),
            (std::vector<std::string>{"t|joe", "v|joe"}));
  exec("drop view v");
  EXPECT_EQ(ClientTest::query("select tabname from informix.systables where tabid >= 100"),
            std::vector<std::string>{"t"});
}

TEST_F(Catalog, ProceduresShowWithTheirOwnersAndTheirTextInPiecesOf256) {
  // 600 characters: pieces of 256, 256 and 88.
  std::string text = "create procedure long_one (a int) " + std::string(600 - 49, 'x') + " end procedure;";
  ASSERT_EQ(text.size(), 600u);
  exec(text);
  ASSERT_EQ(_iqdisconnect(), 0);
  ASSERT_EQ(_iqconnect("trusted", "db@srv", nullptr, nullptr, 1), 0) << message();
  exec("create procedure short_one () end procedure;");

  std::vector<std::string> procedures =
      ClientTest::query("select procname, owner, procid from sysprocedures order by procname");
  ASSERT_EQ(procedures.size(), 2u);
  EXPECT_EQ(procedures[0].substr(0, procedures[0].rfind('|')), "long_one|joe");
  EXPECT_NE(procedures[1].find("short_one|"), std::string::npos);
  EXPECT_EQ(procedures[1].find("short_one|joe"), std::string::npos) << "made by the process's own user";
  std::string id = procedures[0].substr(procedures[0].rfind('|') + 1);

  struct Case {
    int seqno;
    std::string piece;
  } cases[] = {{1, text.substr(0, 256)}, {2, text.substr(256, 256)}, {3, text.substr(512)}};
  // Read back by comparison: a fetched string holds at most 255 here.
  for (const Case& c : cases) {
    EXPECT_EQ(ClientTest::query("select count(*) from informix.sysprocbody where seqno = " + std::to_string(c.seqno) +
                                " and datakey = 'T' and procid in (" + id + ") and data = '" + c.piece + "'"),
              std::vector<std::string>{"1"})
        << c.seqno;
  }
  // Typed by its declaration, not by a first row's value: a short first
  // piece would make it VARCHAR(255) and cut the longer ones.
  sqlda* described = openQuery("select data from sysprocbody order by seqno desc");
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->sqlvar[0].sqltype, IFX_TEXT);
  std::free(described);
  closeQuery();
  EXPECT_EQ(ClientTest::query("select count(*) from sysprocbody where seqno = 4"), std::vector<std::string>{"0"});

  exec("drop procedure short_one");
  EXPECT_EQ(ClientTest::query("select procname from sysprocedures"), std::vector<std::string>{"long_one"});
}

TEST_F(Catalog, AProcedureAnswersToItsOwnerQualifiedName) {
  const char* text = "create procedure owned_one () returning int; end procedure;";
  sqlstandin::registerNativeProcedure({"owned_one", text, {}, {"int"}, nullptr});
  exec(text);
  ifx_named* statement = _iqlocate_cursor("owned");
  ASSERT_EQ(_iqnprep(statement, "EXECUTE PROCEDURE joe.owned_one ()"), 0) << message();
  sqlda* described = nullptr;
  EXPECT_EQ(_iqdescribe(statement, &described), 56) << message();
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->sqld, 1);
  std::free(described);
  _iqfree(statement);
}
