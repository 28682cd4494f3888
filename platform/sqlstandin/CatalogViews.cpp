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

std::vector<CatalogFunction>& functions(Dialect dialect) {
  static std::vector<CatalogFunction> informix, oracle;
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

void declareCatalogFunction(Dialect dialect, CatalogFunction function) {
  std::lock_guard lock(viewsMutex);
  for (CatalogFunction& known : functions(dialect)) {
    if (upper(known.name) == upper(function.name) && known.argumentCount == function.argumentCount) {
      known = std::move(function);
      return;
    }
  }
  functions(dialect).push_back(std::move(function));
}

std::vector<CatalogFunction> catalogFunctions(Dialect dialect) {
  std::lock_guard lock(viewsMutex);
  return functions(dialect);
}

}  // namespace sqlstandin
