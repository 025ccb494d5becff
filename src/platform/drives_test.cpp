/*
 * Checks how DriveRouter passes DOS paths on to one backend per drive, and how disk image files
 * get drive letters. The routing test uses stub backends whose tagged answers show which one was
 * chosen and what path reached it. The image tests write fixture files into a temporary folder,
 * ask the router or OpenDiskImage for a drive, and read directory entries through it.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/images/image_fixture.h"

namespace vls::platform {
namespace {

// A backend that answers every path with the path it was handed, so the test sees what the
// router passed on.
class EchoDrive : public Dos {
 public:
  EchoDrive(char current, std::string tag) : current_(current), tag_(std::move(tag)) {}
  char CurrentDrive() const override { return current_; }
  bool CurrentDirectory(char drive, std::string& out) override {
    // The letter goes back in the case it came in, so 'a' gives "image:a" and shows that the
    // router did not change it.
    out = tag_ + std::string(1, drive);
    return true;
  }
  // The comma runs Seen for its record and then yields true as the result.
  bool ChangeDirectory(const std::string& path) override { return Seen(path), true; }
  std::string FullPath(const std::string& path) override { return tag_ + path; }
  int FindFirst(const std::string& pattern, uint8_t, FindState&, FindRecord& out) override {
    out.name = tag_ + pattern;
    return kErrNone;
  }
  bool FreeSpace(char, DiskSpace& out) override {
    // The tag's length serves as the number that tells the backends apart: 5 for "host:", 6 for
    // "image:".
    out.clusterSize = tag_.size();
    return true;
  }
  bool VolumeSerial(char, uint32_t&) override { return false; }
  // The null result says nothing about the path, so the test has to look in `seen` for it.
  std::unique_ptr<File> Open(const std::string& path) override {
    Seen(path);
    return nullptr;
  }
  bool FileExists(const std::string&) override { return false; }
  bool IsLinkedDirectory(const std::string&) override { return false; }
  bool DriveParameters(char, std::vector<uint8_t>& block) override {
    block.assign(1, static_cast<uint8_t>(tag_.size()));
    return true;
  }

  std::vector<std::string> seen;

 private:
  void Seen(const std::string& path) { seen.push_back(path); }
  char current_;
  std::string tag_;
};

TEST(DriveRouter, HandsEveryPathToItsDriveWithTheLetterInFront) {
  auto host = std::make_unique<EchoDrive>('D', "host:");
  auto image = std::make_unique<EchoDrive>('A', "image:");
  // Taken before the moves below: moving a unique_ptr leaves the object where it is, so the
  // reference stays good while the router keeps the backend.
  EchoDrive& imageRef = *image;
  std::map<char, std::unique_ptr<Dos>> others;
  others['A'] = std::move(image);
  DriveRouter router(std::move(host), std::move(others));

  EXPECT_EQ(router.CurrentDrive(), 'D');
  // A path without a letter gets that of the current drive, D; one that has a letter goes on
  // unchanged, lower case included.
  EXPECT_EQ(router.FullPath("SUB\\X"), "host:D:SUB\\X");
  EXPECT_EQ(router.FullPath("\\"), "host:D:\\");
  EXPECT_EQ(router.FullPath("a:\\GAMES"), "image:a:\\GAMES");
  // C has no backend of its own in `others`, so the host backend takes it.
  EXPECT_EQ(router.FullPath("C:X"), "host:C:X");
  FindState state;
  FindRecord record;
  ASSERT_EQ(router.FindFirst("A:*.*", 0x37, state, record), kErrNone);
  EXPECT_EQ(record.name, "image:A:*.*");
  std::string dir;
  ASSERT_TRUE(router.CurrentDirectory('a', dir));
  EXPECT_EQ(dir, "image:a");
  EXPECT_TRUE(router.ChangeDirectory("A:SUB"));
  EXPECT_EQ(router.Open("A:F.TXT"), nullptr);
  EXPECT_EQ(imageRef.seen, (std::vector<std::string>{"A:SUB", "A:F.TXT"}));
  // EchoDrive says true to every change of directory, so this false comes from the router itself.
  EXPECT_FALSE(router.ChangeDirectory(""));
  DiskSpace space;
  ASSERT_TRUE(router.FreeSpace('A', space));
  EXPECT_EQ(space.clusterSize, 6u);
  std::vector<uint8_t> block;
  ASSERT_TRUE(router.DriveParameters('D', block));
  EXPECT_EQ(block, std::vector<uint8_t>{5});
}

// A temporary folder with a CD image, a FAT image, a text file and a link to the CD image.
class ImageDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vls_drives_XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and is
    // copied to root_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(vls::testing::WriteImageFixture("cd", root_ + "/disc.iso"));
    ASSERT_TRUE(vls::testing::WriteImageFixture("longnames", root_ + "/floppy.img"));
    std::ofstream(root_ + "/notes.txt") << "no disk";
    std::filesystem::create_symlink(root_ + "/disc.iso", root_ + "/link.iso");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(ImageDrives, AnImageFileIsItsMappedLetterOrTheFirstFreeOneFromD) {
  // D names a folder rather than an image but still uses up its letter. F reaches the CD image
  // through the link, so finding it by the file's own path takes more than comparing text.
  std::map<char, std::string> mapped = {{'D', root_}, {'F', root_ + "/link.iso"}};
  DriveRouter router(std::make_unique<EchoDrive>('C', "host:"), {}, mapped);
  // The letter mapped to the file, whatever path names it.
  EXPECT_EQ(router.DriveOfImage(root_ + "/disc.iso"), 'F');
  EXPECT_EQ(router.DriveOfImage(root_ + "/./disc.iso"), 'F');
  // Another image: the first letter from D: that no variable maps, and the same one again.
  router.KeepLongNames(true);
  // D and F are mapped, which leaves E as the first free letter. The second call must find the
  // drive already made; a fresh search would go on to G.
  EXPECT_EQ(router.DriveOfImage(root_ + "/floppy.img"), 'E');
  EXPECT_EQ(router.DriveOfImage(root_ + "/floppy.img"), 'E');
  // 0 stands for no drive: here for a file that is no image, for a folder (even one mapped to D)
  // and for a missing file.
  EXPECT_EQ(router.DriveOfImage(root_ + "/notes.txt"), 0);
  EXPECT_EQ(router.DriveOfImage(root_), 0);
  EXPECT_EQ(router.DriveOfImage(root_ + "/missing.iso"), 0);
  // The new drive serves its letter, and keeps long names as the others were asked to.
  FindState state;
  FindRecord record;
  ASSERT_EQ(router.FindFirst("E:\\README~1.TXT", 0x37, state, record), kErrNone);
  EXPECT_EQ(record.longName, "Read Me First.txt");
  EXPECT_EQ(router.ShortNameOf("E:\\", "read me first.txt"), "README~1.TXT");
}

TEST_F(ImageDrives, NoLetterLeft) {
  std::map<char, std::string> mapped;
  // With D to Z all taken by the folder, an image that no letter maps has nowhere to go.
  for (char letter = 'D'; letter <= 'Z'; ++letter) mapped[letter] = root_;
  DriveRouter router(std::make_unique<EchoDrive>('C', "host:"), {}, mapped);
  EXPECT_EQ(router.DriveOfImage(root_ + "/disc.iso"), 0);
}

TEST_F(ImageDrives, CdImagesAreTestedBeforeFatVolumes) {
  ASSERT_TRUE(vls::testing::WriteImageFixture("cdhybrid", root_ + "/hybrid.img"));
  ASSERT_TRUE(vls::testing::WriteImageFixture("cdblock4k", root_ + "/big.iso"));
  std::unique_ptr<Dos> hybrid = OpenDiskImage('E', root_ + "/hybrid.img");
  ASSERT_NE(hybrid, nullptr);
  FindState state;
  FindRecord record;
  ASSERT_EQ(hybrid->FindFirst("E:\\*.*", 0x37, state, record), kErrNone);
  // The CD's entry coming first shows that the file was opened as a CD.
  EXPECT_EQ(record.name, "CD.TXT");
  // A CD that cannot be read is not read as a FAT volume instead.
  EXPECT_EQ(OpenDiskImage('E', root_ + "/big.iso"), nullptr);
  EXPECT_NE(OpenDiskImage('A', root_ + "/floppy.img"), nullptr);
  EXPECT_EQ(OpenDiskImage('A', root_ + "/notes.txt"), nullptr);
}

}  // namespace
}  // namespace vls::platform
