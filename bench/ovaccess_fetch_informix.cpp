// 100 000 rows of five columns (INTEGER, DECIMAL(10,2), VARCHAR(40),
// DATETIME YEAR TO SECOND, DATE) selected through the Informix adaptor's
// channel (selectAttributes:fetchSpecification:lock:entity: and
// fetchRowWithZone:, the adaptor loaded by its name) against a loop of the
// client stand-in's own declare, open and fetch calls into one descriptor
// of the same client types, in the same process. Both sides FETCH one row
// at a time, as the channel's row capacity of 1 makes it. The stand-in's
// servers live in a temporary directory made once per process and removed
// at exit; both loops check the row count.
//
// Where the time goes: the reference leaves the values in their C buffers;
// the channel makes five value objects a row (the decimal through its
// base-100 record, the datetime extended and turned into a calendar date,
// the day number into another) and a row dictionary, and releases them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "platform/informixclient/InformixClient.h"
#include "platform/sqlstandin/Server.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/Statement.h"

namespace {

constexpr long kRows = 100000;
constexpr const char* kSelect = "select ID, PRICE, NAME, CHANGED, OPENED from ITEM";

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

const char* kModel =
    "{name = Items; adaptorName = Informix; connectionDictionary = {dbName = \"items@srv\"; };"
    " entities = ({name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; externalType = INTEGER; valueClassName = KSNumber; valueType = i;},"
    "  {name = price; columnName = PRICE; externalType = DECIMAL; precision = 10; scale = 2;"
    "   valueClassName = KSDecimalNumber;},"
    "  {name = name; columnName = NAME; externalType = VARCHAR; width = 40; valueClassName = KSString;},"
    "  {name = changed; columnName = CHANGED; externalType = \"DATETIME YEAR TO SECOND\";"
    "   valueClassName = KSCalendarDate;},"
    "  {name = opened; columnName = OPENED; externalType = DATE; valueClassName = KSCalendarDate;});"
    " primaryKeyAttributes = (id);});}";

// The stand-in's root with one server and its filled database.
struct Standin {
  std::string root;
  std::string error;

  Standin() {
    char pattern[] = "/tmp/informix-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "no temporary directory";
      return;
    }
    root = pattern;
    setenv(sqlstandin::Server::rootVariable, root.c_str(), 1);
    sqlstandin::SqlError failure;
    if (!sqlstandin::Server::create("srv", {{"trusted_logon", "yes"}, {"engine", "online"}}, &failure) ||
        !sqlstandin::Server::open("srv", &failure)->createDatabase("items", sqlstandin::DatabaseKind::Logged,
                                                                   &failure)) {
      error = failure.message;
      return;
    }
    auto session = sqlstandin::Session::open({sqlstandin::Dialect::Informix, "srv", "items", "", ""}, &failure);
    if (!session || !fill(*session, &failure)) error = failure.message;
  }
  ~Standin() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }

  static bool fill(sqlstandin::Session& session, sqlstandin::SqlError* failure) {
    if (!session.execute("create table ITEM (ID integer, PRICE decimal(10,2), NAME varchar(40), "
                         "CHANGED datetime year to second, OPENED date)",
                         failure) ||
        !session.begin(failure))
      return false;
    auto insert = session.prepare("insert into ITEM values (?, ?, ?, ?, ?)", failure);
    if (!insert) return false;
    for (long i = 1; i <= kRows; ++i) {
      char changed[32], opened[16];
      std::snprintf(changed, sizeof changed, "20%02ld-%02ld-%02ld 10:%02ld:%02ld", i % 30, i % 12 + 1, i % 28 + 1,
                    i % 60, (i / 60) % 60);
      std::snprintf(opened, sizeof opened, "19%02ld-%02ld-%02ld", i % 100, i % 12 + 1, i % 28 + 1);
      insert->reset();
      if (!insert->bind(1, int64_t{i}, failure) || !insert->bind(2, static_cast<double>(i % 1000) + 0.25, failure) ||
          !insert->bind(3, "item " + std::to_string(i), failure) || !insert->bind(4, std::string(changed), failure) ||
          !insert->bind(5, std::string(opened), failure) ||
          insert->step(failure) == sqlstandin::Statement::Step::Error)
        return false;
    }
    return session.commit(failure);
  }
};

