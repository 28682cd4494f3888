#include "examples/dg-demo/pictures.h"

namespace dgdemo {

const std::vector<Picture>& pictures() {
  static const std::vector<Picture> all = {
      {"table", tableWindow},
  };
  return all;
}

}  // namespace dgdemo
