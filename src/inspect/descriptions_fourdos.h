#pragma once
// 4DOS descriptions: "descript.ion", a text file of lines "NAME description", ended by line
// feeds with optional carriage returns.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace vls::inspect {

// What loading a description file came to. `tooLarge` asks the caller to write "Not enough
// memory to read 4Dos descriptions."; `absent` leaves the directory without descriptions and
// without a message.
enum class DescriptionLoad { loaded, absent, tooLarge };

class FourDosTable {
 public:
  // The largest description file the table takes; a longer one is refused as too large.
  static constexpr int64_t kMaxFileSize = 65534;

  // Reads and parses the whole file, replacing any table held before. An empty file or one
  // that reads short leaves no table.
  DescriptionLoad Load(platform::File& file);
  // Parses the bytes of a description file into the table, as Load does after reading them.
  void Parse(std::string text);
  // Drops the table; lookups then find nothing.
  void Free();
  bool loaded() const { return loaded_; }
  // Lines parsed, blank lines and lines without a name included.
  uint16_t lineCount() const { return static_cast<uint16_t>(lines_.size()); }

  // " " + the description of `name` (compared exactly with the upper-cased names of the file;
  // the first line for a name wins), at most 40 characters; "" when it is not described.
  std::string Description(const std::string& name) const;
  // " Contains N file description[s]" for the description file's own entry; "" without a table.
  std::string CountComment() const;

 private:
  static constexpr int16_t kNoName = -1;
  // One line of the file: where it starts in text_, how many of its characters count (at most
  // 93, carriage returns not counted), and the length of its name, the part before its first
  // blank (kNoName when the line has no blank).
  struct Line {
    size_t start = 0;
    uint8_t length = 0;
    int16_t nameLength = kNoName;
  };
  // Parses the line that starts at `p` and returns the position after its line feed.
  size_t ParseLine(size_t p);

  std::string text_;
  std::vector<Line> lines_;
  bool loaded_ = false;
};

}  // namespace vls::inspect
