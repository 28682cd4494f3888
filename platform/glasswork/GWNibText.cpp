// The reader and writer of the description text. The reader is a plain
// recursive descent over the characters with the current line counted; a
// nesting deeper than 256 or an unterminated string or comment is an
// error at the line where it began.
#include "platform/glasswork/GWNibText.h"

#include <cctype>
#include <utility>

namespace gw::nibtext {

const Node* Node::find(const std::string& key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

Node Node::text(std::string s) {
  Node n;
  n.string = std::move(s);
  return n;
}

namespace {

constexpr int kMostNesting = 256;

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '$' || c == '-' ||
         c == '+' || c == '/';
}

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  Node document() {
    Node n = value(0);
    skip();
    if (i_ < s_.size()) fail("text after the description");
    return n;
  }

 private:
  const std::string& s_;
  size_t i_ = 0;
  int line_ = 1;

  [[noreturn]] void fail(const std::string& message, int line = 0) { throw Error{line ? line : line_, message}; }

  void skip() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        line_++;
        i_++;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        i_++;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') i_++;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        int start = line_;
        i_ += 2;
        while (i_ + 1 < s_.size() && !(s_[i_] == '*' && s_[i_ + 1] == '/')) {
          if (s_[i_] == '\n') line_++;
          i_++;
        }
        if (i_ + 1 >= s_.size()) fail("unterminated comment", start);
        i_ += 2;
      } else {
        return;
      }
    }
  }

  std::string quoted() {
    int start = line_;
    std::string out;
    i_++;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string", start);
      char c = s_[i_++];
      if (c == '"') return out;
      if (c == '\n') line_++;
      if (c == '\\') {
        if (i_ >= s_.size()) fail("unterminated string", start);
        char e = s_[i_++];
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      } else {
        out += c;
      }
    }
  }

  std::string word() {
    size_t from = i_;
    while (i_ < s_.size() && isWordChar(s_[i_])) i_++;
    if (i_ == from) fail(std::string("unexpected ") + (i_ < s_.size() ? "'" + std::string(1, s_[i_]) + "'" : "end of text"));
    return s_.substr(from, i_ - from);
  }

  std::string string() { return s_[i_] == '"' ? quoted() : word(); }

  Node value(int depth) {
    if (depth > kMostNesting) fail("nesting deeper than 256");
    skip();
    Node n;
    n.line = line_;
    if (i_ >= s_.size()) fail("unexpected end of text");
    char c = s_[i_];
    if (c == '{') {
      n.kind = Node::Kind::Dictionary;
      i_++;
      for (;;) {
        skip();
        if (i_ < s_.size() && s_[i_] == '}') {
          i_++;
          return n;
        }
        if (i_ >= s_.size()) fail("unterminated dictionary", n.line);
        int keyLine = line_;
        std::string key = string();
        skip();
        if (i_ >= s_.size() || s_[i_] != '=') fail("expected '=' after key " + key);
        i_++;
        Node v = value(depth + 1);
        skip();
        if (i_ >= s_.size() || s_[i_] != ';') fail("expected ';' after the value of " + key);
        i_++;
        if (n.find(key)) fail("key " + key + " given twice", keyLine);
        n.entries.push_back({key, std::move(v)});
      }
    }
    if (c == '(') {
      n.kind = Node::Kind::Array;
      i_++;
      skip();
      if (i_ < s_.size() && s_[i_] == ')') {
        i_++;
        return n;
      }
      for (;;) {
        n.items.push_back(value(depth + 1));
        skip();
        if (i_ < s_.size() && s_[i_] == ',') {
          i_++;
          skip();
          if (i_ < s_.size() && s_[i_] == ')') {
            i_++;
            return n;
          }
          continue;
        }
        if (i_ < s_.size() && s_[i_] == ')') {
          i_++;
          return n;
        }
        fail("expected ',' or ')' in the list begun at line " + std::to_string(n.line));
      }
    }
    n.string = string();
    return n;
  }
};

bool plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isWordChar(c) || c == '/') return false;
  return true;
}

void quote(const std::string& s, std::string& out) {
  if (plain(s)) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  out += '"';
}

void emit(const Node& n, int indent, std::string& out) {
  std::string pad(static_cast<size_t>(indent) * 2, ' ');
  switch (n.kind) {
    case Node::Kind::String: quote(n.string, out); return;
    case Node::Kind::Array:
      if (n.items.empty()) {
        out += "()";
        return;
      }
      out += "(\n";
      for (size_t i = 0; i < n.items.size(); i++) {
        out += pad + "  ";
        emit(n.items[i], indent + 1, out);
        out += i + 1 < n.items.size() ? ",\n" : "\n";
      }
      out += pad + ")";
      return;
    case Node::Kind::Dictionary:
      out += "{\n";
      for (const auto& [k, v] : n.entries) {
        out += pad + "  ";
        quote(k, out);
        out += " = ";
        emit(v, indent + 1, out);
        out += ";\n";
      }
      out += pad + "}";
      return;
  }
}

}  // namespace

Node parse(const std::string& text) { return Reader(text).document(); }

std::string write(const Node& node) {
  std::string out;
  emit(node, 0, out);
  out += "\n";
  return out;
}

}  // namespace gw::nibtext
