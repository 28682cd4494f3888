// What the model tests share: a scratch directory per test (removed
// afterwards), the sample model directory beside this file, text files in
// and out, and reading a model with what it raised.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "ovaccess_fixtures.h"

struct KSString;
struct OVModel;

namespace modeltest {

KSString* S(const std::string& text);
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);
// The sample model directory (a parent and a sub-entity, named fetches, a
// stored procedure) in the writer's form.
std::filesystem::path samplePath();
// Gives a model read from the sample the prototype attribute its
// attributes name ("amount"), which no model group supplies here.
void addSamplePrototypes(OVModel* model);
// A new model read from path (owned by the caller), or nil with raised set.
OVModel* openModel(const std::filesystem::path& path, Raised* raised = nullptr);
// Every regular file below a directory, by relative name, with its text.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& dir);

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir;  // the scratch directory
  ks::AutoreleasePool* pool = nullptr;
};

}  // namespace modeltest
