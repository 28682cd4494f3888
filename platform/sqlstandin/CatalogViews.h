// The catalog a face declares: views, each with the name its adaptor's
// catalog queries use ("informix.systables", "user_constraints") and the
// SELECT over SQLite's schema, its pragma functions and the constraint
// records that answers them. Every session of the dialect opened afterwards
// gets them as TEMP views.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/Rewrite.h"

namespace sqlstandin {

struct CatalogView {
  std::string name;
  std::string select;
};

// Declares (or replaces) a view for the sessions of `dialect` opened from now on.
void declareCatalogView(Dialect dialect, std::string name, std::string select);
std::vector<CatalogView> catalogViews(Dialect dialect);

}  // namespace sqlstandin
