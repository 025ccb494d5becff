#pragma once
// The /S tree walk: one directory after another, pre-order and depth first, without
// recursion. The walk moves the current directory along the tree and puts back the
// directories the user had when it ends, when it fails, and when the run ends early. No
// directory that cannot be entered or left ends it.
#include <memory>
#include <string>

#include "platform/dos.h"

namespace vls {

class Walk {
 public:
  // Levels 1 (the start directory) to 33: nothing deeper than 32 levels below the start is
  // entered.
  static constexpr int kMaxLevel = 33;

  explicit Walk(platform::Dos& dos);
  // Puts the user's directories back when a walk is still active.
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Registers the exit step that restores the directories when the run ends during a walk;
  // it does nothing once this Walk is gone.
  void RegisterExitStep();

  // Enters `startDir` (a DOS path without trailing backslash, or a root such as "C:\") and
  // gives its absolute path in `listingPath`; false when it cannot be entered.
  bool Start(const std::string& startDir, std::string& listingPath);
  // Moves to the next directory of the walk and gives its absolute path; false when the walk
  // is over, and the user's directories are then already restored. A directory that cannot
  // be entered (gone, not permitted, refused by the host) is given all the same, for the
  // listing to report, and the walk goes on with the directories after it.
  bool Next(std::string& listingPath);
  // Changes back to the directories saved by Start and forgets them.
  void RestoreDirectories();

  // True between a successful Start and the end of the walk.
  bool Active() const;
  // The DOS status of the last step: 0, 3 (the start directory could not be entered) or 18
  // (no further directory).
  int Status() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vls
