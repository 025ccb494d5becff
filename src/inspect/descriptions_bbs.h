#pragma once
// BBS descriptions: "FILES.BBS", the list of a file area that bulletin board programs kept, one
// line "NAME.EXT description" per file among headers, separators and continuation lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/descriptions_fourdos.h"
#include "platform/file.h"

namespace vls::inspect {

class FilesBbsTable {
 public:
  // The longest list the table takes (a CD's directory can hold thousands of lines); a longer
  // file is not read, without a message.
  static constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

  // Reads and parses the whole file, replacing any table held before. An empty file, one longer
  // than kMaxFileSize or one that reads short leaves no table (`absent`).
  DescriptionLoad Load(platform::File& file);
  // Parses the bytes of a list into the table, as Load does after reading them.
  void Parse(std::string text);
  // Drops the table; lookups then find nothing.
  void Free();
  bool loaded() const { return loaded_; }
  // The description lines read: lines that begin with a valid DOS file name, each counted,
  // also a second line for a name and a line that no entry matches.
  int64_t lineCount() const { return static_cast<int64_t>(lines_.size()); }

  // " " + the description of `name` (compared with the upper-cased names of the list, the
  // first line for a name wins), at most 40 characters; "" when the name is not described or
  // its line holds no text after the fields the BBS programs put before it.
  std::string Description(const std::string& name) const;
  // " Contains N file description[s]" for the list's own entry; "" without a table.
  std::string CountComment() const;

 private:
  // One description line: where its name (upper-cased in place) and its description stand in
  // text_. A list is at most 16 MiB, so 32 bits hold every position.
  struct Line {
    uint32_t nameAt = 0;
    uint32_t textAt = 0;
    uint32_t textLength = 0;
    uint8_t nameLength = 0;
  };
  // Parses the line [start, end) of text_.
  void ParseLine(size_t start, size_t end);
  // Makes the index that finds the first line of a name without walking the list, which a
  // CD directory's thousands of entries would otherwise each do.
  void BuildIndex();
  std::string_view NameOf(const Line& line) const {
    return std::string_view(text_).substr(line.nameAt, line.nameLength);
  }

  std::string text_;
  std::vector<Line> lines_;
  // Open addressing over lines_: 1 + the position of a line in lines_, 0 for a free slot; a
  // power of two in size, at most half full.
  std::vector<uint32_t> index_;
  bool loaded_ = false;
};

}  // namespace vls::inspect
