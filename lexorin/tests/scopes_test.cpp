// Tests of the scopes: declaration, lookup and assignment along the chain
// and their errors, the null value, copies, the root, object scopes on a
// module's table, the lookup parent of method scopes, loops that end at a
// method, the reference count kept in the scope, a variable node that
// keeps finding its variable while the scopes it runs under change shape,
// names of the 8-bit string classes finding each other, and a nil
// variable and super's "self" read as the scope classes' methods answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLModule.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLScope.h"
#include "lexorin_fixtures.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "runtime/ks_runtime.h"

namespace {


template <class Scope = LXSScope>
Scope* scopeUnder(LXSScope* parent) {
  return ks::as<Scope>(Scope::class_()->alloc()->initWithParentScope(parent)->autorelease());
}

LXSScope* root() { return LXSScope::class_()->alloc()->init()->autorelease(); }

TEST(Scopes, DeclareLookUpAndAssignAlongTheChain) {
  ks::AutoreleasePool pool;
  LXSScope* outer = root();
  outer->declareKey_type_initialValue(S("x"), objectType(), S("outer"));
  outer->declareKey_type_initialValue(S("empty"), objectType(), nullptr);
  LXSScope* inner = scopeUnder(outer);
  inner->declareKey_type_initialValue(S("x"), objectType(), S("inner"));

  EXPECT_EQ(describe(inner->valueForKey(S("x"))), "inner");
  EXPECT_EQ(inner->valueForKey(S("empty")), nullptr);
  EXPECT_TRUE(inner->hasKey(S("empty")));
  EXPECT_FALSE(inner->hasKey(S("missing")));
  inner->takeValue_forKey(S("set"), S("empty"));  // reaches the outer scope
  EXPECT_EQ(describe(outer->valueForKey(S("empty"))), "set");
  inner->takeValue_forKey(nullptr, S("x"));
  EXPECT_EQ(inner->valueForKey(S("x")), nullptr);
  EXPECT_TRUE(inner->hasKey(S("x")));
  EXPECT_EQ(describe(outer->valueForKey(S("x"))), "outer");
  inner->undeclareKey(S("x"));
  EXPECT_EQ(describe(inner->valueForKey(S("x"))), "outer");

  const struct {
    const char* what;
    std::function<void()> block;
    const char* reason;
  } errors[] = {
      {"read", [&] { inner->valueForKey(S("missing")); }, "Accessing undeclared variable 'missing'"},
      {"write", [&] { inner->takeValue_forKey(S("v"), S("missing")); }, "Setting undeclared variable 'missing'"},
      {"redefine", [&] { outer->declareKey_type_initialValue(S("x"), objectType(), S("again")); },
       "Redefinition of variable 'x'"},
  };
  for (const auto& e : errors) {
    Raised raised = raisedBy(e.block);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << e.what;
    EXPECT_EQ(raised.reason, e.reason) << e.what;
  }
  EXPECT_EQ(describe(outer->valueForKey(S("x"))), "outer");
  EXPECT_FALSE(outer->hasKey(S("missing")));
}

TEST(Scopes, TypesCopiesRootsAndDescriptions) {
  ks::AutoreleasePool pool;
  LXSScope* plain = root();
  plain->declareKey_type_initialValue(S("a"), objectType(), S("1"));
  EXPECT_EQ(plain->variableTypes()->count(), 0u);
  LXSScope::class_()->setKeepsVariableTypes(YES);
  plain->declareKey_type_initialValue(S("b"), objectType(), nullptr);
  LXSScope::class_()->setKeepsVariableTypes(NO);
  EXPECT_EQ(plain->variableTypes()->objectForKey(S("b")), objectType());
  LXSScope* typed = LXSTypedScope::class_()->alloc()->init()->autorelease();
  typed->declareKey_type_initialValue(S("t"), objectType(), nullptr);
  EXPECT_EQ(typed->variableTypes()->objectForKey(S("t")), objectType());
  EXPECT_FALSE(LXSScope::class_()->keepsVariableTypes());

  LXSScope* child = scopeUnder(plain);
  child->declareKey_type_initialValue(S("c"), objectType(), S("3"));
  auto* copy = ks::as<LXSScope>(child->copy())->autorelease();
  EXPECT_EQ(copy->parentScope(), nullptr);
  EXPECT_EQ(describe(copy->valueForKey(S("c"))), "3");
  EXPECT_EQ(raisedBy([&] { copy->valueForKey(S("a")); }).reason, "Accessing undeclared variable 'a'");
  copy->takeValue_forKey(S("changed"), S("c"));
  EXPECT_EQ(describe(child->valueForKey(S("c"))), "3");
  auto* typesCopy = ks::as<LXSScope>(plain->copy())->autorelease();
  EXPECT_EQ(typesCopy->variableTypes()->objectForKey(S("b")), objectType());

  LXSScope* deep = plain;
  for (int i = 0; i < 5; i++) deep = scopeUnder(deep);
  EXPECT_EQ(deep->globalScope(), plain);
  EXPECT_EQ(plain->globalScope(), plain);
  EXPECT_EQ(text(plain->name()), "Global");
  EXPECT_EQ(text(deep->name()), "Generic");

  char parent[32];
  snprintf(parent, sizeof parent, "0x%llx", static_cast<unsigned long long>(ks::pointerBits(plain)));
  EXPECT_EQ(describe(child), std::string("Self:(c) Parent:") + parent);
  EXPECT_EQ(describe(root()), "Self:() Parent:0x0");
}

// The first slots live inside the scope and the rest in a block of its
// zone: every count of declarations across that boundary keeps each value,
// removes the one undeclared in place, and copies into a scope of its own.
TEST(Scopes, EveryCountOfDeclarationsKeepsItsValuesAndCopies) {
  ks::AutoreleasePool pool;
  for (int count : {1, 2, 3, 5, 9}) {
    LXSScope* scope = root();
    auto name = [](int i) { return S(("v" + std::to_string(i)).c_str()); };
    auto value = [](int i) { return S(std::to_string(i * 10).c_str()); };
    for (int i = 0; i < count; i++) scope->declareKey_type_initialValue(name(i), objectType(), value(i));
    auto* copy = ks::as<LXSScope>(scope->copy())->autorelease();
    scope->undeclareKey(name(0));
    EXPECT_FALSE(scope->hasKey(name(0))) << count;
    for (int i = 1; i < count; i++) EXPECT_EQ(describe(scope->valueForKey(name(i))), std::to_string(i * 10)) << count;
    scope->declareKey_type_initialValue(name(count), objectType(), S("new"));
    EXPECT_EQ(describe(scope->valueForKey(name(count))), "new") << count;
    for (int i = 0; i < count; i++) {
      copy->takeValue_forKey(S("copied"), name(i));
      EXPECT_EQ(describe(copy->valueForKey(name(i))), "copied") << count;
    }
    for (int i = 1; i < count; i++) EXPECT_EQ(describe(scope->valueForKey(name(i))), std::to_string(i * 10)) << count;
  }
}

TEST(Scopes, ObjectScopesHoldTheModulesVariables) {
  ks::AutoreleasePool pool;
  VLModule* module = moduleDeclaring(arrayOf({S("count")}));
  LXSScope* global = root();
  auto* object = ks::as<LXSObjectScope>(
      LXSObjectScope::class_()->alloc()->initWithParentScope_module(global, module)->autorelease());
  EXPECT_TRUE(object->hasKey(S("count")));
  EXPECT_EQ(object->valueForKey(S("count")), nullptr);
  object->declareKey_type_initialValue(S("self"), objectType(), S("me"));
  object->declareKey_type_initialValue(S("count"), objectType(), S("7"));
  object->declareKey_type_initialValue(S("count"), objectType(), nullptr);  // no redefinition, slot unchanged
  object->declareKey_type_initialValue(S("extra"), objectType(), S("more"));
  EXPECT_EQ(describe(object->valueForKey(S("count"))), "7");
  EXPECT_EQ(describe(object->valueForKey(S("extra"))), "more");
  EXPECT_EQ(describe(object->stateDictionary()->objectForKey(S("self"))), "me");
}

TEST(Scopes, MethodScopesLookUpWhereTheirActivationWasMade) {
  ks::AutoreleasePool pool;
  LXSScope* global = root();
  global->declareKey_type_initialValue(S("g"), objectType(), S("global"));
  LXSScope* object = scopeUnder(global);
  object->declareKey_type_initialValue(S("self"), objectType(), S("me"));
  object->declareKey_type_initialValue(S("ivar"), objectType(), S("ivar"));

  auto* method = scopeUnder<VLMethodScope>(object);
  EXPECT_EQ(method->parentScopeForLookup(), object);
  EXPECT_FALSE(method->isLexical());
  auto* fromGlobal = scopeUnder<VLMethodScope>(global);
  EXPECT_EQ(fromGlobal->parentScopeForLookup(), global);

  // A method scope made under another continues above that one, never in
  // the other's variables.
  method->declareKey_type_initialValue(S("local"), objectType(), S("local"));
  auto* called = scopeUnder<VLMethodScope>(method);
  EXPECT_EQ(called->oldestAncestorScopeThatIsNotLexical(), method);
  EXPECT_EQ(called->parentScopeForLookup(), object);
  EXPECT_EQ(describe(called->valueForKey(S("ivar"))), "ivar");
  EXPECT_EQ(describe(called->valueForKey(S("g"))), "global");
  EXPECT_EQ(raisedBy([&] { called->valueForKey(S("local")); }).reason, "Accessing undeclared variable 'local'");

  // A nil self found by lookup is asked of the parent instead, while the
  // method scope has nothing declared.
  LXSScope* nilSelf = scopeUnder(global);
  nilSelf->declareKey_type_initialValue(S("self"), objectType(), nullptr);
  auto* caller = scopeUnder<VLMethodScope>(nilSelf);
  caller->declareKey_type_initialValue(S("self"), objectType(), S("caller"));
  auto* inner = scopeUnder<VLMethodScope>(caller);
  EXPECT_EQ(describe(inner->valueForKey(S("self"))), "caller");
  inner->declareKey_type_initialValue(S("x"), objectType(), nullptr);
  EXPECT_EQ(inner->valueForKey(S("self")), nullptr);
  method->setReturnedValue(S("result"));
  method->setHasReturned(YES);
  EXPECT_EQ(describe(method->returnedValue()), "result");

  // Loops end at a method: a break in a block of a method that a loop's
  // body called finds no loop.
  LXSScope* block = scopeUnder(method);
  auto* loop = scopeUnder<VLBreakableScope>(block);
  auto* callee = scopeUnder<VLMethodScope>(loop);
  LXSScope* calleeBlock = scopeUnder(callee);
  EXPECT_EQ(calleeBlock->firstBreakableScope(), nullptr);
  EXPECT_EQ(calleeBlock->firstMethodScope(), callee);
  EXPECT_EQ(scopeUnder(loop)->firstBreakableScope(), loop);
  EXPECT_EQ(scopeUnder(loop)->firstMethodScope(), method);
  EXPECT_EQ(global->firstMethodScope(), nullptr);
}

// One step of a variable node's life: a change to the scopes, then what
// the node finds from a scope (or "raised: " and the reason).
struct NodeStep {
  const char* what;
  std::function<void()> change;
  LXSScope* from;
  const char* expected;
};

template <size_t N>
void expectNodeSteps(VLVariableRef* node, const NodeStep (&steps)[N]) {
  for (const auto& step : steps) {
    step.change();
    std::string found;
    Raised raised = raisedBy([&] { found = describe(node->evaluateInScope_debugger(step.from, nullptr)); });
    EXPECT_EQ(raised.name.empty() ? found : "raised: " + raised.reason, step.expected) << step.what;
  }
}

// One variable node remembers where it found its variable; each step runs
// it under scopes where that place no longer holds (a nearer declaration,
// a slot moved, another chain) and must find what a lookup finds.
TEST(Scopes, AVariableNodeFindsWhatLookupFindsUnderScopesOfAnyShape) {
  ks::AutoreleasePool pool;
  auto* node = ks::as<VLVariableRef>(VLVariableRef::class_()->alloc()->initWithVariableName(S("x"))->autorelease());
  LXSScope* outer = root();
  outer->declareKey_type_initialValue(S("a"), objectType(), S("a"));
  outer->declareKey_type_initialValue(S("x"), objectType(), S("outer"));
  LXSScope* inner = scopeUnder(outer);
  LXSScope* other = root();
  other->declareKey_type_initialValue(S("p"), objectType(), S("p"));
  other->declareKey_type_initialValue(S("q"), objectType(), S("q"));
  LXSScope* otherChild = scopeUnder(scopeUnder(other));
  auto* caller = scopeUnder<VLMethodScope>(outer);
  caller->declareKey_type_initialValue(S("x"), objectType(), S("caller"));
  auto* method = scopeUnder<VLMethodScope>(caller);  // looks up past its caller, in outer

  const NodeStep steps[] = {
      {"one scope up", [] {}, inner, "outer"},
      {"declared nearer since", [&] { inner->declareKey_type_initialValue(S("x"), objectType(), S("inner")); }, inner,
       "inner"},
      {"from the outer scope itself", [] {}, outer, "outer"},
      {"the slot moved down", [&] { outer->undeclareKey(S("a")); }, scopeUnder(outer), "outer"},
      {"another slot there", [&] { inner->undeclareKey(S("x")); }, scopeUnder(other),
       "raised: Accessing undeclared variable 'x'"},
      {"further up another chain", [&] { other->declareKey_type_initialValue(S("x"), objectType(), S("other")); },
       otherChild, "other"},
      {"through a method scope", [] {}, method, "outer"},
  };
  expectNodeSteps(node, steps);
  // Assignments through the node land where lookup finds the variable.
  node->assignToValue_inScope_debugger(S("set"), otherChild, nullptr);
  node->assignToValue_inScope_debugger(S("set outer"), inner, nullptr);
  EXPECT_EQ(describe(other->valueForKey(S("x"))), "set");
  EXPECT_EQ(describe(outer->valueForKey(S("x"))), "set outer");
  EXPECT_EQ(describe(other->valueForKey(S("q"))), "q");

  // The node keeps the key of the slot it first found; it outlives the
  // scope and the string it came from, and a name another declaration
  // stored (another string of the same text) is still found.
  auto* later = ks::as<VLVariableRef>(VLVariableRef::class_()->alloc()->initWithVariableName(S("y"))->autorelease());
  {
    ks::AutoreleasePool inner;
    LXSScope* gone = root();
    gone->declareKey_type_initialValue(S("y"), objectType(), S("gone"));
    EXPECT_EQ(describe(later->evaluateInScope_debugger(gone, nullptr)), "gone");
  }
  LXSScope* again = root();
  again->declareKey_type_initialValue(S("y"), objectType(), S("again"));
  EXPECT_EQ(describe(later->evaluateInScope_debugger(scopeUnder(again), nullptr)), "again");
  later->assignToValue_inScope_debugger(S("assigned"), again, nullptr);
  EXPECT_EQ(describe(again->valueForKey(S("y"))), "assigned");
}

// A node that found its variable in an object scope's table goes to the
// slot it found there next time; that slot holds the name no longer once
// the scope is of another module (the name elsewhere in its table, another
// name in that slot), the name was undeclared, or a nearer scope declares it.
TEST(Scopes, AVariableNodeFindsWhatLookupFindsInObjectScopesTables) {
  ks::AutoreleasePool pool;
  auto* node = ks::as<VLVariableRef>(VLVariableRef::class_()->alloc()->initWithVariableName(S("x"))->autorelease());
  LXSScope* global = root();
  global->declareKey_type_initialValue(S("x"), objectType(), S("global"));
  // An object scope of a module declaring the names, holding the values.
  auto objectOf = [&](const char* name0, const char* value0, const char* name1, const char* value1) {
    auto* object = ks::as<LXSObjectScope>(
        LXSObjectScope::class_()
            ->alloc()
            ->initWithParentScope_module(global, moduleDeclaring(arrayOf({S(name0), S(name1)})))
            ->autorelease());
    object->takeValue_forKey(S(value0), S(name0));
    object->takeValue_forKey(S(value1), S(name1));
    return object;
  };
  LXSObjectScope* first = objectOf("a", "first a", "x", "first x");
  LXSObjectScope* moved = objectOf("x", "moved x", "b", "moved b");
  LXSObjectScope* renamed = objectOf("c", "renamed c", "y", "renamed y");
  LXSScope* method = scopeUnder(first);

  const NodeStep steps[] = {
      {"found in the table", [] {}, first, "first x"},
      {"again, a scope up", [] {}, method, "first x"},
      {"another module, the name in another slot", [] {}, scopeUnder(moved), "moved x"},
      {"another name in that slot", [] {}, scopeUnder(renamed), "global"},
      {"back in the first table", [] {}, method, "first x"},
      {"assigned there", [&] { first->takeValue_forKey(S("set"), S("x")); }, method, "set"},
      {"undeclared from the table", [&] { first->undeclareKey(S("x")); }, method, "global"},
      {"declared nearer", [&] { method->declareKey_type_initialValue(S("x"), objectType(), S("near")); }, method,
       "near"},
  };
  expectNodeSteps(node, steps);
  // An assignment through the node lands in the table slot it found.
  node->assignToValue_inScope_debugger(S("assigned"), scopeUnder(moved), nullptr);
  EXPECT_EQ(describe(moved->valueForKey(S("x"))), "assigned");
  EXPECT_EQ(describe(moved->valueForKey(S("b"))), "moved b");

  // A name of characters, not bytes, is compared by equality with the set's key.
  const unichar wideX[] = {'x'};
  auto* wide = ks::as<VLVariableRef>(VLVariableRef::class_()
                                         ->alloc()
                                         ->initWithVariableName(KSString::class_()->stringWithCharacters_length(wideX, 1))
                                         ->autorelease());
  EXPECT_EQ(describe(wide->evaluateInScope_debugger(scopeUnder(moved), nullptr)), "assigned");
  EXPECT_EQ(describe(wide->evaluateInScope_debugger(scopeUnder(renamed), nullptr)), "global");
}

// A name declared in a scope between a node and the slot it found last
// hides that slot, whichever kind of string either name is: a scope is
// passed over without comparing names only when it surely lacks the name.
TEST(Scopes, ANameDeclaredBetweenANodeAndItsSlotHidesItWhateverItsString) {
  ks::AutoreleasePool pool;
  auto wide = [](const char* text) {
    std::u16string characters(text, text + std::strlen(text));
    return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(characters.data()),
                                                           static_cast<uint32_t>(characters.size()));
  };
  auto bytes = [](const char* text) { return KSString::class_()->stringWithCString(text); };
  const struct {
    const char* what;
    KSString* nodeName;
    KSString* declared;
  } cases[] = {
      {"8-bit node, 8-bit declaration", bytes("x"), bytes("x")},
      {"8-bit node, wide declaration", bytes("x"), wide("x")},
      {"wide node, 8-bit declaration", wide("x"), bytes("x")},
  };
  for (const auto& c : cases) {
    auto* node = ks::as<VLVariableRef>(VLVariableRef::class_()->alloc()->initWithVariableName(c.nodeName)->autorelease());
    LXSScope* outer = root();
    outer->declareKey_type_initialValue(S("x"), objectType(), S("outer"));
    LXSScope* middle = scopeUnder(outer);
    middle->declareKey_type_initialValue(S("m"), objectType(), S("m"));
    LXSScope* start = scopeUnder(middle);
    EXPECT_EQ(describe(node->evaluateInScope_debugger(start, nullptr)), "outer") << c.what;
    middle->declareKey_type_initialValue(c.declared, objectType(), S("middle"));
    EXPECT_EQ(describe(node->evaluateInScope_debugger(start, nullptr)), "middle") << c.what;
    node->assignToValue_inScope_debugger(S("set"), start, nullptr);
    EXPECT_EQ(describe(middle->valueForKey(S("x"))), "set") << c.what;
    EXPECT_EQ(describe(outer->valueForKey(S("x"))), "outer") << c.what;
  }
}

