// The catalog a face declares: views, each with the name its adaptor's
// catalog queries use ("informix.systables", "user_constraints") and the
// SELECT over SQLite's schema, its pragma functions and the constraint
// records that answers them, and the SQL functions those SELECTs call for
// what only the face knows (its type codes, what the server reports of
// itself). Every session of the dialect opened afterwards gets them, the
// views as TEMP views.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/Value.h"

namespace sqlstandin {

struct CatalogView {
  std::string name;
  std::string select;
};

// Declares (or replaces) a view for the sessions of `dialect` opened from now on.
void declareCatalogView(Dialect dialect, std::string name, std::string select);
std::vector<CatalogView> catalogViews(Dialect dialect);

class Session;

// A deterministic SQL function of a face: its value from the session and
// the arguments SQLite gives it.
struct CatalogFunction {
  std::string name;
  int argumentCount = 0;
  std::function<Value(const Session& session, const std::vector<Value>& arguments)> body;
};

// Declares (or replaces) a function for the sessions of `dialect` opened from now on.
void declareCatalogFunction(Dialect dialect, CatalogFunction function);
std::vector<CatalogFunction> catalogFunctions(Dialect dialect);

}  // namespace sqlstandin
