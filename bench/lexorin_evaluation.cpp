// What running Tindle costs next to Lua 5.4 embedded in the same process,
// the same loops in both: 10,000 turns of sum = sum + i * 2 + [counter
// next] (a compiled counter for the script, a method of a Lua table for
// Lua), and 10,000 sends to a compiled one-argument method (the same C++
// function reached from Lua through a C closure). The counter loop in
// plain C++ is there for the record.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bench_ratio.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"

struct BenchCounter : KSObject {
  KS_CLASS_FACE(BenchCounter)
  int count;
};

namespace {

constexpr int kTurns = 10000;

int counterNext(BenchCounter* self, SEL) { return ++self->count; }

// The one-argument function both languages reach.
__attribute__((noinline)) int twiceOf(int value) { return value * 2; }
int twice(id, SEL, int value) { return twiceOf(value); }

}  // namespace

KS_CLASS_DEFINITION(BenchCounter, KSObject);
KS_REGISTER_CLASS(BenchCounter, {ks::method<counterNext>("next"), ks::method<twice>("twice:")}, {});

namespace {

const char* const kScript =
    "- counterLoop:counter\n{\n    id sum = 0;\n    id i;\n    for (i = 0; i < 10000; i = i + 1)\n"
    "        sum = sum + i * 2 + [counter next];\n    return sum;\n}\n"
    "- sendLoop:target\n{\n    id r;\n    id i;\n    for (i = 0; i < 10000; i = i + 1)\n"
    "        r = [target twice:i];\n    return r;\n}\n";

struct Script {
  VLModule* module;
  LXSScope* scope;
  id object;
  Script() {
    Tindle* tindle = Tindle::class_()->tindle();
    LXSSource* source = LXSStringSource::class_()->alloc()->initWithString_syntacticUnit_scriptFlavor(
        KSString::class_()->stringWithCString(kScript), ks::str<"Module">(), tindle);
    module = ks::as<VLModule>(tindle->parseModuleForSource_inScope_useClassName_superClassName(
        source, Tindle::class_()->globalScope(), ks::str<"Looper">(), ks::str<"KSObject">()));
    KSRetain(module);
    object = BenchCounter::class_()->alloc()->init();
    scope = ks::as<LXSScope>(KSRetain(module->scopeForAwakeningSelf_inParentScope_debugger(
        object, Tindle::class_()->globalScope(), LXSDebugger::class_()->defaultDebugger())));
  }
  id call(const char* method, id argument) {
    return module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
        KSString::class_()->stringWithCString(method), object, 1, &argument, scope,
        LXSDebugger::class_()->defaultDebugger());
  }
};

Script& script() {
  static Script* s = [] {
    ks::AutoreleasePool pool;
    return new Script();
  }();
  return *s;
}

lua_State* lua() {
  static lua_State* state = [] {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, [](lua_State* L) -> int {
      lua_pushinteger(L, twiceOf(static_cast<int>(luaL_checkinteger(L, 1))));
      return 1;
    });
    lua_setglobal(L, "twice");
    luaL_dostring(L,
                  "counter = {n = 0}\n"
                  "function counter:next() self.n = self.n + 1; return self.n end\n"
                  "function counterLoop() local sum = 0; for i = 0, 9999 do sum = sum + i * 2 + counter:next() end "
                  "return sum end\n"
                  "function sendLoop() local r; for i = 0, 9999 do r = twice(i) end return r end\n");
    return L;
  }();
  return state;
}

void callLua(const char* function) {
  lua_State* L = lua();
  lua_getglobal(L, function);
  lua_call(L, 0, 1);
  benchmark::DoNotOptimize(lua_tointeger(L, -1));
  lua_pop(L, 1);
}

}  // namespace

static void BM_TindleCounterLoop(benchmark::State& state) {
  id counter = BenchCounter::class_()->alloc()->init();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(script().call("counterLoop:", counter));
  }
  KSRelease(counter);
}
BENCHMARK(BM_TindleCounterLoop)->Unit(benchmark::kMicrosecond);

static void BM_LuaCounterLoop(benchmark::State& state) {
  for (auto _ : state) callLua("counterLoop");
}
BENCHMARK(BM_LuaCounterLoop)->Unit(benchmark::kMicrosecond);

static void BM_CxxCounterLoop(benchmark::State& state) {
  auto* counter = ks::as<BenchCounter>(BenchCounter::class_()->alloc()->init());
  for (auto _ : state) {
    long long sum = 0;
    for (int i = 0; i < kTurns; i++) sum += i * 2 + ks::send<int>(counter, ks::sel<"next">());
    benchmark::DoNotOptimize(sum);
  }
  KSRelease(counter);
}
BENCHMARK(BM_CxxCounterLoop)->Unit(benchmark::kMicrosecond);

static void BM_TindleSendLoop(benchmark::State& state) {
  id target = BenchCounter::class_()->alloc()->init();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    benchmark::DoNotOptimize(script().call("sendLoop:", target));
  }
  KSRelease(target);
}
BENCHMARK(BM_TindleSendLoop)->Unit(benchmark::kMicrosecond);

static void BM_LuaSendLoop(benchmark::State& state) {
  for (auto _ : state) callLua("sendLoop");
}
BENCHMARK(BM_LuaSendLoop)->Unit(benchmark::kMicrosecond);

TARVO_RATIO("BM_TindleCounterLoop", "BM_LuaCounterLoop");
TARVO_RATIO("BM_TindleSendLoop", "BM_LuaSendLoop");
TARVO_RATIO("BM_CxxCounterLoop", "BM_LuaCounterLoop");