id answerReplaced(LXSScope*, SEL, KSString*) { return S("replaced"); }
BOOL answerUndeclared(LXSScope*, SEL, KSString*) { return NO; }

VLVariableRef* variableNode(const char* name) {
  return ks::as<VLVariableRef>(VLVariableRef::class_()->alloc()->initWithVariableName(S(name))->autorelease());
}

std::string readBy(VLVariableRef* node, LXSScope* from) {
  std::string found;
  Raised raised = raisedBy([&] { found = describe(node->evaluateInScope_debugger(from, nullptr)); });
  return raised.name.empty() ? found : "raised: " + raised.reason;
}

// A variable declared without a value reads nil without the scope's
// valueForKey: and hasKey: while the scope classes run their own; one of
// them given at run time is obeyed by a node that read before (through its
// hint) and by a new one (through a lookup), and no longer once it is gone.
TEST(Scopes, ANilVariableReadsAsTheScopesMethodsAnswer) {
  const struct {
    const char* what;
    Class starts;
    Class replaced;
    obrt_method method;
    const char* expected;
  } cases[] = {
      {"a block's valueForKey:", LXSScope::class_(), LXSScope::class_(),
       ks::method<answerReplaced>("valueForKey:"), "replaced"},
      {"a block's hasKey:", LXSScope::class_(), LXSScope::class_(), ks::method<answerUndeclared>("hasKey:"),
       "raised: Access to undeclared variable 'x'"},
      {"a loop's own valueForKey:", VLBreakableScope::class_(), VLBreakableScope::class_(),
       ks::method<answerReplaced>("valueForKey:"), "replaced"},
      {"a loop's inherited hasKey:", VLBreakableScope::class_(), LXSScope::class_(),
       ks::method<answerUndeclared>("hasKey:"), "raised: Access to undeclared variable 'x'"},
      {"a typed scope's valueForKey:", LXSTypedScope::class_(), LXSTypedScope::class_(),
       ks::method<answerReplaced>("valueForKey:"), "replaced"},
      {"a method scope's valueForKey:", VLMethodScope::class_(), VLMethodScope::class_(),
       ks::method<answerReplaced>("valueForKey:"), "replaced"},
      {"a method scope's hasKey:", VLMethodScope::class_(), VLMethodScope::class_(),
       ks::method<answerUndeclared>("hasKey:"), "raised: Access to undeclared variable 'x'"},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    LXSScope* outer = root();
    outer->declareKey_type_initialValue(S("x"), objectType(), nullptr);
    auto* made = ks::send<LXSScope*>(c.starts, ks::sel<"alloc">());
    auto* start = ks::as<LXSScope>(made->initWithParentScope(outer)->autorelease());
    start->declareKey_type_initialValue(S("p"), objectType(), S("p"));
    VLVariableRef* node = variableNode("x");
    EXPECT_EQ(readBy(node, start), "nil") << c.what;
    EXPECT_EQ(readBy(node, start), "nil") << c.what;
    obrt_method_list* list = ks::makeMethodList({c.method});
    class_addMethods(c.replaced, list);
    std::string hinted = readBy(node, start), fresh = readBy(variableNode("x"), start);
    class_removeMethods(c.replaced, list);
    free(list);
    EXPECT_EQ(hinted, c.expected) << c.what;
    EXPECT_EQ(fresh, c.expected) << c.what;
    EXPECT_EQ(readBy(node, start), "nil") << c.what;
  }

  // A method scope with nothing declared answers its parent's self for a
  // nil one that lookup finds above it.
  ks::AutoreleasePool pool;
  LXSScope* nilSelf = scopeUnder(root());
  nilSelf->declareKey_type_initialValue(S("self"), objectType(), nullptr);
  auto* caller = scopeUnder<VLMethodScope>(nilSelf);
  caller->declareKey_type_initialValue(S("self"), objectType(), S("caller"));
  auto* inner = scopeUnder<VLMethodScope>(caller);
  VLVariableRef* selfNode = variableNode("self");
  EXPECT_EQ(readBy(selfNode, inner), "caller");
  EXPECT_EQ(readBy(selfNode, inner), "caller");
  inner->declareKey_type_initialValue(S("local"), objectType(), nullptr);
  EXPECT_EQ(readBy(selfNode, inner), "nil");
}

