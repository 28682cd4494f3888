// Opening a generated 200-entity model directory and building one entity,
// against reading and parsing every file of the same directory with the
// same property-list reader. The reference is what an eager reader must do
// at least; the ratio shows what the lazy table of contents saves.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"

namespace {

namespace fs = std::filesystem;

// The generated directory; removed at exit.
struct GeneratedModel {
  fs::path root;
  fs::path model;
  std::vector<std::string> files;
  GeneratedModel() {
    char name[] = "/tmp/ovmodel-bench-XXXXXX";
    root = mkdtemp(name);
    model = root / "Big.ovmodeld";
    fs::create_directory(model);
    std::string toc = "{\n    entities = (\n";
    for (int i = 0; i < 200; i++) {
      std::string n = "Entity" + std::to_string(i);
      toc += std::string(i ? ",\n" : "") + "        {className = OVGenericRecord; name = " + n + "; }";
      std::string body = "{\n    name = " + n + ";\n    className = OVGenericRecord;\n    externalName = TABLE_" +
                         std::to_string(i) + ";\n    attributes = (\n";
      for (int a = 0; a < 12; a++)
        body += std::string(a ? ",\n" : "") + "        {name = field" + std::to_string(a) + "; columnName = FIELD_" +
                std::to_string(a) + "; externalType = VARCHAR; valueClassName = KSString; width = 40; }";
      body += "\n    );\n    primaryKeyAttributes = (field0);\n    classProperties = (field1, field2, field3);\n}\n";
      std::ofstream(model / (n + ".plist")) << body;
      files.push_back((model / (n + ".plist")).string());
    }
    toc += "\n    );\n    OVModelVersion = \"2.1\";\n}\n";
    std::ofstream(model / "index.ovmodeld") << toc;
    files.push_back((model / "index.ovmodeld").string());
  }
  ~GeneratedModel() { fs::remove_all(root); }
};

const GeneratedModel& generated() {
  static const GeneratedModel g;
  return g;
}

KSString* S(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

void BM_OpenModelAndBuildOneEntity(benchmark::State& state) {
  const GeneratedModel& g = generated();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(S(g.model.string()));
    benchmark::DoNotOptimize(model->entityNamed(S("Entity100")));
    model->release();
  }
}

void BM_ParseEveryModelFile(benchmark::State& state) {
  const GeneratedModel& g = generated();
  for (auto _ : state) {
    ks::AutoreleasePool pool;
    for (const std::string& file : g.files)
      benchmark::DoNotOptimize(KSDictionary::class_()->dictionaryWithContentsOfFile(S(file)));
  }
}

}  // namespace

BENCHMARK(BM_OpenModelAndBuildOneEntity);
BENCHMARK(BM_ParseEveryModelFile);
TARVO_RATIO("BM_OpenModelAndBuildOneEntity", "BM_ParseEveryModelFile");
