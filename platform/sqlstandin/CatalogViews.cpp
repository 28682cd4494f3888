#include "platform/sqlstandin/CatalogViews.h"

#include <mutex>

#include "platform/sqlstandin/SqlToken.h"

namespace sqlstandin {

namespace {

std::mutex viewsMutex;

std::vector<CatalogView>& views(Dialect dialect) {
  static std::vector<CatalogView> informix, oracle;
  return dialect == Dialect::Informix ? informix : oracle;
}

}  // namespace

void declareCatalogView(Dialect dialect, std::string name, std::string select) {
  std::lock_guard lock(viewsMutex);
  for (CatalogView& view : views(dialect)) {
    if (upper(view.name) == upper(name)) {
      view.select = std::move(select);
      return;
    }
  }
  views(dialect).push_back({std::move(name), std::move(select)});
}

std::vector<CatalogView> catalogViews(Dialect dialect) {
  std::lock_guard lock(viewsMutex);
  return views(dialect);
}

}  // namespace sqlstandin
