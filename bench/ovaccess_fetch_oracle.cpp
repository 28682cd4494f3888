// 100 000 rows of five columns (NUMBER(10), NUMBER(10,2), VARCHAR2(40),
// DATE, CHAR(8)) fetched through the Oracle adaptor's channel on the
// call-interface stand-in with fetchRowWithZone: at the default fetch
// buffer, against a loop of the stand-in's own oexfet and ofen into the
// same defines (the client types, slot lengths and rows per call the
// adaptor's columns chose). The same query at one row a call is reported
// beside them without a goal: a stand-in call costs no round trip, so it
// says little about a server. The stand-in's server lives in a temporary
// directory made once per process and removed at exit; every loop checks
// the row count, so a fetch that lost rows reports an error.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleColumn.h"
#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/oraclecall/OracleCall.h"
#include "platform/sqlstandin/Server.h"

namespace {

constexpr uint32_t kRows = 100000;
const char* kSelect = "select N, AMOUNT, NAME, MADE, CODE from BENCH";

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

// The module is loaded by name, never linked: its faces describe the
// layout of its objects, and every message goes by selector.
template <class T>
T* layoutOf(id object) {
  return reinterpret_cast<T*>(object);
}

OVAttribute* attribute(const char* name, const char* valueClass, const char* valueType, const char* type,
                       uint32_t width, uint32_t precision, int32_t scale) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init();
  made->setName(S(name));
  made->setColumnName(S(name));
  made->setValueClassName(S(valueClass));
  if (valueType) made->setValueType(S(valueType));
  made->setExternalType(S(type));
  made->setWidth(width);
  made->setPrecision(precision);
  made->setScale(scale);
  return made;
}

struct Define {
  int clientType;
  int length;
};

// The server, its filled table and one open channel, made once.
struct Stack {
  std::string root;
  std::string error;
  OVAdaptorChannel* channel = nullptr;
  KSArray* attributes = nullptr;
  std::vector<Define> defines;
  uint32_t rowCapacity = 0;

  Stack() {
    char pattern[] = "/tmp/oracle-fetch-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "no temporary directory";
      return;
    }
    root = pattern;
    setenv(sqlstandin::Server::rootVariable, root.c_str(), 1);
    setenv("TARVO_ORACLECALL_SERVER", "ora", 1);
    sqlstandin::SqlError failure;
    std::optional<sqlstandin::Server> server;
    if (!sqlstandin::Server::create("ora", {{"database", "db"}}, &failure) ||
        !(server = sqlstandin::Server::open("ora", &failure)) ||
        !server->createDatabase("db", sqlstandin::DatabaseKind::Logged, &failure) ||
        !server->addUser("scott", "tiger", &failure)) {
      error = failure.message;
      return;
    }
    if (!fill()) return;
    OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(S("Oracle"));
    KSMutableDictionary* connection = KSMutableDictionary::class_()->dictionary();
    connection->setObject_forKey(S("scott"), S("userName"));
    connection->setObject_forKey(S("tiger"), S("password"));
    adaptor->setConnectionDictionary(connection);
    OVAdaptorContext* context = adaptor->createAdaptorContext();
    channel = context->createAdaptorChannel()->retain();
    channel->openChannel();
    KSMutableArray* list = KSMutableArray::class_()->alloc()->init();
    list->addObject(attribute("N", "KSNumber", "i", "NUMBER", 0, 10, 0));
    list->addObject(attribute("AMOUNT", "KSDecimalNumber", nullptr, "NUMBER", 0, 10, 2));
    list->addObject(attribute("NAME", "KSString", nullptr, "VARCHAR2", 40, 0, 0));
    list->addObject(attribute("MADE", "KSCalendarDate", nullptr, "DATE", 0, 0, 0));
    list->addObject(attribute("CODE", "KSString", nullptr, "CHAR", 8, 0, 0));
    attributes = list;
    // The defines the adaptor chooses, read from its columns.
    channel->evaluateExpression(OVSQLExpression::class_()->expressionForString(S(kSelect)));
    channel->setAttributesToFetch(attributes);
    auto* oracle = layoutOf<OracleChannel>(channel);
    rowCapacity = oracle->_rowCapacity;
    for (uint32_t i = 0; i < oracle->_selectedColumns->count(); i++) {
      auto* column = layoutOf<OracleConcreteColumn>(oracle->_selectedColumns->objectAtIndex(i));
      defines.push_back({column->_clientType, column->_columnLength});
    }
    channel->cancelFetch();
  }

  ~Stack() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  // One insert parsed once and run for every row, in one transaction.
  bool fill() {
    OracleLogonArea lda{};
    OracleHostArea hda{};
    OracleCursorArea cda{};
    const std::string create =
        "create table BENCH (N NUMBER(10), AMOUNT NUMBER(10,2), NAME VARCHAR2(40), MADE DATE, CODE CHAR(8))";
    const std::string insert = "insert into BENCH values (:N, :A, :S, :D, :C)";
    int32_t n = 0;
    double amount = 0;
    char name[48], made[] = "2020-01-02 03:04:05", code[] = "CODE";
    bool ok = orlon(&lda, &hda, "scott/tiger", -1, nullptr, -1, 0) == 0 &&
              oopen(&cda, &lda, nullptr, 0, -1, nullptr, -1) == 0 &&
              oparse(&cda, create.data(), static_cast<int32_t>(create.size()), 1, 1) == 0 && oexec(&cda) == 0 &&
              oparse(&cda, insert.data(), static_cast<int32_t>(insert.size()), 1, 1) == 0;
    auto bind = [&](const char* variable, void* buffer, int length, int type) {
      return obndra(&cda, variable, -1, buffer, length, type, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0,
                    0) == 0;
    };
    ok = ok && bind(":N", &n, 4, ORACLECALL_INTEGER) && bind(":A", &amount, 8, ORACLECALL_DOUBLE) &&
         bind(":S", name, sizeof name, ORACLECALL_CSTRING) && bind(":D", made, sizeof made, ORACLECALL_CSTRING) &&
         bind(":C", code, sizeof code, ORACLECALL_CSTRING);
    for (uint32_t i = 1; ok && i <= kRows; i++) {
      n = static_cast<int32_t>(i);
      amount = i * 0.25;
      snprintf(name, sizeof name, "item %u", i);
      ok = oexec(&cda) == 0;
    }
    ok = ok && ocom(&lda) == 0;
    if (!ok) error = "the table could not be filled";
    oclose(&cda);
    ologof(&lda);
    return ok;
  }

  // The rows of one fetch through the channel.
  uint32_t fetchThroughChannel() {
    ks::AutoreleasePool outer;
    channel->evaluateExpression(OVSQLExpression::class_()->expressionForString(S(kSelect)));
    channel->setAttributesToFetch(attributes);
    uint32_t rows = 0;
    for (bool more = true; more;) {
      ks::AutoreleasePool pool;
      for (int i = 0; i < 1000 && more; i++) {
        more = channel->fetchRowWithZone(nullptr) != nullptr;
        if (more) rows++;
      }
    }
    return rows;
  }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

