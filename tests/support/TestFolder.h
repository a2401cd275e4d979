#pragma once
// A fresh folder of its own per test under the system's temp folder, removed when the test ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kel::testing {

class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("kelvara_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    EmptyFolder();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Leaves the folder as the test found it: there and empty.
  void EmptyFolder() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }

  std::filesystem::path dir;
};

}  // namespace kel::testing
