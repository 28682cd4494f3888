// The description compiler and decompiler. Compiling builds the objects
// with their own initializers and setters (so a description gets exactly
// what code would), names them, and collects the connectors; a raise from
// the kit while building becomes an error at the line of the value that
// caused it. Decompiling writes, for each object, only the properties of
// its class's key table whose value differs from a fresh object's of the
// same class and frame, so a description written canonically reads back
// to the same text.
#include "platform/glasswork/GWNibCompiler.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSCustomView.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSNibConnector.h"
#include "platform/glasswork/KSNibContents.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTabView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSView.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/KSWindowTemplate.h"

namespace gw::nib {

using nibtext::Error;
using nibtext::Node;

namespace {

// ---- What both directions share.

bool descends(Class cls, Class ancestor) {
  for (Class c = cls; c; c = c->super_class)
    if (c == ancestor) return true;
  return false;
}
bool isA(id object, Class cls) { return object && descends(ks::rootFace(object)->isa, cls); }
bool answers(id object, SEL s) { return object && ks::rootFace(object)->respondsToSelector(s); }

std::string capitalized(const std::string& key) {
  std::string s = key;
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}
SEL setterOf(const std::string& key) { return sel_getUid(("set" + capitalized(key) + ":").c_str()); }

// The type of argument index (0 the receiver) in a method's type string.
std::string argumentType(const char* types, int index) {
  const char* p = types;
  for (int i = 0; i <= index + 1 && p && *p; i++) {
    while (*p && ks::isTypeQualifier(*p)) p++;
    const char* start = p;
    if (*p == 'v')
      p++;
    else
      p = KSGetSizeAndAlignment(p, nullptr, nullptr);
    if (i == index + 1) return std::string(start, p);
    while (*p && std::isdigit(static_cast<unsigned char>(*p))) p++;
  }
  return "";
}
std::string returnType(const char* types) { return argumentType(types, -1); }

bool namesColour(const std::string& key) {
  return key.find("Color") != std::string::npos || key.rfind("color", 0) == 0;
}
bool namesFont(const std::string& key) { return key == "font" || (key.size() > 4 && key.ends_with("Font")); }
bool namesImage(const std::string& key) { return key == "image" || (key.size() > 5 && key.ends_with("Image")); }

KSString* string(const std::string& s) { return KSString::class_()->stringWithCString(s.c_str()); }
std::string text(KSString* s) { return s ? s->cString() : ""; }

std::string number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// ---- Values from text, strictly: every character read.

bool readFloats(const std::string& s, const char* format, int count, float* out) {
  int used = -1;
  int got = 0;
  if (count == 2) got = std::sscanf(s.c_str(), format, &out[0], &out[1], &used);
  if (count == 4) got = std::sscanf(s.c_str(), format, &out[0], &out[1], &out[2], &out[3], &used);
  if (got != count || used != static_cast<int>(s.size())) return false;
  for (int i = 0; i < count; i++)
    if (!std::isfinite(out[i])) return false;
  return true;
}

std::optional<KSRect> readRect(const std::string& s) {
  float f[4];
  if (!readFloats(s, " { { %f , %f } , { %f , %f } } %n", 4, f) || f[2] < 0 || f[3] < 0) return std::nullopt;
  return KSMakeRect(f[0], f[1], f[2], f[3]);
}
std::optional<KSSize> readSize(const std::string& s) {
  float f[2];
  if (!readFloats(s, " { %f , %f } %n", 2, f) || f[0] < 0 || f[1] < 0) return std::nullopt;
  return KSMakeSize(f[0], f[1]);
}
std::optional<KSPoint> readPoint(const std::string& s) {
  float f[2];
  if (!readFloats(s, " { %f , %f } %n", 2, f)) return std::nullopt;
  return KSMakePoint(f[0], f[1]);
}
std::optional<long long> readInteger(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno || *end) return std::nullopt;
  return v;
}
std::optional<double> readNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end || !std::isfinite(v)) return std::nullopt;
  return v;
}
KSColor* readColour(const std::string& s) {
  float f[4];
  if (readFloats(s, " rgba ( %f , %f , %f , %f ) %n", 4, f))
    return KSColor::class_()->colorWithCalibratedRed_green_blue_alpha(f[0], f[1], f[2], f[3]);
  if (readFloats(s, " gray ( %f , %f ) %n", 2, f)) return KSColor::class_()->colorWithCalibratedWhite_alpha(f[0], f[1]);
  return nil;
}

// ---- Values to text.

