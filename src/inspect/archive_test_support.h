#pragma once
// Shared by the archive readers' tests: a sink that collects what a reader reports, and the
// fixtures under tests/fixtures/archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "inspect/archive_readers.h"
#include "inspect/member_sink.h"
#include "platform/dos_time.h"
#include "platform/file.h"

namespace vls::inspect::testing {

struct CollectedMember {
  std::string name;
  int64_t size = 0;
  uint32_t time = 0;
  char kind = ' ';
  bool isLast = false;
  std::string stored;
};

class CollectingSink : public MemberSink {
 public:
  void Member(const std::string& name, int64_t size, uint32_t time, char kind, bool isLast,
              const std::string& stored) override {
    members.push_back({name, size, time, kind, isLast, stored});
  }
  void Message(const std::string& line) override { messages.push_back(line); }

  std::vector<CollectedMember> members;
  std::vector<std::string> messages;
};

// What one reader run produced.
struct Listing {
  std::vector<CollectedMember> members;
  std::vector<std::string> messages;
  ReaderStatus status = ReaderStatus::ok;
  ArchiveTally tally;
};

// The folder of the archive fixtures, found from this header's own place in the tree.
inline std::string FixtureDir() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/src/inspect/")) + "/tests/fixtures/archives/";
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixtureDir() + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the reader of `kind` over `bytes` in one pass.
inline Listing ListBytes(int kind, const std::vector<uint8_t>& bytes, bool countMode = false) {
  platform::MemoryFile file(bytes);
  CollectingSink sink;
  Listing listing;
  listing.status = RunArchiveReader(kind, file, countMode, sink, listing.tally);
  listing.members = sink.members;
  listing.messages = sink.messages;
  return listing;
}

inline Listing ListFixture(int kind, const std::string& name, bool countMode = false) {
  return ListBytes(kind, ReadFixture(name), countMode);
}

// The DOS packed form of a date and time, for expected values.
constexpr uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

// What a test expects of one member line.
struct ExpectedMember {
  std::string name;
  int64_t size = 0;
  uint32_t time = 0;
  bool isLast = false;
};

// Checks the listing's member lines, each with the reader's letter `kind`.
inline void ExpectMembers(const Listing& listing, const std::vector<ExpectedMember>& expected,
                          char kind) {
  ASSERT_EQ(listing.members.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(listing.members[i].name, expected[i].name);
    EXPECT_EQ(listing.members[i].size, expected[i].size);
    EXPECT_EQ(listing.members[i].time, expected[i].time);
    EXPECT_EQ(listing.members[i].kind, kind);
    EXPECT_EQ(listing.members[i].isLast, expected[i].isLast);
  }
}

// Puts the process in universal time for one test, so that Unix times convert the same on
// every machine, and restores the zone it found.
class ScopedUtc {
 public:
  ScopedUtc() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    vls::platform::TimeZoneSetAnew();
  }
  ~ScopedUtc() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    vls::platform::TimeZoneSetAnew();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace vls::inspect::testing
