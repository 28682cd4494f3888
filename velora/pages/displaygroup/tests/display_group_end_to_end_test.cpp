// The display group end to end: VLTestApplication on 127.0.0.1 serves its
// page Employees, whose settings file archives a group of ten a batch over
// a database data source of a SQLite file of 25 employees, read through the
// ODBC adaptor. curl follows the batch links round and posts the query
// form; the adaptor's debug lines show the statement and its bound value.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "velora/server/tests/test_application_support.h"

namespace {

using vltest::attribute;

using vltest::kPrefix;
// Debian's, which scripts/install-deps installs.
const char* const kPython = "/usr/bin/python3";

// Employee n's name: five begin with "Jo".
const char* const kNames[] = {"Ada",  "Ben",  "Cleo", "Dan",  "Joan",      "Eve",  "Finn", "Gus",  "Hana",
                              "John", "Ivy",  "Kai",  "Lea",  "Max",       "Jordan", "Nia", "Otto", "Pia",
                              "Quinn", "Josephine", "Rosa", "Sam", "Tove", "Uma", "Joy"};

// The rows a page lists: "<number> <name>" for each item, in order.
std::vector<std::string> rows(const std::string& page) {
  std::vector<std::string> found;
  for (size_t at = page.find("<li>"); at != std::string::npos; at = page.find("<li>", at + 1)) {
    size_t start = at + 4;
    found.push_back(page.substr(start, page.find("</li>", start) - start));
  }
  return found;
}

std::vector<std::string> expectedRows(int first, int last) {
  std::vector<std::string> expected;
  for (int n = first; n <= last; n++) expected.push_back(std::to_string(n) + " " + kNames[n - 1]);
  return expected;
}

// The href of the link whose text is label.
std::string link(const std::string& page, const std::string& label) {
  size_t end = page.find("\">" + label + "</A>");
  if (end == std::string::npos) end = page.find("\">" + label + "</a>");
  if (end == std::string::npos) return "";
  size_t start = page.rfind("href=\"", end);
  return start == std::string::npos ? "" : page.substr(start + 6, end - start - 6);
}

class VLDisplayGroupEndToEnd : public vltest::TestApplicationProcess {
 protected:
  void SetUp() override {
    vltest::TestApplicationProcess::SetUp();
    if (IsSkipped()) return;
    if (!vltest::haveProgram(kPython)) GTEST_SKIP() << "no python3 to make the database";
    std::string database = directory + "/staff.sqlite";
    std::string script =
        "import sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "c.execute('CREATE TABLE \"EMPLOYEE\" (\"NUMBER\" INTEGER NOT NULL PRIMARY KEY, \"NAME\" VARCHAR(40) NOT NULL)')\n"
        "for n, name in enumerate(sys.argv[2:], 1):\n"
        "    c.execute('INSERT INTO \"EMPLOYEE\" VALUES (?, ?)', (n, name))\n"
        "c.commit()\n";
    std::vector<std::string> args = {kPython, "-c", script, database};
    args.insert(args.end(), std::begin(kNames), std::end(kNames));
    int status = 1;
    std::string out = vltest::runProgram(args, directory + "/seed.out", nullptr, 20000, &status);
    ASSERT_EQ(status, 0) << out;
    std::ofstream(directory + "/odbc.ini") << "[VLTestStaff]\nDriver=SQLite3\nDatabase=" << database
                                           << "\nTimeout=5000\n";
    std::string wrapper = vltest::testApplicationWrapper();
    std::string ini = directory + "/odbc.ini";
    launch({{"VL_TEST_WRAPPER", wrapper.c_str()}, {"ODBCSYSINI", VL_TEST_ODBC_INI_DIR}, {"ODBCINI", ini.c_str()}},
           {"-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe", "-OVAdaptorDebugEnabled", "YES"});
  }

  std::string fetch(const std::string& path, const std::string& body = "") {
    return curl(path, body.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--data-binary", body});
  }
};

TEST_F(VLDisplayGroupEndToEnd, BatchesOfTenRoundAndAQueryOnTheDataSource) {
  std::string page = fetch(kPrefix + "/vc/Employees.vl");
  ASSERT_EQ(rows(page), expectedRows(1, 10)) << page << vltest::fileText(directory + "/app.out");
  EXPECT_NE(page.find("batch 1 of 3: 1 to 10"), std::string::npos) << page;
  struct Step {
    int first;
    int last;
    const char* heading;
  };
  const Step steps[] = {{11, 20, "batch 2 of 3: 11 to 20"}, {21, 25, "batch 3 of 3: 21 to 25"},
                        {1, 10, "batch 1 of 3: 1 to 10"}};
  for (const Step& step : steps) {
    std::string next = link(page, "next");
    ASSERT_FALSE(next.empty()) << page;
    page = fetch(next);
    EXPECT_EQ(rows(page), expectedRows(step.first, step.last)) << page;
    EXPECT_NE(page.find(step.heading), std::string::npos) << page;
  }
  std::string previous = link(page, "previous");
  ASSERT_FALSE(previous.empty()) << page;
  page = fetch(previous);
  EXPECT_EQ(rows(page), expectedRows(21, 25)) << page;

  // The query form: the text field is bound to queryMatch.name and the
  // button to qualifyDataSource, so the data source fetches again with the
  // case-insensitive match of Jo*.
  size_t form = page.find("<FORM");
  ASSERT_NE(form, std::string::npos) << page;
  std::string action = attribute(page.substr(form, page.find('>', form) - form + 1), "action");
  page = fetch(action, "name=Jo&find=Find");
  EXPECT_EQ(rows(page), (std::vector<std::string>{"5 Joan", "10 John", "15 Jordan", "20 Josephine", "25 Joy"}))
      << page;
  EXPECT_NE(page.find("batch 1 of 1: 1 to 5"), std::string::npos) << page;
  EXPECT_NE(page.find("value=\"Jo\""), std::string::npos) << page;

  // The adaptor's debug line of that select: on SQLite a case-insensitive
  // match is a GLOB whose letters each stand for every case of themselves,
  // with the pattern bound as [Jj][Oo]*.
  std::string log = vltest::fileText(directory + "/app.out");
  size_t line = log.find("GLOB ?");
  ASSERT_NE(line, std::string::npos) << log;
  std::string rest = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(rest.find("withBindings:(1:[Jj][Oo]*("), std::string::npos) << rest;
}

}  // namespace