std::string colourText(KSColor* c) {
  if (c->_isGray) return "gray(" + number(c->_red) + ", " + number(c->_alpha) + ")";
  return "rgba(" + number(c->_red) + ", " + number(c->_green) + ", " + number(c->_blue) + ", " + number(c->_alpha) + ")";
}

// ---- Compiling.

[[noreturn]] void fail(const Node& at, const std::string& message) { throw Error{at.line, message}; }

const Node& need(const Node& d, const char* key) {
  const Node* n = d.find(key);
  if (!n) fail(d, std::string("missing key ") + key);
  return *n;
}
const std::string& stringOf(const Node& n, const char* what) {
  if (n.kind != Node::Kind::String) fail(n, std::string(what) + " must be a string");
  return n.string;
}

// Runs f, turning a raise of the kit into an error at n.
template <class F>
void guarded(const Node& n, const std::string& what, F f) {
  std::string reason;
  KS_DURING
    f();
  KS_HANDLER
    reason = text(localException->reason());
  KS_ENDHANDLER
  if (!reason.empty()) fail(n, what + ": " + reason);
}

const char* const kStructural[] = {"class", "superclass", "name", "frame", "children", "cells", "items", "columns"};

class Compiler {
 public:
  KSNibContents* run(const Node& d) {
    if (d.kind != Node::Kind::Dictionary) fail(d, "a description is a dictionary");
    for (const auto& [key, value] : d.entries)
      if (key != "objects" && key != "outlets" && key != "actions" && key != "externals" && key != "libraries")
        fail(value, "unknown key " + key + " of the description");
    externals_["KSOwner"] = nil;
    if (const Node* e = d.find("externals")) {
      if (e->kind != Node::Kind::Array) fail(*e, "externals must be a list");
      for (const Node& n : e->items) externals_[stringOf(n, "an external name")] = nil;
    }
    KSMutableArray* objects = KSMutableArray::class_()->array();
    const Node& list = need(d, "objects");
    if (list.kind != Node::Kind::Array) fail(list, "objects must be a list");
    for (const Node& o : list.items) objects->addObject(build(o));
    KSMutableArray* connectors = KSMutableArray::class_()->array();
    connect(d, "outlets", KSNibOutletConnector::class_(), connectors);
    connect(d, "actions", KSNibControlConnector::class_(), connectors);
    KSMutableDictionary* names = KSMutableDictionary::class_()->dictionary();
    for (auto& [name, object] : named_) names->setObject_forKey(object, string(name));
    return KSNibContents::class_()->alloc()->initWithObjects_names_connectors(objects, names, connectors)->autorelease();
  }

 private:
  std::map<std::string, id> named_;
  std::map<std::string, id> externals_;  // name -> its placeholder, made on first use

