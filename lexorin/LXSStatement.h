// The language-neutral layer of the syntax tree: statements, expressions and
// statement lists that answer every question with an empty or default
// result. Each flavour's tree subclasses them; the evaluation operations
// are answered by the concrete nodes. Scopes and debuggers are the
// interpreter's (LXSScope, LXSDebugger). A parse makes thousands of nodes,
// each retained by its parent and its autorelease pool, so the three roots
// count their references in their own field (`_refCount`, through the
// control layer's ov::countedRetain family) rather than in the runtime's
// side table, which every parse would grow and shrink again.
#pragma once

#include <atomic>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct LXSDebugger;
struct LXSScope;
struct LXSSource;

struct LXSStatement : KSObject {
  KS_CLASS_FACE(LXSStatement)

  uint32_t _refCount;  // references beyond the first
  // The dispatch generation at which the node's class was last found to run
  // the debugger's own prologue and epilogue, plus one (0: not found so):
  // the evaluator then calls them without a send (lx::prepare, lx::finish).
  std::atomic<uint32_t> _ownPrologueAt;

  // The text at nesting level (the indentation of _KSIndentSpace).
  KSString* descriptionWithIndent(uint32_t level) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithIndent:">(), level);
  }
  LXSSource* source() { return ks::send<LXSSource*>(this, ks::sel<"source">()); }
  void setSource(LXSSource* source) { ks::send<void>(this, ks::sel<"setSource:">(), source); }
  // The statements directly beneath (bodies, branches, block contents); nil
  // when there are none.
  KSArray* substatements() { return ks::send<KSArray*>(this, ks::sel<"substatements">()); }

  // Evaluation: the statement's prologue, its run and its epilogue.
  void prepareToExecuteInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    ks::send<void>(this, ks::sel<"prepareToExecuteInScope:debugger:">(), scope, debugger);
  }
  void executeInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    ks::send<void>(this, ks::sel<"executeInScope:debugger:">(), scope, debugger);
  }
  void finishExecuteInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    ks::send<void>(this, ks::sel<"finishExecuteInScope:debugger:">(), scope, debugger);
  }
};

struct LXSExpression : KSObject {
  KS_CLASS_FACE(LXSExpression)

  uint32_t _refCount;  // references beyond the first

  id evaluateInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    return ks::send<id>(this, ks::sel<"evaluateInScope:debugger:">(), scope, debugger);
  }
  BOOL evaluateBoolInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    return ks::send<BOOL>(this, ks::sel<"evaluateBoolInScope:debugger:">(), scope, debugger);
  }
  // Answered by the assignable expressions: variables, array elements, keys.
  void assignToValue_inScope_debugger(id value, LXSScope* scope, LXSDebugger* debugger) {
    ks::send<void>(this, ks::sel<"assignToValue:inScope:debugger:">(), value, scope, debugger);
  }
};

// The list holds its statements itself: the few of most lists in its own
// room, more in one block of its zone, so a freed tree goes from a block
// straight to its statements without an array object between them.
struct LXSStatements : KSObject {
  KS_CLASS_FACE(LXSStatements)

  static constexpr uint32_t kRoom = 4;  // statements held in the node itself

  uint32_t _refCount;  // references beyond the first
  uint32_t _count;
  id* _items;  // retained, _count of them: _room, or a block of the list's zone
  // The statements as an immutable array, made when first asked for
  // (statements) and kept; threads asking at once keep the first one made.
  std::atomic<KSArray*> _array;
  id _room[kRoom];

  LXSStatements* initWithArrayOfStatements(KSArray* statements) {
    return ks::send<LXSStatements*>(this, ks::sel<"initWithArrayOfStatements:">(), statements);
  }
  // The same from count statements in a C array.
  LXSStatements* initWithStatements_count(const id* statements, uint32_t count) {
    return ks::send<LXSStatements*>(this, ks::sel<"initWithStatements:count:">(), statements, count);
  }
  KSArray* statements() { return ks::send<KSArray*>(this, ks::sel<"statements">()); }
  KSString* descriptionWithIndent(uint32_t level) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithIndent:">(), level);
  }
  void executeInScope_debugger(LXSScope* scope, LXSDebugger* debugger) {
    ks::send<void>(this, ks::sel<"executeInScope:debugger:">(), scope, debugger);
  }
};
