// The build rule that runs the generator, in a small project of its own: the table follows the
// front-end folder from one build to the next.

#include <gtest/gtest.h>

#include <fstream>

#include "child_process.h"
#include "front_end_sample.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::tests {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class TableBuildRule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(front_end_sample_dir(), front_end_, fs::copy_options::recursive);
    fs::create_directories(project_);
    write(project_ / "CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.25)
project(table_rule NONE)
add_executable(asset_table_gen IMPORTED)
set_target_properties(asset_table_gen PROPERTIES IMPORTED_LOCATION ${GENERATOR})
include(${RULE})
velloran_asset_table(INPUT_DIR ${FRONT_END} SOURCE ${CMAKE_BINARY_DIR}/table.cpp
                     MANIFEST ${CMAKE_BINARY_DIR}/asset-manifest.json FUNCTION sample::table)
add_custom_target(table ALL DEPENDS ${CMAKE_BINARY_DIR}/table.cpp)
)");
    const auto configured = fixtures::run_program(
        {"cmake", "-S", project_.string(), "-B", build_.string(), "-G", "Ninja",
         "-DGENERATOR=" + std::string(VELLORAN_ASSET_TABLE_GEN), "-DRULE=" + std::string(VELLORAN_ASSET_TABLE_RULE),
         "-DFRONT_END=" + front_end_.string()});
    ASSERT_EQ(configured, 0);
    build();
  }

  void build() { ASSERT_EQ(fixtures::run_program({"cmake", "--build", build_.string()}), 0); }
  std::string table() const { return fixtures::file_text(build_ / "table.cpp"); }
  std::string manifest() const { return fixtures::file_text(build_ / "asset-manifest.json"); }

  fixtures::TempDir dir_{"table-rule"};
  fs::path front_end_ = dir_.path() / "front end";
  fs::path project_ = dir_.path() / "project";
  fs::path build_ = dir_.path() / "build";
};

TEST_F(TableBuildRule, AnAddedFileIsInTheNextTable) {
  ASSERT_EQ(manifest().find("/assets/late-Zz00Yy11.js"), std::string::npos);
  fs::create_directories(front_end_ / "assets");
  write(front_end_ / "assets" / "late-Zz00Yy11.js", "export {};\n");
  build();
  EXPECT_NE(manifest().find("\"/assets/late-Zz00Yy11.js\""), std::string::npos);
  EXPECT_NE(table().find("/assets/late-Zz00Yy11.js"), std::string::npos);
}

TEST_F(TableBuildRule, AChangedFileGivesANewTable) {
  const auto before = table();
  write(front_end_ / "fonts" / "face one.woff2", "wOF2 changed");
  build();
  EXPECT_NE(table(), before);
}

TEST_F(TableBuildRule, ARemovedFileLeavesTheTable) {
  fs::remove(front_end_ / "images" / "grain.png");
  build();
  EXPECT_EQ(manifest().find("/images/grain.png"), std::string::npos);
}

TEST(AssetTableGenerator, RefusesAFolderWithALinkAndWritesNothing) {
  fixtures::TempDir dir("generator-link");
  const auto front_end = dir.path() / "front";
  fs::create_directories(front_end);
  write(front_end / "index.html", "<p></p>");
  fs::create_symlink("/etc/passwd", front_end / "passwd.txt");
  const auto source = dir.path() / "table.cpp";
  const auto status = fixtures::run_program({VELLORAN_ASSET_TABLE_GEN, "--input", front_end.string(), "--source",
                                             source.string(), "--manifest", (dir.path() / "m.json").string(),
                                             "--depfile", (dir.path() / "t.d").string(), "--function", "a::b"});
  EXPECT_NE(status.value_or(0), 0);
  EXPECT_FALSE(fs::exists(source));
}

}  // namespace
}  // namespace velloran::tests