// The receiver of a super send and of a super key read, as both find it.
std::string superReceivers(LXSScope* from) {
  std::string node, record;
  Raised raised = raisedBy([&] {
    auto* superNode = ks::as<VLSuper>(VLSuper::class_()->alloc()->init()->autorelease());
    node = describe(superNode->evaluateInScope_debugger(from, nullptr));
    record = describe(lx::superRecord(from).receiver);
  });
  if (!raised.name.empty()) return "raised: " + raised.reason;
  return node == record ? node : node + " / " + record;
}

// "self" for super is read where lookup finds it while the scope classes
// run their own valueForKey:; one given at run time to the class a send
// starts in is obeyed, after reads that found the slot directly, and no
// longer once it is gone. A "self" declared on the way hides the method's.
TEST(Scopes, SuperFindsSelfAsTheScopesValueForKeyAnswers) {
  const struct {
    const char* what;
    Class starts;  // nil: the method scope itself, holding the body
    Class replaced;
    bool objectsSelf;  // "self" in a scripted object's table above the method's scope
  } cases[] = {
      {"a block's", LXSScope::class_(), LXSScope::class_(), false},
      {"a loop's own", VLBreakableScope::class_(), VLBreakableScope::class_(), false},
      {"a loop's inherited", VLBreakableScope::class_(), LXSScope::class_(), false},
      {"a method scope's", nullptr, VLMethodScope::class_(), false},
      {"a block's, an object's self", LXSScope::class_(), LXSScope::class_(), true},
      {"a method scope's, an object's self", nullptr, VLMethodScope::class_(), true},
  };
  for (const auto& c : cases) {
    ks::AutoreleasePool pool;
    // As an activation declares it: under the one constant string.
    VLMethodScope* method;
    if (c.objectsSelf) {
      auto* object = ks::as<LXSObjectScope>(LXSObjectScope::class_()
                                                ->alloc()
                                                ->initWithParentScope_module(root(), moduleDeclaring(arrayOf({S("n")})))
                                                ->autorelease());
      object->declareKey_type_initialValue(S("self"), objectType(), S("receiver"));
      method = scopeUnder<VLMethodScope>(object);
      method->declareKey_type_initialValue(S("q"), objectType(), S("q"));
    } else {
      method = scopeUnder<VLMethodScope>(root());
      lx::declareBorrowing(method, ks::str<"self">(), lx::nameMark(ks::str<"self">()), S("receiver"));
    }
    method->_holdsBody = YES;
    LXSScope* start = method;
    if (c.starts) {
      auto* made = ks::send<LXSScope*>(c.starts, ks::sel<"alloc">());
      start = ks::as<LXSScope>(made->initWithParentScope(method)->autorelease());
      start->declareKey_type_initialValue(S("p"), objectType(), S("p"));
    }
    EXPECT_EQ(superReceivers(start), "receiver") << c.what;
    EXPECT_EQ(superReceivers(start), "receiver") << c.what;
    obrt_method_list* list = ks::makeMethodList({ks::method<answerReplaced>("valueForKey:")});
    class_addMethods(c.replaced, list);
    std::string replaced = superReceivers(start);
    class_removeMethods(c.replaced, list);
    free(list);
    EXPECT_EQ(replaced, "replaced") << c.what;
    EXPECT_EQ(superReceivers(start), "receiver") << c.what;
    if (c.starts || c.objectsSelf) {
      start->declareKey_type_initialValue(S("self"), objectType(), S("shadow"));
      EXPECT_EQ(superReceivers(start), "shadow") << c.what;
    }
  }

  ks::AutoreleasePool pool;
  EXPECT_EQ(superReceivers(scopeUnder(root())), "raised: Accessing undeclared variable 'self'");
  // A method scope with nothing declared answers its parent's self for a
  // nil one that lookup finds above it.
  LXSScope* nilSelf = scopeUnder(root());
  nilSelf->declareKey_type_initialValue(S("self"), objectType(), nullptr);
  auto* caller = scopeUnder<VLMethodScope>(nilSelf);
  caller->declareKey_type_initialValue(S("self"), objectType(), S("caller"));
  EXPECT_EQ(superReceivers(scopeUnder<VLMethodScope>(caller)), "caller");
}

