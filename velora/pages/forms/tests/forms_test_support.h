// What the form tests share: a page template read as a component reads
// its own, rendered as a browser gets it and submitted back with the body
// a browser posts, over a VLDynamicTestPage whose keys the bindings reach.
#pragma once

#include <string>
#include <vector>

#include "velora/pages/dynamic/tests/dynamic_test_support.h"
#include "velora/server/tests/session_test_support.h"

struct KSMutableArray;

// Notes each validationFailedWithException:value:keyPath: as
// "name|reason|value|key path|user info's object|user info's property"
// ("(nil)" for what is missing) and answers
// requiresVLF35RequestHandling as _compatible says.
struct VLFormTestPage : VLDynamicTestPage {
  KS_CLASS_FACE(VLFormTestPage)
  KSMutableArray* _failures;
  BOOL _compatible;
};

struct KSDictionary;

namespace vltest {

// The URL the pages' requests and forms go to.
inline constexpr const char kPageURL[] = "/cgi-bin/Velora.exe/Shop.vla/wa/x";

class FormPage {
 public:
  // The template of html and declarations over a page holding values, of
  // the class pageClass (a VLFormTestPage subclass) when given.
  FormPage(const char* html, const char* declarations, const std::vector<Binding>& values = {},
           Class pageClass = nullptr);
  // The same template over a page of its own.
  explicit FormPage(VLElement* shared);

  // The page for a GET with this query ("?a=b" or ""); with session, the
  // context has a session before the page is rendered.
  std::string render(const std::string& query = "", bool session = false);
  // Posts the body (URL-encoded, or of the content type given) to the
  // form whose element ID is sender and runs the first two phases;
  // answers the action's result as "nil", "page" or its text.
  std::string submit(const std::string& sender, const std::string& body,
                     const std::string& contentType = "application/x-www-form-urlencoded");

  // The page's value for key: its text, "(nil)" when it has none.
  std::string value(const char* key) const;
  void set(const char* key, id value);

  // The hook's notes since the last call, joined by " / ".
  std::string failures();

  VLElement* root;
  VLFormTestPage* page;
  std::string sessionID;  // of the last rendering, "" when it had no session
};

// A new autoreleased element of cls built from the bindings as a
// declaration builds it.
id control(Class cls, const std::vector<Binding>& bindings);
// The reason building one raises, "" when it is built. The half-built
// element must be released once: twice is a use after free, never a leak.
std::string buildFailure(Class cls, const std::vector<Binding>& bindings);

// The element IDs the forms' action URLs end in, in page order.
std::vector<std::string> formIDs(const std::string& html);
// The values of the name attributes, in page order.
std::vector<std::string> names(const std::string& html);

// A list entry: a dictionary of name and code.
KSDictionary* person(const char* name, const char* code);
// The names of the entries of a chosen value: "(nil)" for nil, an entry's
// own text when it is no dictionary, "(a,b)" for an array.
std::string entryNames(id value);

}  // namespace vltest
