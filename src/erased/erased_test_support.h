/*
 * Wraps a disk image held in memory behind the DOS drive interface, so that code under test runs
 * against it as it would against a real drive. File, directory and free-space calls go straight to
 * the inner image drive; the version, drive parameters and sector reads first pass through public
 * fields. A test sets those fields before the call they should affect and looks at the read log
 * afterwards.
 */
#pragma once
// A drive for the erased-search tests: an image drive that records every absolute sector read,
// can fail chosen sectors, report another DOS version, or have no drive parameter block.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/images/image_fixture.h"
#include "platform/image/image_dos.h"

namespace vls::erased::testing {

class RecordingDisk : public platform::Dos {
 public:
  explicit RecordingDisk(std::vector<uint8_t> image)
      : inner_(platform::OpenImageDrive('A', std::make_unique<platform::MemoryFile>(image))) {}
  explicit RecordingDisk(const std::string& fixture)
      : RecordingDisk(vls::testing::ImageFixtureBytes(fixture)) {}

  // The same letter the constructor opens the image under.
  char CurrentDrive() const override { return 'A'; }
  bool CurrentDirectory(char d, std::string& out) override {
    return inner_->CurrentDirectory(d, out);
  }
  bool ChangeDirectory(const std::string& path) override { return inner_->ChangeDirectory(path); }
  std::string FullPath(const std::string& path) override { return inner_->FullPath(path); }
  int FindFirst(const std::string& pattern, uint8_t mask, platform::FindState& state,
                platform::FindRecord& out) override {
    return inner_->FindFirst(pattern, mask, state, out);
  }
  bool FreeSpace(char d, platform::DiskSpace& out) override { return inner_->FreeSpace(d, out); }
  bool VolumeSerial(char d, uint32_t& serial) override { return inner_->VolumeSerial(d, serial); }
  std::unique_ptr<platform::File> Open(const std::string& path) override {
    return inner_->Open(path);
  }
  bool FileExists(const std::string& path) override { return inner_->FileExists(path); }
  bool IsLinkedDirectory(const std::string& path) override {
    return inner_->IsLinkedDirectory(path);
  }
  uint16_t Version() const override { return version; }
  bool DriveParameters(char d, std::vector<uint8_t>& block) override {
    // With the flag off, the inner drive is not asked and the block stays as the caller passed it.
    return hasParameters && inner_->DriveParameters(d, block);
  }
  bool ReadSectors(char d, uint32_t first, uint32_t count, void* buffer) override {
    // Logged before the failure check, so refused reads appear too. A read of several sectors adds
    // one entry.
    reads.push_back(first);
    // One bad sector fails the whole request before the buffer is touched: with 12 in the set, a
    // read of 4 sectors from 10 covers 10 to 13 and returns false.
    for (uint32_t s = first; s < first + count; ++s) {
      if (failing.count(s)) return false;
    }
    return inner_->ReadSectors(d, first, count, buffer);
  }

  uint16_t version = 0x0500;
  bool hasParameters = true;
  std::set<uint32_t> failing;
  std::vector<uint32_t> reads;  // first sector of every read, in order

 private:
  std::unique_ptr<platform::Dos> inner_;
};

}  // namespace vls::erased::testing