// A name is found by a string of any 8-bit class holding its bytes, and
// only by one: the names here differ in their last byte or their length.
TEST(Scopes, NamesOfEvery8BitClassFindEachOthersDeclarations) {
  ks::AutoreleasePool pool;
  using Make = std::function<KSString*(const char*)>;
  const struct {
    const char* kind;
    Make make;
    Class cls;
  } kinds[] = {
      {"inline", [](const char* text) { return KSString::class_()->stringWithCString(text); },
       KSInlineCString::class_()},
      {"owned",
       [](const char* text) {
         return KSCString::class_()->alloc()->initWithCString_length(text, uint32_t(std::strlen(text)))->autorelease();
       },
       KSCString::class_()},
      {"simple",
       [](const char* text) {
         // The string frees the bytes it is given.
         uint32_t length = uint32_t(std::strlen(text));
         char* bytes = static_cast<char*>(KSZoneMalloc(nullptr, length));
         std::memcpy(bytes, text, length);
         auto* made = ks::as<KSSimpleCString>(KSSimpleCString::class_()->alloc());
         return static_cast<KSString*>(made->initWithCStringNoCopy_length(bytes, length))->autorelease();
       },
       KSSimpleCString::class_()},
      {"constant",
       [](const char* text) -> KSString* {
         for (KSString* known : {ks::str<"count">(), ks::str<"coins">(), ks::str<"counts">()})
           if (std::strcmp(known->UTF8String(), text) == 0) return known;
         return nullptr;
       },
       KSConstantString::class_()},
  };
  for (const auto& declared : kinds) {
    for (const auto& asked : kinds) {
      std::string what = std::string(declared.kind) + " declared, " + asked.kind + " asked";
      LXSScope* scope = root();
      scope->declareKey_type_initialValue(declared.make("coins"), objectType(), S("c"));
      scope->declareKey_type_initialValue(declared.make("count"), objectType(), S("n"));
      LXSScope* inner = scopeUnder(scope);
      KSString* count = asked.make("count");
      ASSERT_EQ(count->isa, asked.cls) << what;
      EXPECT_EQ(describe(inner->valueForKey(count)), "n") << what;
      inner->takeValue_forKey(S("set"), asked.make("count"));
      EXPECT_EQ(describe(scope->valueForKey(declared.make("count"))), "set") << what;
      EXPECT_EQ(describe(inner->valueForKey(asked.make("coins"))), "c") << what;
      EXPECT_FALSE(inner->hasKey(asked.make("counts"))) << what;
      scope->undeclareKey(asked.make("count"));
      EXPECT_FALSE(scope->hasKey(declared.make("count"))) << what;
      EXPECT_TRUE(scope->hasKey(declared.make("coins"))) << what;
    }
  }
}