void BM_RawCallFetchLoop(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  OracleLogonArea lda{};
  OracleHostArea hda{};
  OracleCursorArea cda{};
  orlon(&lda, &hda, "scott/tiger", -1, nullptr, -1, 0);
  oopen(&cda, &lda, nullptr, 0, -1, nullptr, -1);
  uint32_t capacity = s.rowCapacity;
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<std::vector<int16_t>> indicators(s.defines.size(), std::vector<int16_t>(capacity));
  std::vector<std::vector<uint16_t>> lengths(s.defines.size(), std::vector<uint16_t>(capacity));
  std::vector<std::vector<uint16_t>> codes(s.defines.size(), std::vector<uint16_t>(capacity));
  for (const Define& define : s.defines) buffers.emplace_back(static_cast<size_t>(define.length) * capacity);
  const std::string select = kSelect;
  for (auto _ : state) {
    oparse(&cda, select.data(), static_cast<int32_t>(select.size()), 1, 1);
    for (size_t i = 0; i < s.defines.size(); i++)
      odefin(&cda, static_cast<int>(i + 1), buffers[i].data(), s.defines[i].length, s.defines[i].clientType, -1,
             indicators[i].data(), nullptr, -1, -1, lengths[i].data(), codes[i].data());
    int code = oexfet(&cda, capacity, 0, 0);
    while (code == 0) code = ofen(&cda, static_cast<int>(capacity));
    benchmark::DoNotOptimize(buffers[0].data());
    if (code != ORACLECALL_NO_MORE_ROWS || cda.rowsProcessed != kRows) {
      state.SkipWithError("the raw loop missed rows");
      break;
    }
  }
  oclose(&cda);
  ologof(&lda);
}
BENCHMARK(BM_RawCallFetchLoop)->Unit(benchmark::kMillisecond);

void BM_ChannelFetchRows(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (s.fetchThroughChannel() != kRows) {
      state.SkipWithError("the channel missed rows");
      break;
    }
  }
}
BENCHMARK(BM_ChannelFetchRows)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_ChannelFetchRows", "BM_RawCallFetchLoop");

void BM_ChannelFetchRowsOneACall(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // A buffer smaller than a row: one row a call.
  ks::send<void>(s.channel, ks::sel<"setFetchBufferLength:">(), uint32_t{1});
  for (auto _ : state) {
    if (s.fetchThroughChannel() != kRows) {
      state.SkipWithError("the channel missed rows");
      break;
    }
  }
  ks::send<void>(s.channel, ks::sel<"setFetchBufferLength:">(), static_cast<uint32_t>(4 * 4096));
}
BENCHMARK(BM_ChannelFetchRowsOneACall)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_ChannelFetchRowsOneACall", "BM_RawCallFetchLoop");

}  // namespace
