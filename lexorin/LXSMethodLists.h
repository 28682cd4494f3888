// Method lists that scripts install on classes of the running program:
// the methods of a script category, and the generic methods of a scripted
// class. Each list has a name, "<class>(<category or list>)", under which
// it is replaced when the script runs again; a table of method contexts
// tells a generic implementation, for its receiver's class and selector,
// which script method (or variable) it stands for. The three tables are
// made by LXSStatement(LXSEval)'s +initialize and read and changed under
// one lock.
//
// A list is replaced by adding the new one first and removing the old one
// after, so a send during a re-run finds one of them; lists removed or
// outgrown are kept, never freed, since key-value coding reads the method
// records it found after the runtime's lock is released.
//
//   LXSAddMethodToMethodList(str<"Thing">(), str<"Extras">(), str<"greet">(), LXSTypeForObjectMethod(0),
//                            imp, context, scope, debugger);
//   id context = LXSMethodContextForClassAndSel(Thing::class_(), sel<"greet">());
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSArray;
struct KSString;
struct LXSDebugger;
struct LXSScope;

extern "C" {
// Creates the category record of className(categoryName) on its first
// definition; on a later one removes the methods the category installed
// before. Raises through the debugger when no class has the name.
void LXSDefineAndResetCategory(KSString* className, KSString* categoryName, LXSScope* scope, LXSDebugger* debugger);
// Removes the list className(listName) from its class, when there is one.
void LXSRemoveMethodList(KSString* className, KSString* listName, LXSScope* scope, LXSDebugger* debugger);
// Adds one method to the list of a category defined before; raises "Outside
// a module" before any table exists and "Module not executed" for a
// category not defined.
void LXSAddMethodToCategory(KSString* className, KSString* categoryName, KSString* selectorName, const char* types,
                            IMP imp, id context, LXSScope* scope, LXSDebugger* debugger);
// Adds one method to the list className(listName), which grows by one.
void LXSAddMethodToMethodList(KSString* className, KSString* listName, KSString* selectorName, const char* types,
                              IMP imp, id context, LXSScope* scope, LXSDebugger* debugger);
// Installs count methods as the one list className(listName), in place of
// the list of that name installed before.
void LXSAddMethodsToMethodList(KSString* className, KSString* listName, uint32_t count, KSString** selectorNames,
                               const char** types, IMP* imps, id* contexts, LXSScope* scope, LXSDebugger* debugger);
// The context stored for the class, or else for its nearest superclass,
// and the selector, retained and autoreleased; nil after the invariant
// line in the log when none has one.
id LXSMethodContextForClassAndSel(Class cls, SEL sel);
// "-[<class> <selector>]".
KSString* LXSFullMethodName(Class cls, SEL sel);
}

namespace lx {
// Makes the tables and their lock; LXSStatement(LXSEval)'s +initialize.
void makeMethodTables();
// The selector names of the list className(listName), nil when none is
// stored.
KSArray* methodNamesOfList(KSString* className, KSString* listName);
// Counts up whenever a context is stored: what a caller found for a class
// and selector at one count is what the table answers while it holds.
uint32_t methodContextsGeneration();
}  // namespace lx
