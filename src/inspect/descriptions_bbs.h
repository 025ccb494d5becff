#pragma once
// BBS descriptions: "FILES.BBS", the list of a file area that bulletin board programs kept, one
// line "NAME.EXT description" per file among headers, separators and continuation lines.
#include <cstdint>
#include <string>
#include <unordered_map>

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
  int64_t lineCount() const { return lineCount_; }

  // " " + the description of `name` (compared with the upper-cased names of the list, the
  // first line for a name wins), at most 40 characters; "" when the name is not described or
  // its line holds no text after the fields the BBS programs put before it.
  std::string Description(const std::string& name) const;
  // " Contains N file description[s]" for the list's own entry; "" without a table.
  std::string CountComment() const;

 private:
  // Where one description stands in text_.
  struct Span {
    size_t start = 0;
    size_t length = 0;
  };
  // Parses the line [start, end) of text_.
  void ParseLine(size_t start, size_t end);

  std::string text_;
  // The upper-cased names of the list and their descriptions.
  std::unordered_map<std::string, Span> descriptions_;
  int64_t lineCount_ = 0;
  bool loaded_ = false;
};

}  // namespace vls::inspect
