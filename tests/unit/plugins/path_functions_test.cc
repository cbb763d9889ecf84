/*
 * Compares the results of the path functions with fixed strings. No file or directory is created,
 * and the working directory is passed to resolve as an argument, so the expected values do not
 * depend on the machine.
 */
#include "host/plugins/path_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paths = host::plugins::paths;

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(PathFunctions, Normalize) {
  // A parent step cancels the name before it. With nothing left to cancel it is kept in a relative
  // path and dropped at the root: a/../.. gives .. but /../a gives /a. A name that merely starts
  // with two dots, such as ..x, is an ordinary name.
  const std::vector<TextCase> cases = {
      {"", "."},         {"/", "/"},           {"a/b/../c", "a/c"},      {"//a///b/", "/a/b"},
      {"./a/./b", "a/b"}, {"/../a", "/a"},      {"../../a", "../../a"}, {"a/..", "."},
      {"a/../..", ".."}, {"/a/b/../../..", "/"}, {"a/b/..x", "a/b/..x"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::normalize(c.input), c.expected) << c.input;
}

TEST(PathFunctions, DirnameBasenameExtname) {
  // A trailing slash is ignored, a leading dot does not start an extension, and only the last dot
  // counts, so arch.tar.gz has the extension gz.
  const std::vector<std::vector<std::string>> cases = {
      // path, dirname, basename, extname
      {"/a/b/c.txt", "/a/b", "c.txt", "txt"},
      {"a", ".", "a", ""},
      {"/", "/", "", ""},
      {"/a", "/", "a", ""},
      {"a/b/", "a", "b", ""},
      {"x/.bashrc", "x", ".bashrc", ""},
      {"arch.tar.gz", ".", "arch.tar.gz", "gz"},
      {"dot.", ".", "dot.", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::dirname(c[0]), c[1]) << c[0];
    EXPECT_EQ(paths::basename(c[0]), c[2]) << c[0];
    EXPECT_EQ(paths::extname(c[0]), c[3]) << c[0];
  }
}

TEST(PathFunctions, BasenameStripsTheGivenExtension) {
  // The extension may be given with or without its dot; the dot is removed from the name in both
  // cases.
  EXPECT_EQ(paths::basename("/a/file.txt", "txt"), "file");
  EXPECT_EQ(paths::basename("/a/file.txt", ".txt"), "file");
  EXPECT_EQ(paths::basename("/a/file.txt", "md"), "file.txt");
  EXPECT_EQ(paths::basename("/a/.txt", ".txt"), ".txt");  // the name is only the extension
}

TEST(PathFunctions, JoinAndResolve) {
  // Empty parts are skipped and a later part with a leading slash is still appended: a/b/../c/d
  // becomes a/c/d.
  EXPECT_EQ(paths::join(std::vector<std::string>{"a", "", "b/../c", "/d"}), "a/c/d");
  EXPECT_EQ(paths::join(std::vector<std::string>{}), ".");
  EXPECT_EQ(paths::resolve(std::vector<std::string>{"a", "b"}, "/cwd"), "/cwd/a/b");
  // Unlike join, resolve starts again at an absolute part, so /z discards /x/y and the working
  // directory.
  EXPECT_EQ(paths::resolve(std::vector<std::string>{"/x", "y", "/z", "w"}, "/cwd"), "/z/w");
  EXPECT_EQ(paths::resolve(std::vector<std::string>{"..", "q"}, "/cwd/sub"), "/cwd/q");
  EXPECT_EQ(paths::resolve(std::vector<std::string>{}, "/cwd"), "/cwd");
}

TEST(PathFunctions, IsAbsolute) {
  EXPECT_TRUE(paths::is_absolute("/x"));
  EXPECT_FALSE(paths::is_absolute("x/y"));
  EXPECT_FALSE(paths::is_absolute(""));
}

}  // namespace
