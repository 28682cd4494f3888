#include "model_fixtures.h"

#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace modeltest {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The source tree keeps the entity's fetch file under a neutral name; the
// sample the tests read is a copy with the file named as a model directory
// names it, made once per process and removed at exit.
std::filesystem::path samplePath() {
  struct Sample {
    std::filesystem::path root, model;
    Sample() {
      char pattern[] = "/tmp/ovaccess-sampleXXXXXX";
      root = mkdtemp(pattern);
      model = root / "Sample.ovmodeld";
      std::filesystem::copy(sourceDirectoryOf(__FILE__) / "Sample.ovmodeld", model);
      std::filesystem::rename(model / "Party.fetches", model / "Party.fspec");
    }
    ~Sample() {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
  };
  static Sample sample;
  return sample.model;
}

void addSamplePrototypes(OVModel* model) {
  auto* plist = ks::as<KSDictionary>(S("{name = amount; columnName = AMOUNT; externalType = NUMBER; "
                                       "valueClassName = KSDecimalNumber; precision = 10; scale = 2; allowsNull = Y; }")
                                         ->propertyList());
  OVAttribute* amount = OVAttribute::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  model->createPrototypeCache();
  model->addAttributesToPrototypesCache(KSArray::class_()->arrayWithObject(amount));
}

OVModel* openModel(const std::filesystem::path& path, Raised* raised) {
  OVModel* model = nullptr;
  Raised got = raisedBy([&] { model = OVModel::class_()->alloc()->initWithContentsOfFile(S(path.string())); });
  if (raised) *raised = got;
  return model;
}

std::map<std::string, std::string> filesBelow(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), dir).string()] = readText(entry.path());
  return files;
}

void ModelTest::SetUp() {
  char name[] = "/tmp/ovmodel-XXXXXX";
  dir = mkdtemp(name);
  pool = new ks::AutoreleasePool;
}

void ModelTest::TearDown() {
  delete pool;
  std::filesystem::remove_all(dir);
}

}  // namespace modeltest
