// The base classes of the Tindle syntax tree: statements that remember the
// source range they were parsed from, the statement list of a block or a
// category, and expressions. Nodes keep what they are given (names are
// copied, nodes and values retained) and never change after their
// initializer, except for a statement's source. Every node prints itself
// back as Tindle-like text, which trace lines, error reasons and the
// debugger show.
#pragma once

#include "keelson/text/KSByteKey.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSStatement.h"

struct VLStatement : LXSStatement {
  KS_CLASS_FACE(VLStatement)

  LXSSource* _source;  // retained; made when first asked for from the two below
  // Until then, the source whose characters _charRange picks (retained).
  LXSSource* _rangeSource;
  KSRange _charRange;
};

// A block's or a category's statements; each prints at the list's level,
// ended by ";\n".
struct VLStatements : LXSStatements {
  KS_CLASS_FACE(VLStatements)
  KS_INIT_AS_FACE(LXSStatements, initWithArrayOfStatements)
  KS_INIT_AS_FACE(LXSStatements, initWithStatements_count)
};

struct VLExpression : LXSExpression {
  KS_CLASS_FACE(VLExpression)

  // The text without the outer parentheses a binary operation prints.
  KSString* descriptionWithoutParenthesis() {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithoutParenthesis">());
  }
  BOOL isSuper() { return ks::send<BOOL>(this, ks::sel<"isSuper">()); }
};

namespace lx {
// VLStatement's dealloc, which those of its subclasses end with
// (lx::superDeallocThrough, LXSSuperDealloc.h).
void statementDealloc(VLStatement* self, SEL);

// Gives statement the source that range picks from source, as
// setSource: with source->sourceWithCharRange(range) would, but made only
// when first asked for: a parse gives every statement one, and most are
// never asked.
void setSourceRange(VLStatement* statement, LXSSource* source, KSRange range);

// A node's dealloc asks for the first lines of the nodes it is about to
// release, all at once: a tree being freed lies mostly outside the cache,
// and the children's misses then overlap instead of following one another
// (a nil child asks for nothing).
template <class... Child>
inline void prefetchChildren(Child*... children) {
  (__builtin_prefetch(children, 1), ...);
}

// Names given to nodes are copied into the node's zone; nil stays nil. A
// parse copies thousands, nearly all the library's own 8-bit strings,
// whose copy is the string retained: taken without the copy's send.
inline KSString* copiedName(KSString* name, id node) {
  if (!name) return nullptr;
  KSZone* zone = ks::rootFace(node)->zone();
  // Unchecked: such a string's copy is the string itself.
  if (id copy = ks::stockStringCopy(name, zone)) return ks::asUnchecked<KSString>(copy);
  return ks::as<KSString>(ks::rootFace(name)->copyWithZone(zone));
}
}  // namespace lx
