#pragma once
// A new, empty folder of the test's own under the test temp folder, named `<stem>-XXXXXX`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace kel::testing {

// The folder's path, or "" when none could be made.
inline std::string MakeTempDir(const std::string& stem) {
  std::string tmpl = ::testing::TempDir() + stem + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  return tmpl;
}

}  // namespace kel::testing