// The scopes activations make without sending continue lookup where the
// initializer's continue it, under chains of every kind of scope.
TEST(Scopes, ActivationScopesLookUpAsInitializedOnes) {
  ks::AutoreleasePool pool;
  LXSScope* global = root();
  auto* object = scopeUnder<LXSObjectScope>(global);
  auto* method = scopeUnder<VLMethodScope>(object);
  LXSScope* block = scopeUnder(method);
  auto* loop = scopeUnder<VLBreakableScope>(block);
  auto* inner = scopeUnder<VLMethodScope>(loop);
  LXSScope* innerBlock = scopeUnder(inner);
  for (LXSScope* parent : {global, static_cast<LXSScope*>(object), static_cast<LXSScope*>(method), block,
                           static_cast<LXSScope*>(loop), static_cast<LXSScope*>(inner), innerBlock}) {
    VLMethodScope* made = lx::newMethodScope(parent);
    auto* sent = scopeUnder<VLMethodScope>(parent);
    EXPECT_EQ(made->parentScope(), parent);
    EXPECT_EQ(made->parentScopeForLookup(), sent->parentScopeForLookup()) << describe(parent);
    EXPECT_EQ(made->_lookupParent, sent->_lookupParent) << describe(parent);
    lx::endMethodScope(made);
  }
}

