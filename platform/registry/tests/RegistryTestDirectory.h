// A fixture giving each test a fresh, empty registry directory of its own
// (TARVO_REGISTRY_DIR), removed afterwards, and a few file helpers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

class RegistryTestDirectory : public ::testing::Test {
 protected:
  std::string directory;

  void SetUp() override {
    char pattern[] = "/tmp/registry-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    setenv("TARVO_REGISTRY_DIR", directory.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARVO_REGISTRY_DIR");
    std::filesystem::remove_all(directory);
  }

  std::string hivePath(const char* hive = "HKEY_CURRENT_USER") const {
    return directory + "/" + hive + ".hive";
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};
