/*
 * Checks which paths are tried, and in which order, to find a private library, given the program's
 * path and the build folder. Each table row is compared with the whole returned list, so a wrong
 * order or a duplicate fails. The paths are only computed and compared; the test creates none of
 * them.
 */
#include "penrova/foundation/install_layout.h"

#include <gtest/gtest.h>

namespace penrova {
namespace {
namespace fs = std::filesystem;

using install_layout::private_library_candidates;

struct LayoutCase {
  const char* what;
  fs::path executable;
  fs::path build_dir;
  std::vector<fs::path> expected;
};

TEST(InstallLayout, LooksInTheInstalledLayoutFirstThenTheBuildTree) {
  // For /usr/bin/penrova the order is lib/penrova beside bin, then bin itself, its parent, and
  // last the build folder. An empty path adds no entries, and a repeated folder keeps its first
  // place.
  const std::vector<LayoutCase> cases = {
      {"installed under /usr, built elsewhere",
       "/usr/bin/penrova",
       "/home/dev/src/build",
       {"/usr/lib/penrova/m.so", "/usr/bin/m.so", "/usr/m.so", "/home/dev/src/build/m.so"}},
      {"installed under /opt/ostrel with no build folder compiled in",
       "/opt/ostrel/bin/penrova",
       "",
       {"/opt/ostrel/lib/penrova/m.so", "/opt/ostrel/bin/m.so", "/opt/ostrel/m.so"}},
      {"the program in the build folder: its own folder is the build folder, listed once",
       "/w/build/penrova",
       "/w/build",
       {"/w/lib/penrova/m.so", "/w/build/m.so", "/w/m.so"}},
      {"a test program one folder below the build folder",
       "/w/build/tests/test_cvio",
       "/w/build",
       {"/w/build/lib/penrova/m.so", "/w/build/tests/m.so", "/w/build/m.so"}},
      {"an unknown executable keeps only the build folder", "", "/w/build", {"/w/build/m.so"}},
      {"a build folder spelled with dots is the same place",
       "/w/build/penrova",
       "/w/x/../build/",
       {"/w/lib/penrova/m.so", "/w/build/m.so", "/w/m.so"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(private_library_candidates(c.executable, "m.so", c.build_dir), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace penrova
