#pragma once
// Where archive readers put what they find. The listing engine implements it with the one
// entry-line writer; tests collect the members.
#include <cstdint>
#include <string>

namespace vls::inspect {

class MemberSink {
 public:
  virtual ~MemberSink() = default;
  // One member line: name (at most 79 characters, may carry a path), uncompressed size, DOS
  // packed date and time (0 = none), the reader's member letter, whether it is the last
  // member the reader will report, and the name as the archive stores it (path included,
  // code page 437; empty when the format keeps no more than `name`).
  virtual void Member(const std::string& name, int64_t size, uint32_t time, char kind, bool isLast,
                      const std::string& stored) = 0;
  // A message line of its own ("Cannot open file ...", "Too many nested subdirectories"),
  // English only, not counted as a listing line.
  virtual void Message(const std::string& line) = 0;
};

}  // namespace vls::inspect