  id build(const Node& d) {
    if (d.kind != Node::Kind::Dictionary) fail(d, "an object is a dictionary");
    const Node& classNode = need(d, "class");
    const std::string& className = stringOf(classNode, "class");
    Class cls = obrt_getClass(className.c_str());
    const Node* superclass = d.find("superclass");
    if (superclass) {
      // A class of the program that loads the file: a record names it.
      const std::string& s = stringOf(*superclass, "superclass");
      if (s != "KSView" && s != "KSObject") fail(*superclass, "a custom class's superclass is KSView or KSObject");
      cls = s == "KSView" ? &KSCustomView::_obrt_class : &KSCustomObject::_obrt_class;
    }
    if (!cls) fail(classNode, "unknown class " + className + " (a class gw-nibc does not load needs a superclass)");
    KSRect frame = KSMakeRect(0, 0, 0, 0);
    if (const Node* f = d.find("frame")) {
      auto r = readRect(stringOf(*f, "frame"));
      if (!r) fail(*f, "bad rectangle \"" + f->string + "\" (want {{x, y}, {width, height}}, sizes not negative)");
      frame = *r;
    }
    id object = nil;
    KSView* container = nil;  // where children go
    if (descends(cls, KSWindow::class_())) {
      KSWindowTemplate* t = KSWindowTemplate::class_()->alloc()->init()->autorelease();
      t->_windowRect = frame;
      KSRelease(t->_windowClass);
      t->_windowClass = string(className)->retain();
      t->_contentView = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, frame.size.width, frame.size.height));
      object = t;
      container = t->_contentView;
    } else {
      guarded(classNode, className, [&] {
        if (descends(cls, KSView::class_()))
          object = ks::asClass<KSView>(cls)->alloc()->initWithFrame(frame);
        else
          object = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()), ks::sel<"init">());
      });
      if (!object) fail(classNode, className + " made no object");
      KSAutorelease(object);
      if (superclass) ks::send<void>(object, ks::sel<"setCustomClassName:">(), string(className));
      if (KSBox* box = ks::asIfInstance<KSBox>(object))
        container = box->contentView();
      else if (isA(object, KSView::class_()))
        container = ks::as<KSView>(object);
    }
    if (const Node* n = d.find("name")) {
      const std::string& name = stringOf(*n, "name");
      if (named_.count(name) || externals_.count(name)) fail(*n, "name " + name + " given twice");
      named_[name] = object;
    }
    if (const Node* cells = d.find("cells")) buildCells(object, *cells);
    if (const Node* items = d.find("items")) buildItems(object, *items);
    if (const Node* columns = d.find("columns")) buildColumns(object, *columns);
    for (const auto& [key, value] : d.entries) {
      bool structural = false;
      for (const char* s : kStructural) structural = structural || key == s;
      if (!structural) set(object, key, value, className);
    }
    if (const Node* children = d.find("children")) {
      if (!container) fail(*children, className + " holds no children");
      if (children->kind != Node::Kind::Array) fail(*children, "children must be a list");
      for (const Node& c : children->items) {
        id child = build(c);
        if (!isA(child, KSView::class_())) fail(c, "a child that is not a view");
        guarded(c, "children", [&] { container->addSubview(ks::as<KSView>(child)); });
      }
    }
    return object;
  }

  void buildCells(id object, const Node& rows) {
    KSMatrix* matrix = ks::asIfInstance<KSMatrix>(object);
    if (!matrix) fail(rows, "cells belong to a matrix");
    if (rows.kind != Node::Kind::Array) fail(rows, "cells must be a list of rows");
    size_t columns = rows.items.empty() ? 0 : rows.items[0].items.size();
    for (const Node& row : rows.items)
      if (row.kind != Node::Kind::Array || row.items.size() != columns) fail(row, "every row of cells must be a list of the same length");
    if (rows.items.size() > 10000 || columns > 10000) fail(rows, "too many cells");
    guarded(rows, "cells", [&] { matrix->renewRows_columns(int(rows.items.size()), int(columns)); });
    for (size_t r = 0; r < rows.items.size(); r++)
      for (size_t c = 0; c < columns; c++) {
        const Node& d = rows.items[r].items[c];
        id cell = build(d);
        if (!isA(cell, KSCell::class_())) fail(d, "a cell that is not a cell");
        guarded(d, "cells", [&] { matrix->putCell_atRow_column(ks::as<KSCell>(cell), int(r), int(c)); });
      }
  }

  void buildItems(id object, const Node& items) {
    if (items.kind != Node::Kind::Array) fail(items, "items must be a list");
    if (KSPopUpButton* popUp = ks::asIfInstance<KSPopUpButton>(object)) {
      for (const Node& i : items.items) {
        const std::string& title = stringOf(i, "an item's title");
        guarded(i, "items", [&] { popUp->addItemWithTitle(string(title)); });
      }
      return;
    }
    if (KSTabView* tabs = ks::asIfInstance<KSTabView>(object)) {
      for (const Node& i : items.items) {
        id item = build(i);
        if (!isA(item, KSTabViewItem::class_())) fail(i, "a tab view's item that is not a KSTabViewItem");
        guarded(i, "items", [&] { tabs->addTabViewItem(ks::as<KSTabViewItem>(item)); });
      }
      return;
    }
    fail(items, "items belong to a pop-up button or a tab view");
  }

  void buildColumns(id object, const Node& columns) {
    KSTableView* table = ks::asIfInstance<KSTableView>(object);
    if (!table) fail(columns, "columns belong to a table view");
    if (columns.kind != Node::Kind::Array) fail(columns, "columns must be a list");
    for (const Node& c : columns.items) {
      id column = build(c);
      if (!isA(column, KSTableColumn::class_())) fail(c, "a table's column that is not a KSTableColumn");
      guarded(c, "columns", [&] { table->addTableColumn(ks::as<KSTableColumn>(column)); });
    }
  }

  void setTemplate(KSWindowTemplate* t, const std::string& key, const Node& v) {
    if (key == "title") {
      KSRelease(t->_title);
      t->_title = string(stringOf(v, "title"))->retain();
    } else if (key == "styleMask" || key == "backing") {
      auto n = readInteger(stringOf(v, key.c_str()));
      if (!n || *n < 0 || *n > UINT32_MAX) fail(v, "bad number \"" + v.string + "\" for " + key);
      if (key == "styleMask")
        t->_styleMask = static_cast<uint32_t>(*n);
      else
        t->_backing = static_cast<int>(*n);
    } else if (key == "minSize") {
      auto s = readSize(stringOf(v, "minSize"));
      if (!s) fail(v, "bad size \"" + v.string + "\"");
      t->_minSize = *s;
    } else if (key == "visibleAtLoad") {
      t->_visibleAtLoad = readBool(v, key);
    } else {
      fail(v, "unknown key " + key + " for a window");
    }
  }

  BOOL readBool(const Node& v, const std::string& key) {
    const std::string& s = stringOf(v, key.c_str());
    if (s == "YES") return YES;
    if (s == "NO") return NO;
    fail(v, "bad boolean \"" + s + "\" for " + key + " (YES or NO)");
  }

  id objectValue(const std::string& key, const Node& v) {
    if (v.kind == Node::Kind::Dictionary) return build(v);
    if (v.kind == Node::Kind::Array) {
      KSMutableArray* a = KSMutableArray::class_()->array();
      for (const Node& i : v.items) a->addObject(objectValue(key, i));
      return a;
    }
    if (namesColour(key)) {
      KSColor* c = readColour(v.string);
      if (!c) fail(v, "bad colour \"" + v.string + "\" for " + key + " (rgba(r, g, b, a) or gray(w, a))");
      return c;
    }
    if (namesFont(key)) {
      KSFont* f = nil;
      guarded(v, key, [&] { f = KSFont::class_()->fontWithFullName(string(v.string)); });
      if (!f) fail(v, "unknown font \"" + v.string + "\" for " + key);
      return f;
    }
    if (namesImage(key)) {
      KSString* name = string(v.string);
      if (KSImage* image = KSImage::class_()->imageNamed(name)) return image;
      // The file is the loader's to find: here a stand-in carries the name.
      KSImage* standIn = KSImage::class_()->alloc()->initWithSize(KSMakeSize(1, 1))->autorelease();
      if (!standIn->setName(name)) fail(v, "image name " + v.string + " is taken");
      standIns_.push_back(standIn->retain());
      return standIn;
    }
    return string(v.string);
  }

  std::vector<KSImage*> standIns_;

  void set(id object, const std::string& key, const Node& v, const std::string& className) {
    if (KSWindowTemplate* t = ks::asIfInstance<KSWindowTemplate>(object)) return setTemplate(t, key, v);
    if (KSTableColumn* column = ks::asIfInstance<KSTableColumn>(object); column && key == "title") {
      // A column's title is its header cell's text.
      column->headerCell()->setStringValue(string(stringOf(v, "title")));
      return;
    }
    SEL setter = setterOf(key);
    obrt_method* m = class_getInstanceMethod(ks::rootFace(object)->isa, setter);
    if (!m) fail(v, "unknown key " + key + " for " + className);
    std::string type = argumentType(m->method_types, 2);
    auto str = [&]() -> const std::string& { return stringOf(v, key.c_str()); };
    auto bad = [&](const char* what) { fail(v, std::string("bad ") + what + " \"" + v.string + "\" for " + key); };
    char code = type.empty() ? '?' : type[0];
    guarded(v, key, [&] {
      switch (code) {
        case 'c':
        case 'C':
        case 'B': ks::send<void>(object, setter, static_cast<BOOL>(readBool(v, key))); break;
        case 'i':
        case 's':
        case 'l': {
          auto n = readInteger(str());
          if (!n || *n < INT_MIN || *n > INT_MAX) bad("number");
          ks::send<void>(object, setter, static_cast<int>(*n));
          break;
        }
        case 'I':
        case 'S':
        case 'L': {
          auto n = readInteger(str());
          if (!n || *n < 0 || *n > UINT32_MAX) bad("number");
          ks::send<void>(object, setter, static_cast<uint32_t>(*n));
          break;
        }
        case 'q':
        case 'Q': {
          auto n = readInteger(str());
          if (!n) bad("number");
          ks::send<void>(object, setter, static_cast<long>(*n));
          break;
        }
        case 'f': {
          auto n = readNumber(str());
          if (!n) bad("number");
          ks::send<void>(object, setter, static_cast<float>(*n));
          break;
        }
        case 'd': {
          auto n = readNumber(str());
          if (!n) bad("number");
          ks::send<void>(object, setter, *n);
          break;
        }
        case ':': ks::send<void>(object, setter, sel_getUid(str().c_str())); break;
        case '{':
          if (type.rfind("{_KSRect", 0) == 0) {
            auto r = readRect(str());
            if (!r) bad("rectangle");
            ks::send<void>(object, setter, *r);
          } else if (type.rfind("{_KSSize", 0) == 0) {
            auto s = readSize(str());
            if (!s) bad("size");
            ks::send<void>(object, setter, *s);
          } else if (type.rfind("{_KSPoint", 0) == 0) {
            auto p = readPoint(str());
            if (!p) bad("point");
            ks::send<void>(object, setter, *p);
          } else {
            fail(v, "key " + key + " takes a " + type + ", which a description cannot give");
          }
          break;
        case '@': ks::send<void>(object, setter, objectValue(key, v)); break;
        default: fail(v, "key " + key + " takes a " + type + ", which a description cannot give");
      }
    });
  }

  id end(const Node& c, const char* which) {
    const std::string& name = stringOf(need(c, which), which);
    auto n = named_.find(name);
    if (n != named_.end()) return n->second;
    auto e = externals_.find(name);
    if (e == externals_.end()) fail(need(c, which), std::string(which) + " " + name + " names no object");
    if (!e->second) e->second = KSNibPlaceholder::class_()->alloc()->initWithName(string(name))->autorelease();
    return e->second;
  }

  void connect(const Node& d, const char* key, Class cls, KSMutableArray* into) {
    const Node* list = d.find(key);
    if (!list) return;
    if (list->kind != Node::Kind::Array) fail(*list, std::string(key) + " must be a list");
    for (const Node& c : list->items) {
      if (c.kind != Node::Kind::Dictionary) fail(c, "a connection is a dictionary");
      for (const auto& [k, v] : c.entries)
        if (k != "source" && k != "label" && k != "destination") fail(v, "unknown key " + k + " of a connection");
      id source = end(c, "source");
      id destination = end(c, "destination");
      const std::string& label = stringOf(need(c, "label"), "label");
      KSNibConnector* connector =
          ks::asClass<KSNibConnector>(cls)->alloc()->initWithSource_destination_label(source, destination, string(label));
      connector->autorelease();
      // Placeholders stand for objects not known yet: only the others are checked.
      if (!isA(source, KSNibPlaceholder::class_()) && !isA(source, KSWindowTemplate::class_()) &&
          !isA(source, KSCustomView::class_()) && !isA(source, KSCustomObject::class_()))
        if (KSString* why = connector->_connectionProblem()) fail(need(c, "label"), text(why));
      into->addObject(connector);
    }
  }

 public:
  ~Compiler() {
    for (KSImage* i : standIns_) KSRelease(i);
  }
};