// A scope an activation gave back comes back as new under its next parent;
// one somebody else still holds is left to them.
TEST(Scopes, ActivationScopesComeBackEmptyAndOnlyWhenFree) {
  ks::AutoreleasePool pool;
  LXSScope* first = root();
  LXSScope* second = root();
  VLMethodScope* used = lx::newMethodScope(first);
  used->declareKey_type_initialValue(S("x"), objectType(), S("value"));
  used->declareKey_type_initialValue(S("y"), objectType(), S("value"));
  used->declareKey_type_initialValue(S("z"), objectType(), S("value"));  // past the slots inside the scope
  used->setReturnedValue(S("returned"));
  used->setHasReturned(YES);
  used->_definingClass = KSObject::class_();
  used->_holdsBody = YES;
  used->setCurrentStatement(statementOf(var("x")));
  EXPECT_EQ(second->retainCount(), 1u);
  lx::endMethodScope(used);
  VLMethodScope* next = lx::newMethodScope(second);
  EXPECT_EQ(next->parentScope(), second);
  EXPECT_EQ(next->parentScopeForLookup(), second);
  EXPECT_EQ(second->retainCount(), 2u);
  EXPECT_EQ(next->retainCount(), 1u);
  EXPECT_EQ(next->_slotCount, 0u);
  EXPECT_EQ(next->_nameMarks, 0u);
  EXPECT_EQ(next->returnedValue(), nullptr);
  EXPECT_FALSE(next->hasReturned());
  EXPECT_EQ(next->_definingClass, nullptr);
  EXPECT_FALSE(next->_holdsBody);
  EXPECT_EQ(next->currentStatement(), nullptr);
  EXPECT_EQ(raisedBy([&] { next->valueForKey(S("x")); }).reason, "Accessing undeclared variable 'x'");
  next->declareKey_type_initialValue(S("x"), objectType(), S("again"));
  EXPECT_EQ(describe(next->valueForKey(S("x"))), "again");

  // Held elsewhere, the scope stays whole and the next activation gets another.
  next->retain();
  lx::endMethodScope(next);
  VLMethodScope* other = lx::newMethodScope(first);
  EXPECT_NE(other, next);
  EXPECT_EQ(next->parentScope(), second);
  EXPECT_EQ(describe(next->valueForKey(S("x"))), "again");
  lx::endMethodScope(other);
  next->release();
  EXPECT_EQ(second->retainCount(), 1u);
}