Standin& standin() {
  static Standin s;
  return s;
}

void BM_StandinFetchLoop(benchmark::State& state) {
  Standin& s = standin();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  if (_iqconnect("bench", "items@srv", nullptr, nullptr, 1) < 0 || _iqsetconnect("bench") < 0) {
    state.SkipWithError("the stand-in refused the connect");
    return;
  }
  int32_t id = 0;
  ifx_decimal price{};
  char name[41];
  ifx_datetime changed{};
  int32_t opened = 0;
  int16_t indicators[5];
  ifx_sqlvar entries[5] = {
      {IFX_C_LONG, 4, reinterpret_cast<char*>(&id), &indicators[0], nullptr},
      {IFX_C_DECIMAL, sizeof(ifx_decimal), reinterpret_cast<char*>(&price), &indicators[1], nullptr},
      {IFX_C_STRING, sizeof name, name, &indicators[2], nullptr},
      {IFX_C_DATETIME, 0x0E0A, reinterpret_cast<char*>(&changed), &indicators[3], nullptr},
      {IFX_C_DATE, 4, reinterpret_cast<char*>(&opened), &indicators[4], nullptr},
  };
  sqlda area{5, entries};
  for (auto _ : state) {
    ifx_named* statement = _iqlocate_cursor("BENCH_S");
    ifx_named* cursor = _iqlocate_cursor("BENCH_C");
    if (_iqnprep(statement, kSelect) < 0 || _iqcddcl(cursor, statement) < 0 || _iqdcopen(cursor, nullptr) < 0) {
      state.SkipWithError("the stand-in refused the select");
      break;
    }
    long rows = 0;
    double sum = 0;
    while (_iqcftch(cursor, &area) == 0) {
      ++rows;
      sum += id + price.count + name[0] + changed.value.count + opened;
    }
    benchmark::DoNotOptimize(sum);
    _iqclose(cursor);
    _iqfree(cursor);
    _iqfree(statement);
    if (rows != kRows) {
      state.SkipWithError("the stand-in's loop missed rows");
      break;
    }
  }
  _iqdisconnect();
}
BENCHMARK(BM_StandinFetchLoop)->Unit(benchmark::kMillisecond);

// The adaptor, its context and an open channel, made once.
struct Stack {
  OVAdaptorChannel* channel = nullptr;
  OVEntity* entity = nullptr;
  KSArray* attributes = nullptr;
  OVFetchSpecification* fetch = nullptr;
  std::string error;

  Stack() {
    Standin& s = standin();
    if (!s.error.empty()) {
      error = s.error;
      return;
    }
    KSDictionary* plist = ks::as<KSDictionary>(S(kModel)->propertyList());
    OVModel* model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithModel(model);
    if (!adaptor) {
      error = "no adaptor named Informix";
      return;
    }
    KSRetain(adaptor);
    OVAdaptorContext* context = KSRetain(adaptor->createAdaptorContext());
    channel = KSRetain(context->createAdaptorChannel());
    if (!channel) {
      error = "the adaptor made no channel";
      return;
    }
    channel->openChannel();
    entity = model->entityNamed(S("Item"));
    attributes = KSRetain(entity->attributes());
    fetch = KSRetain(OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        S("Item"), nullptr, nullptr));
  }
};

Stack& stack() {
  static Stack* s = [] {
    ks::AutoreleasePool pool;
    return new Stack;
  }();
  return *s;
}

void BM_ChannelFetchThroughInformix(benchmark::State& state) {
  Stack& s = stack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    s.channel->selectAttributes_fetchSpecification_lock_entity(s.attributes, s.fetch, NO, s.entity);
    long rows = 0;
    while (true) {
      ks::AutoreleasePool rowPool;
      KSMutableDictionary* row = s.channel->fetchRowWithZone(nullptr);
      if (!row) break;
      if (row->count() == 5) ++rows;
    }
    if (rows != kRows) {
      state.SkipWithError("the channel missed rows or values");
      break;
    }
  }
}
BENCHMARK(BM_ChannelFetchThroughInformix)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_ChannelFetchThroughInformix", "BM_StandinFetchLoop");

}  // namespace
