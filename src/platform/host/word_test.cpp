#include "platform/host/word.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fixtures/images/image_fixture.h"
#include "platform/drives.h"
#include "platform/host/host_dos.h"

namespace vls::platform {
namespace {

namespace fs = std::filesystem;

// D: is a temporary tree: Projects2024/ (src/main.cpp), notes.txt, and up -> Projects2024, a link.
class HostWordTest : public ::testing::Test {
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

TEST_F(HostWordTest, PathsThatRunIntoAnImageAreThatPathOnTheImagesDrive) {
  ASSERT_TRUE(vls::testing::WriteImageFixture("cd", root_ + "/disc.iso"));
  ASSERT_TRUE(vls::testing::WriteImageFixture("longnames", root_ + "/Projects2024/floppy.img"));
  // D: maps the tree, so the first image goes on E: and the second on F:.
  DriveRouter dos(std::make_unique<HostDos>(std::map<char, std::string>{{'D', root_}}, root_), {},
                  {{'D', root_}});
  auto map = [&dos](const std::string& word) {
    std::string dosPath;
    return DosPathForHostWord(dos, word, dosPath) ? dosPath : "(none)";
  };
  struct Case {
    std::string word;
    const char* dosPath;
  } cases[] = {
      {root_ + "/disc.iso/", "E:\\"},
      {root_ + "/disc.iso/msdos/games", "E:\\MSDOS\\GAMES"},
      {root_ + "/disc.iso/MSDOS//UTILS/", "E:\\MSDOS\\UTILS\\"},
      {root_ + "/disc.iso/MSDOS/UTILS/Longer_File_Name.txt", "E:\\MSDOS\\UTILS\\LONGER~1.TXT"},
      {root_ + "/disc.iso/MSDOS/GAMES/*.zip", "E:\\MSDOS\\GAMES\\*.ZIP"},
      {root_ + "/disc.iso/MSDOS/../README.TXT", "E:\\MSDOS\\..\\README.TXT"},
      {root_ + "/disc.iso/missing/name.txt", "E:\\MISSING\\NAME.TXT"},
      {root_ + "/Projects2024/floppy.img/Sub Folder/Deeper Still/notes for later.txt",
       "F:\\SUBFOL~1\\DEEPER~1\\NOTESF~1.TXT"},
      {root_ + "/up/floppy.img/read me first.txt", "F:\\README~1.TXT"},
      // The image file itself, without "/", is a file of its folder.
      {root_ + "/disc.iso", "D:\\DISC.ISO"},
      // A file that holds no disk is no drive.
      {root_ + "/notes.txt/", "(none)"},
      {root_ + "/notes.txt/inside", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(map(c.word), c.dosPath) << c.word;
  // The drive made for an image lists it.
  FindState state;
  FindRecord record;
  ASSERT_EQ(dos.FindFirst("E:\\MSDOS\\GAMES\\*.ZIP", 0x37, state, record), kErrNone);
  EXPECT_EQ(record.name, "PLAIN.ZIP");
}

}  // namespace
}  // namespace vls::platform