// While allocations are watched, an activation's scope is made and freed
// as any object, never taken from or kept for the thread's next ones.
TEST(Scopes, ActivationScopesAreNotKeptWhileAllocationsAreWatched) {
  ks::AutoreleasePool pool;
  LXSScope* parent = root();
  lx::endMethodScope(lx::newMethodScope(parent));  // one kept, as the thread's activations leave them
  static std::vector<std::pair<uint32_t, uintptr_t>> seen;
  seen.clear();
  BOOL keep = KSKeepAllocationStatistics;
  KSKeepAllocationStatistics = YES;
  KSAllocationEventRecorder saved = _KSSetAllocationEventRecorder(
      [](uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) { seen.push_back({code, a}); });
  VLMethodScope* made = lx::newMethodScope(parent);
  auto address = reinterpret_cast<uintptr_t>(made);
  lx::endMethodScope(made);
  _KSSetAllocationEventRecorder(saved);
  KSKeepAllocationStatistics = keep;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(uint32_t(ks::objectAllocated), address)), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(uint32_t(ks::objectFreed), address)), 1);
}

// A slot that borrows its name gives no reference back for it, whichever
// slot it has moved to, and one that owns its name does.
TEST(Scopes, BorrowedNamesAreGivenBackByTheirOwnersOnly) {
  ks::AutoreleasePool pool;
  KSString* names[] = {S("a"), S("b"), S("c"), S("d")};
  uint32_t counts[4];
  for (int i = 0; i < 4; i++) counts[i] = names[i]->retainCount();
  VLMethodScope* scope = lx::newMethodScope(root());
  lx::declareBorrowing(scope, names[0], lx::nameMark(names[0]), S("0"));
  lx::declareUnchecked(scope, names[1], lx::nameMark(names[1]), S("1"));
  lx::declareBorrowing(scope, names[2], lx::nameMark(names[2]), S("2"));
  lx::declareUnchecked(scope, names[3], lx::nameMark(names[3]), S("3"));
  scope->undeclareKey(names[0]);
  scope->undeclareKey(names[3]);
  EXPECT_EQ(names[0]->retainCount(), counts[0]);
  EXPECT_EQ(names[3]->retainCount(), counts[3]);
  EXPECT_EQ(describe(scope->valueForKey(S("b"))), "1");
  EXPECT_EQ(describe(scope->valueForKey(S("c"))), "2");
  lx::endMethodScope(scope);
  for (int i = 0; i < 4; i++) EXPECT_EQ(names[i]->retainCount(), counts[i]) << i;
}

TEST(Scopes, ReferenceCountsAreKeptInTheScope) {
  ks::AutoreleasePool pool;
  LXSScope* parent = LXSScope::class_()->alloc()->init();
  EXPECT_EQ(parent->retainCount(), 1u);
  EXPECT_EQ(parent->_refCount, 0u);
  LXSScope* child = LXSScope::class_()->alloc()->initWithParentScope(parent);
  EXPECT_EQ(parent->retainCount(), 2u);
  child->retain();
  EXPECT_EQ(child->retainCount(), 2u);
  EXPECT_EQ(child->_refCount, 1u);
  child->release();
  child->release();  // the last: the child goes and lets its parent go
  EXPECT_EQ(parent->retainCount(), 1u);
  parent->release();
}

}  // namespace
