#pragma once
// The few directories an image drive read last. A listing asks for the same directories again
// and again (its path, its description files, its subdirectories), and a directory once read
// is kept whole, so the newest few are kept and the oldest let go.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vls::platform {

template <typename Dir>
class RecentDirectories {
 public:
  // The kept directory for which `matches` is true, made the newest; nullptr when none is.
  template <typename Match>
  std::shared_ptr<const Dir> Find(Match&& matches) {
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (!matches(*kept_[i])) continue;
      std::shared_ptr<const Dir> hit = std::move(kept_[i]);
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      kept_.push_back(hit);
      return hit;
    }
    return nullptr;
  }

  // Keeps `dir` as the newest, letting the oldest go when there are enough.
  void Keep(std::shared_ptr<const Dir> dir) {
    if (kept_.size() >= kKept) kept_.erase(kept_.begin());
    kept_.push_back(std::move(dir));
  }

 private:
  static constexpr size_t kKept = 8;
  std::vector<std::shared_ptr<const Dir>> kept_;  // newest at the back
};

}  // namespace vls::platform
