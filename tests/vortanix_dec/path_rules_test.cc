#include "vortanix_dec/path_rules.h"

#include <gtest/gtest.h>

namespace vortanix {
namespace {

TEST(PathRulesTest, DeriveOutputName) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"data.bin", "data_dec.bin"},              // ordinary extension
      {"data", "data_dec"},                      // no extension
      {"archive.tar.gz", "archive.tar_dec.gz"},  // only the last extension counts
      {".bin", "_dec.bin"},                      // a name that is all extension
      {"name.", "name_dec."},                    // an extension of the dot alone
      {"dir.old\\data", "dir.old\\data_dec"},    // a dot before a backslash starts none
      {"C:file.x", "C:file_dec.x"},              // the colon ends the scan
      {"a.b/c", "a.b/c_dec"},                    // "/" is a separator here
      {"./data", "./data_dec"},
      {"dir.old/data", "dir.old/data_dec"},
      {"/tmp/x.vtx", "/tmp/x_dec.vtx"},
      {"", "_dec"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveOutputName(c.input), c.output) << c.input;
}

TEST(PathRulesTest, FileNamePart) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\in\\x.bin", "x.bin"},
      {"sub/x.bin", "x.bin"},
      {"x.bin", "x.bin"},
      {"C:x", "x"},
      {"/usr/bin/vortanix-dec", "vortanix-dec"},
      {"dir/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace vortanix
