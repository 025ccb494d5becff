#pragma once
// Reading ahead of the tree walk. When the walk's search of a directory hands out a
// subdirectory, the next few that it will enter are opened and read on the pool (their names,
// short names and the metadata of their entries) while the listing writes the ones before
// them. The walk takes a directory read ahead over only when the directory is still the one
// that was read, with the same stamp as before the reading began, and had been left alone for
// a while before: then nothing in it can have been added, removed or renamed since, and the
// listing shows it exactly as a reading at that moment would. Otherwise it is read anew when
// the walk enters it, as if nothing had been read ahead.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/host/directory.h"

namespace vls::platform {

class Prefetcher {
 public:
  Prefetcher() = default;
  // Stops what is still being read.
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Starts reading entry `entry` of `scan`, a subdirectory the walk will enter, unless it is
  // being read already, is open, or too much is read ahead already.
  void Want(const std::shared_ptr<DirScan>& scan, size_t entry);
  // Takes over the subdirectory `host` of `parent` as read ahead, shown as `dos`, with its
  // reading in `scan`; nullptr when it was not read ahead or has changed since.
  std::shared_ptr<HostDir> Take(const std::shared_ptr<HostDir>& parent, const std::string& host,
                                const std::string& dos, std::shared_ptr<DirScan>& scan);
  // Drops what was read ahead below `parent` and not taken (the walk has left it, or it lets
  // go of its descriptor).
  void Forget(const HostDir* parent);
  // Drops everything read ahead and not taken, and the descriptors it held; false when there
  // was nothing.
  bool ForgetAll();
  // The most descriptors the read-ahead holds at a time.
  static size_t Descriptors();

 private:
  class Reading;
  struct Pending {
    std::shared_ptr<HostDir> parent;  // keeps the descriptor the reading works below open
    std::shared_ptr<Reading> reading;
  };
  std::map<std::pair<const HostDir*, std::string>, Pending> pending_;
};

}  // namespace vls::platform