// ---- Decompiling.

// The keys a class's objects are written with, after their superclass's;
// "-key" drops an inherited key whose value the class derives (a matrix is
// enabled when a cell is).
struct KeyTable {
  const char* className;
  std::vector<const char*> keys;
};
const KeyTable kKeys[] = {
    {"KSView", {"tag", "autoresizingMask", "autoresizesSubviews"}},
    {"KSControl", {"enabled", "alignment", "font"}},
    {"KSTextField", {"stringValue", "editable", "selectable", "bordered", "bezeled", "drawsBackground", "textColor",
                     "backgroundColor"}},
    {"KSButton", {"title", "alternateTitle", "buttonType", "state", "keyEquivalent", "bordered", "bezeled", "image",
                  "imagePosition"}},
    {"KSPopUpButton", {"pullsDown"}},
    {"KSMatrix", {"-enabled", "-alignment", "-font", "mode", "cellSize", "intercellSpacing", "allowsEmptySelection"}},
    {"KSBox", {"title", "titlePosition", "borderType", "contentViewMargins"}},
    {"KSSplitView", {"vertical"}},
    {"KSImageView", {"image", "imageFrameStyle"}},
    {"KSCell", {"enabled", "editable", "alignment", "font"}},
    {"KSActionCell", {"tag"}},
    {"KSButtonCell", {"title", "alternateTitle", "buttonType", "state", "keyEquivalent"}},
    {"KSTextFieldCell", {"stringValue"}},
    {"KSFormCell", {"title", "stringValue", "titleAlignment"}},
    {"KSTabViewItem", {"label"}},
    {"KSScrollView", {"-enabled", "hasVerticalScroller", "hasHorizontalScroller", "borderType"}},
    {"KSTableView", {"-enabled", "-alignment", "-font", "rowHeight", "intercellSpacing", "drawsGrid",
                     "allowsMultipleSelection", "allowsEmptySelection", "allowsColumnReordering",
                     "allowsColumnResizing"}},
    {"KSTableColumn", {"identifier", "width", "minWidth", "maxWidth", "editable", "resizable"}},
    {"KSBrowser", {"pathSeparator", "maxVisibleColumns", "minColumnWidth", "titled", "allowsMultipleSelection"}},
    {"KSText", {"string", "editable", "richText", "importsGraphics", "alignment", "font"}},
};

