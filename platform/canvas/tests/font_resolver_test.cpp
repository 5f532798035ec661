/*
 * Checks how requested font names become usable ones. SubstituteFontFamily is compared with fixed
 * names, while ResolveFontFamily depends on the installed fonts, so its results are mostly
 * compared with each other or tested for Chinese coverage.
 */
#include "zov/canvas/font_resolver.h"

#include <gtest/gtest.h>

namespace zov::canvas {
namespace {

// "TAHOMA" shows that case is ignored, the empty name gets the sans-serif default, and "DejaVu
// Serif" comes back unchanged.
TEST(FontResolverTest, SubstitutionTable) {
  struct Row {
    const char* name;
    const char* expected;
  } rows[] = {
      {"微软雅黑", "Noto Sans CJK SC"}, {"Microsoft YaHei", "Noto Sans CJK SC"},
      {"宋体", "Noto Sans CJK SC"},     {"SimSun", "Noto Sans CJK SC"},
      {"Consolas", "monospace"},        {"Courier New", "monospace"},
      {"TAHOMA", "sans-serif"},         {"Segoe UI", "sans-serif"},
      {"Arial", "sans-serif"},          {"", "sans-serif"},
      {"DejaVu Serif", "DejaVu Serif"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SubstituteFontFamily(row.name), row.expected);
  }
}

TEST(FontResolverTest, ChineseFamiliesResolveToAnInstalledCjkFont) {
  for (const char* name : {"微软雅黑", "Microsoft YaHei", "宋体"}) {
    SCOPED_TRACE(name);
    std::string family = ResolveFontFamily(name);
    EXPECT_FALSE(family.empty());
    EXPECT_TRUE(FamilyCoversChinese(name)) << "resolved to " << family;
  }
  // Needs an installed font with "CJK" in its family name.
  EXPECT_NE(ResolveFontFamily("微软雅黑").find("CJK"), std::string::npos) << ResolveFontFamily("微软雅黑");
}

TEST(FontResolverTest, LatinFamiliesResolveToTheirGenericKind) {
  // Comparing with the generic name keeps the test independent of which monospace font is
  // installed.
  EXPECT_EQ(ResolveFontFamily("Consolas"), ResolveFontFamily("monospace"));
  EXPECT_EQ(ResolveFontFamily("Courier New"), ResolveFontFamily("monospace"));
  EXPECT_EQ(ResolveFontFamily("Tahoma"), ResolveFontFamily("sans-serif"));
  EXPECT_FALSE(ResolveFontFamily("no such family at all").empty()) << "unknown names still get a font";
}

}  // namespace
}  // namespace zov::canvas
