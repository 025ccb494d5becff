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
  // packed date and time (0 = none), the reader's member letter, and whether it is the last
  // member the reader will report.
  virtual void Member(const std::string& name, int64_t size, uint32_t time, char kind,
                      bool isLast) = 0;
  // A message line of its own ("Cannot open file ...", "Too many nested subdirectories"),
  // English only, not counted as a listing line.
  virtual void Message(const std::string& line) = 0;
};

}  // namespace vls::inspect
