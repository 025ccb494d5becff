#pragma once
// Norton descriptions: "fileinfo.fi", a "PNCI" header followed by fixed records of a file name
// and its description.
#include <cstdint>
#include <string>

#include "inspect/descriptions_fourdos.h"
#include "platform/file.h"

namespace vls::inspect {

class NortonTable {
 public:
  // The most record bytes the table takes; a larger file leaves no table, without a message.
  static constexpr int64_t kMaxRecordBytes = 65535;

  // Reads the records after the header, replacing any table held before. A file shorter than
  // the header, without "PNCI", too large or reading short leaves no table (`absent`).
  DescriptionLoad Load(platform::File& file);
  // Drops the table; lookups then find nothing.
  void Free();
  bool loaded() const { return loaded_; }

  // " " + the description of `name` (names compared without regard to case, the first record
  // for a name wins), at most 40 characters after the blank; "" when it is not described.
  std::string Description(const std::string& name) const;

 private:
  std::string records_;
  bool loaded_ = false;
};

// " Contains N file descriptions" (N "no" for 0, plural even for 1) from the count field of
// an open "fileinfo.fi"; "" when its header is short or lacks "PNCI". Reads the file afresh, so
// it answers also when the table itself could not be loaded.
std::string NortonCountComment(platform::File& file);

}  // namespace vls::inspect
