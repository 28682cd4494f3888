// The text form of interface descriptions: a text property list (strings,
// arrays in parentheses, dictionaries in braces, "//" and "/* */"
// comments) read into a tree that remembers the line of every value, so a
// description error can name its line, and written back in one canonical
// layout (two-space indents, one entry a line, strings quoted unless they
// are plain words). C++ only; the kit's property-list reader keeps no
// lines.
#pragma once

#include <string>
#include <vector>

namespace gw::nibtext {

struct Entry;

struct Node {
  enum class Kind { String, Array, Dictionary };
  Kind kind = Kind::String;
  int line = 0;
  std::string string;                                 // String
  std::vector<Node> items;                            // Array
  std::vector<Entry> entries;                          // Dictionary, in order written

  // The entry of key, or null.
  const Node* find(const std::string& key) const;
  static Node text(std::string s);
};

struct Entry {
  std::string key;
  Node value;
};

// A description error: "<line>: <message>"; the caller adds the file.
struct Error {
  int line;
  std::string message;
};

// Reads one value (the whole text); throws Error.
Node parse(const std::string& text);
// The canonical text of node, ending with a newline.
std::string write(const Node& node);

}  // namespace gw::nibtext
