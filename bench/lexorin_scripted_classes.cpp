// What a scripted class costs compiled code: 100 sends from C++ of a
// one-argument script method (twice: of a class made from a script,
// answering its argument times two) against 100 calls of a one-argument
// Lua 5.4 function doing the same through lua_call, embedded in the same
// process; the same method compiled is there for the record. And
// valueForKey: of a script variable (a binding that reads the instance's
// scope slot) against valueForKey: of a compiled instance variable.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "bench_ratio.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/Tindle.h"

struct BenchCompiledTwice : KSObject {
  KS_CLASS_FACE(BenchCompiledTwice)
  id value;
};

namespace {

constexpr int kCalls = 100;

id compiledTwice(id, SEL, KSNumber* x) { return KSNumber::class_()->numberWithInt(x->intValue() * 2); }

}  // namespace

KS_CLASS_DEFINITION(BenchCompiledTwice, KSObject);
KS_REGISTER_CLASS(BenchCompiledTwice, {ks::method<compiledTwice>("twice:")}, {},
                  {ks::ivar<&BenchCompiledTwice::value>("value")});

namespace {

using ks::sel;

// An instance of the scripted class, its variable value set.
id scripted() {
  static id instance = [] {
    ks::AutoreleasePool pool;
    Class cls = LXSScriptedObject::class_()->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
        ks::str<"@interface BenchScriptedTwice : KSObject\n{\n    id value;\n}\n@end\n"
                "@implementation BenchScriptedTwice\n- twice:x\n{\n    return x * 2;\n}\n@end\n">(),
        Tindle::class_()->tindle(), nullptr, nullptr);
    id made = ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"init">());
    ks::send<void>(made, sel<"setValue:">(), ks::str<"held">());
    return made;
  }();
  return instance;
}

id compiled() {
  static id instance = [] {
    auto* made = ks::as<BenchCompiledTwice>(BenchCompiledTwice::class_()->alloc()->init());
    made->value = ks::str<"held">();
    return made;
  }();
  return instance;
}

lua_State* lua() {
  static lua_State* state = [] {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function twice(x) return x * 2 end\n");
    return L;
  }();
  return state;
}

void sendTwice(benchmark::State& state, id receiver) {
  ks::AutoreleasePool outer;
  KSNumber* argument = KSNumber::class_()->numberWithInt(21);
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < kCalls; i++) benchmark::DoNotOptimize(ks::send<id>(receiver, sel<"twice:">(), argument));
  }
}

}  // namespace

static void BM_ScriptedMethodFromCxx(benchmark::State& state) { sendTwice(state, scripted()); }
BENCHMARK(BM_ScriptedMethodFromCxx)->Unit(benchmark::kMicrosecond);

static void BM_CompiledMethodFromCxx(benchmark::State& state) { sendTwice(state, compiled()); }
BENCHMARK(BM_CompiledMethodFromCxx)->Unit(benchmark::kMicrosecond);

static void BM_LuaFunctionFromCxx(benchmark::State& state) {
  lua_State* L = lua();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; i++) {
      lua_getglobal(L, "twice");
      lua_pushinteger(L, 21);
      lua_call(L, 1, 1);
      benchmark::DoNotOptimize(lua_tointeger(L, -1));
      lua_pop(L, 1);
    }
  }
}
BENCHMARK(BM_LuaFunctionFromCxx)->Unit(benchmark::kMicrosecond);

static void BM_ValueForKeyOfScriptVariable(benchmark::State& state) {
  ks::AutoreleasePool pool;  // the binding built at the first read
  KSObject* object = ks::rootFace(scripted());
  KSString* key = ks::str<"value">();
  for (auto _ : state) benchmark::DoNotOptimize(object->valueForKey(key));
}
BENCHMARK(BM_ValueForKeyOfScriptVariable);

static void BM_ValueForKeyOfInstanceVariable(benchmark::State& state) {
  ks::AutoreleasePool pool;  // the binding built at the first read
  KSObject* object = ks::rootFace(compiled());
  KSString* key = ks::str<"value">();
  for (auto _ : state) benchmark::DoNotOptimize(object->valueForKey(key));
}
BENCHMARK(BM_ValueForKeyOfInstanceVariable);

TARVO_RATIO("BM_ScriptedMethodFromCxx", "BM_LuaFunctionFromCxx");
TARVO_RATIO("BM_CompiledMethodFromCxx", "BM_LuaFunctionFromCxx");
TARVO_RATIO("BM_ValueForKeyOfScriptVariable", "BM_ValueForKeyOfInstanceVariable");