std::vector<std::string> keysOf(Class cls) {
  std::vector<Class> chain;
  for (Class c = cls; c; c = c->super_class) chain.insert(chain.begin(), c);
  std::vector<std::string> keys;
  for (Class c : chain)
    for (const KeyTable& t : kKeys)
      if (std::string(t.className) == c->name)
        for (const char* k : t.keys) {
          if (k[0] == '-') {
            keys.erase(std::remove(keys.begin(), keys.end(), std::string(k + 1)), keys.end());
            continue;
          }
          if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        }
  return keys;
}

// The text of key's value on object, or none when it has no text form.
std::optional<std::string> valueText(id object, const std::string& key) {
  id receiver = object;
  SEL getter = sel_getUid(key.c_str());
  if (!answers(receiver, getter)) getter = sel_getUid(("is" + capitalized(key)).c_str());
  if (!answers(receiver, getter) && answers(object, ks::sel<"cell">())) {
    receiver = ks::send<id>(object, ks::sel<"cell">());
    getter = sel_getUid(key.c_str());
    if (!answers(receiver, getter)) getter = sel_getUid(("is" + capitalized(key)).c_str());
  }
  if (!answers(receiver, getter)) return std::nullopt;
  obrt_method* m = class_getInstanceMethod(ks::rootFace(receiver)->isa, getter);
  std::string type = returnType(m->method_types);
  switch (type.empty() ? '?' : type[0]) {
    case 'c':
    case 'C':
    case 'B': return ks::send<BOOL>(receiver, getter) ? "YES" : "NO";
    case 'i':
    case 's':
    case 'l': return std::to_string(ks::send<int>(receiver, getter));
    case 'I':
    case 'S':
    case 'L': return std::to_string(ks::send<uint32_t>(receiver, getter));
    case 'q': return std::to_string(ks::send<long>(receiver, getter));
    case 'Q': return std::to_string(ks::send<unsigned long>(receiver, getter));
    case 'f': return number(ks::send<float>(receiver, getter));
    case 'd': return number(ks::send<double>(receiver, getter));
    case ':': {
      SEL s = ks::send<SEL>(receiver, getter);
      return s ? std::optional<std::string>(sel_getName(s)) : std::nullopt;
    }
    case '{':
      if (type.rfind("{_KSRect", 0) == 0) return text(KSStringFromRect(ks::send<KSRect>(receiver, getter)));
      if (type.rfind("{_KSSize", 0) == 0) return text(KSStringFromSize(ks::send<KSSize>(receiver, getter)));
      if (type.rfind("{_KSPoint", 0) == 0) return text(KSStringFromPoint(ks::send<KSPoint>(receiver, getter)));
      return std::nullopt;
    case '@': {
      id v = ks::send<id>(receiver, getter);
      if (!v) return std::nullopt;
      if (KSString* s = ks::asIfInstance<KSString>(v)) return text(s);
      if (KSColor* c = ks::asIfInstance<KSColor>(v)) return colourText(c);
      if (KSFont* f = ks::asIfInstance<KSFont>(v)) return text(f->fullName());
      if (KSImage* i = ks::asIfInstance<KSImage>(v)) return i->name() ? std::optional<std::string>(text(i->name())) : std::nullopt;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

class Decompiler {
 public:
  explicit Decompiler(KSNibContents* c) : contents_(c) {
    KSArray* keys = c->_names->allKeys();
    for (uint32_t i = 0, n = keys->count(); i < n; i++) {
      KSString* k = ks::as<KSString>(keys->objectAtIndex(i));
      id o = c->_names->objectForKey(k);
      if (!names_.count(o) || text(k) < names_[o]) names_[o] = text(k);
    }
  }
  ~Decompiler() {
    for (auto& [cls, fresh] : fresh_) KSRelease(fresh);
  }
  Decompiler(const Decompiler&) = delete;
  Decompiler& operator=(const Decompiler&) = delete;

  Node run() {
    Node root;
    root.kind = Node::Kind::Dictionary;
    Node outlets = list(), actions = list(), externals = list();
    for (uint32_t i = 0, n = contents_->_connectors->count(); i < n; i++) {
      id c = contents_->_connectors->objectAtIndex(i);
      Node* into = isA(c, KSNibControlConnector::class_()) ? &actions : isA(c, KSNibOutletConnector::class_()) ? &outlets : nullptr;
      if (!into) throw Error{0, std::string("a connector of class ") + ks::rootFace(c)->isa->name + " has no text form"};
      auto* k = ks::as<KSNibConnector>(c);
      Node d = dictionary();
      d.entries.push_back({"source", Node::text(nameOf(k->_source, externals))});
      d.entries.push_back({"label", Node::text(text(k->_label))});
      d.entries.push_back({"destination", Node::text(nameOf(k->_destination, externals))});
      into->items.push_back(d);
    }
    Node objects = list();
    for (uint32_t i = 0, n = contents_->_objects->count(); i < n; i++)
      objects.items.push_back(describe(contents_->_objects->objectAtIndex(i)));
    if (!externals.items.empty()) root.entries.push_back({"externals", externals});
    root.entries.push_back({"objects", objects});
    if (!outlets.items.empty()) root.entries.push_back({"outlets", outlets});
    if (!actions.items.empty()) root.entries.push_back({"actions", actions});
    return root;
  }

 private:
  KSNibContents* contents_;
  std::unordered_map<id, std::string> names_;
  std::unordered_map<Class, id> fresh_;  // a new object of each class, for the defaults

  static Node list() {
    Node n;
    n.kind = Node::Kind::Array;
    return n;
  }
  static Node dictionary() {
    Node n;
    n.kind = Node::Kind::Dictionary;
    return n;
  }

  std::string nameOf(id o, Node& externals) {
    if (KSNibPlaceholder* p = ks::asIfInstance<KSNibPlaceholder>(o)) {
      std::string name = text(p->_name);
      bool listed = name == "KSOwner";
      for (const Node& e : externals.items) listed = listed || e.string == name;
      if (!listed) externals.items.push_back(Node::text(name));
      return name;
    }
    auto n = names_.find(o);
    if (n == names_.end()) throw Error{0, "a connector end without a name"};
    return n->second;
  }

  id fresh(Class cls, KSRect frame) {
    if (descends(cls, KSView::class_())) {
      // A view's defaults may depend on its frame: made each time.
      id v = ks::asClass<KSView>(cls)->alloc()->initWithFrame(frame);
      return KSAutorelease(v);
    }
    auto f = fresh_.find(cls);
    if (f != fresh_.end()) return f->second;
    id o = ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()), ks::sel<"init">());
    fresh_[cls] = o;
    return o;
  }

  void properties(id object, id defaults, Node& d) {
    for (const std::string& key : keysOf(ks::rootFace(object)->isa)) {
      auto v = valueText(object, key);
      if (v && v != valueText(defaults, key)) d.entries.push_back({key, Node::text(*v)});
    }
  }

  void named(id object, Node& d) {
    auto n = names_.find(object);
    if (n != names_.end()) d.entries.push_back({"name", Node::text(n->second)});
  }

  Node children(KSView* container) {
    Node c = list();
    KSArray* subviews = container->_subviews;
    for (uint32_t i = 0, n = subviews->count(); i < n; i++) c.items.push_back(describe(subviews->objectAtIndex(i)));
    return c;
  }

  Node describe(id object) {
    Node d = dictionary();
    Class cls = ks::rootFace(object)->isa;
    if (KSWindowTemplate* t = ks::asIfInstance<KSWindowTemplate>(object)) {
      d.entries.push_back({"class", Node::text(text(t->_windowClass))});
      named(object, d);
      d.entries.push_back({"frame", Node::text(text(KSStringFromRect(t->_windowRect)))});
      if (t->_title->length()) d.entries.push_back({"title", Node::text(text(t->_title))});
      if (t->_styleMask) d.entries.push_back({"styleMask", Node::text(std::to_string(t->_styleMask))});
      if (t->_backing != KSBackingStoreBuffered) d.entries.push_back({"backing", Node::text(std::to_string(t->_backing))});
      if (t->_minSize.width || t->_minSize.height)
        d.entries.push_back({"minSize", Node::text(text(KSStringFromSize(t->_minSize)))});
      if (t->_visibleAtLoad) d.entries.push_back({"visibleAtLoad", Node::text("YES")});
      if (t->_contentView && t->_contentView->_subviews->count())
        d.entries.push_back({"children", children(t->_contentView)});
      return d;
    }
    if (KSCustomView* custom = ks::asIfInstance<KSCustomView>(object)) {
      d.entries.push_back({"class", Node::text(text(custom->_className))});
      d.entries.push_back({"superclass", Node::text("KSView")});
    } else if (KSCustomObject* customObject = ks::asIfInstance<KSCustomObject>(object)) {
      d.entries.push_back({"class", Node::text(text(customObject->_className))});
      d.entries.push_back({"superclass", Node::text("KSObject")});
    } else {
      d.entries.push_back({"class", Node::text(cls->name)});
    }
    named(object, d);
    if (KSView* view = ks::asIfInstance<KSView>(object)) {
      d.entries.push_back({"frame", Node::text(text(KSStringFromRect(view->_frame)))});
      properties(object, fresh(cls, view->_frame), d);
      if (KSMatrix* matrix = ks::asIfInstance<KSMatrix>(object)) {
        Node rows = list();
        for (int r = 0; r < matrix->_rows; r++) {
          Node row = list();
          for (int c = 0; c < matrix->_columns; c++) row.items.push_back(describe(matrix->cellAtRow_column(r, c)));
          rows.items.push_back(row);
        }
        if (!rows.items.empty()) d.entries.push_back({"cells", rows});
      } else if (KSPopUpButton* popUp = ks::asIfInstance<KSPopUpButton>(object)) {
        Node items = list();
        KSArray* titles = popUp->itemTitles();
        for (uint32_t i = 0, n = titles->count(); i < n; i++)
          items.items.push_back(Node::text(text(ks::as<KSString>(titles->objectAtIndex(i)))));
        if (!items.items.empty()) d.entries.push_back({"items", items});
      } else if (KSTableView* table = ks::asIfInstance<KSTableView>(object)) {
        Node columns = list();
        for (uint32_t i = 0, n = table->_tableColumns->count(); i < n; i++)
          columns.items.push_back(describe(table->_tableColumns->objectAtIndex(i)));
        if (!columns.items.empty()) d.entries.push_back({"columns", columns});
        return d;  // its header view belongs to the scroll view
      } else if (KSScrollView* scroll = ks::asIfInstance<KSScrollView>(object)) {
        if (KSView* document = scroll->documentView()) d.entries.push_back({"documentView", describe(document)});
        return d;  // the clip views and scrollers are the scroll view's own
      } else if (KSTabView* tabs = ks::asIfInstance<KSTabView>(object)) {
        Node items = list();
        for (uint32_t i = 0, n = tabs->_items->count(); i < n; i++) items.items.push_back(describe(tabs->_items->objectAtIndex(i)));
        if (!items.items.empty()) d.entries.push_back({"items", items});
        return d;  // the selected item's view is the one subview
      }
      KSView* container = view;
      if (KSBox* box = ks::asIfInstance<KSBox>(object)) container = box->contentView();
      if (container && container->_subviews->count()) d.entries.push_back({"children", children(container)});
      return d;
    }
    if (KSTabViewItem* item = ks::asIfInstance<KSTabViewItem>(object)) {
      properties(object, fresh(cls, KSMakeRect(0, 0, 0, 0)), d);
      if (item->_view) d.entries.push_back({"view", describe(item->_view)});
      return d;
    }
    if (KSTableColumn* column = ks::asIfInstance<KSTableColumn>(object)) {
      properties(object, fresh(cls, KSMakeRect(0, 0, 0, 0)), d);
      KSString* title = column->headerCell()->stringValue();
      if (title && title->length()) d.entries.push_back({"title", Node::text(text(title))});
      return d;
    }
    if (isA(object, KSCell::class_())) properties(object, fresh(cls, KSMakeRect(0, 0, 0, 0)), d);
    return d;
  }
};

}  // namespace

KSNibContents* compile(const Node& description) {
  BuildingForArchive building;
  Compiler compiler;
  return compiler.run(description);
}

std::vector<std::string> librariesOf(const Node& description) {
  std::vector<std::string> names;
  if (const Node* l = description.find("libraries")) {
    if (l->kind != Node::Kind::Array) fail(*l, "libraries must be a list");
    for (const Node& n : l->items) names.push_back(stringOf(n, "a library name"));
  }
  return names;
}

std::string loadLibrary(const std::string& name) {
  std::string file = name.find('/') != std::string::npos ? name : "lib" + name + ".so";
  if (name.find('/') == std::string::npos) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      std::string beside(self, static_cast<size_t>(n));
      beside = beside.substr(0, beside.rfind('/') + 1) + file;
      if (access(beside.c_str(), R_OK) == 0) file = beside;
    }
  }
  if (dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL)) return "";
  const char* why = dlerror();
  return why ? why : "cannot be loaded";
}

Node decompile(KSNibContents* contents) {
  Decompiler decompiler(contents);
  return decompiler.run();
}

}  // namespace gw::nib
