#include "platform/host/word.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/host/host_dos.h"

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

// D: is a temporary tree: Projects2024/ (src/main.cpp), notes.txt, and up -> Projects2024, a link.
class HostWordTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls_host_word_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/Projects2024/src");
    std::ofstream(root_ + "/Projects2024/src/main.cpp") << "int main() {}";
    std::ofstream(root_ + "/notes.txt") << "notes";
    fs::create_directory_symlink(root_ + "/Projects2024", root_ + "/up");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Map(const std::string& word) {
    HostDos dos({{'D', root_}}, root_);
    std::string dosPath;
    return DosPathForHostWord(dos, word, dosPath) ? dosPath : "(none)";
  }

  std::string root_;
};

TEST_F(HostWordTest, ExistingPathsAndPatternsInExistingFolders) {
  struct Case {
    std::string word;
    const char* dosPath;
  } cases[] = {
      {root_, "D:\\"},
      {root_ + "/", "D:\\"},
      {root_ + "/Projects2024/src/main.cpp", "D:\\PROJEC~1\\SRC\\MAIN.CPP"},
      {root_ + "/Projects2024/src/", "D:\\PROJEC~1\\SRC\\"},
      {root_ + "/Projects2024/src/.", "D:\\PROJEC~1\\SRC\\"},
      {root_ + "/Projects2024/src/..", "D:\\PROJEC~1\\"},
      {root_ + "/Projects2024//src/*.cpp", "D:\\PROJEC~1\\SRC\\*.CPP"},
      {root_ + "/*", "D:\\*"},
      // Folders on the way are followed to where they are; the last component stays itself.
      {root_ + "/up/src/main.cpp", "D:\\PROJEC~1\\SRC\\MAIN.CPP"},
      {root_ + "/up", "D:\\UP"},
      {root_ + "/up/", "D:\\UP\\"},
      // Nothing there, a file asked for as a folder, a pattern in a missing folder.
      {root_ + "/missing", "(none)"},
      {root_ + "/notes.txt/", "(none)"},
      {root_ + "/missing/*.txt", "(none)"},
      {"", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Map(c.word), c.dosPath) << c.word;
}

}  // namespace
}  // namespace vls::platform
