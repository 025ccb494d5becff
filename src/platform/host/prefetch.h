#pragma once
// Reading ahead of the tree walk. The walk enters directories in a known order: depth first,
// each directory's subdirectories in the order of its reading. Once the walk has begun to
// search a directory, the subdirectories it will enter are read on the pool (their names,
// short names and the metadata of their entries), and each reading names the subdirectories
// below it, which are read in turn: the readings nearest in the walk's order first, never
// more at a time than the descriptors and memory allow, so that the pool keeps working ahead
// of the listing through wide and deep trees alike.
//
// The walk takes a directory read ahead over only when it is still the one that was read,
// with the same stamp as before the reading began, and had been left alone for a while
// before: then nothing in it can have been added, removed or renamed since, and the listing
// shows it exactly as a reading at that moment would. A reading that ended moments before
// is taken as it is, once the reading itself found the stamp unchanged at its end. Otherwise
// the directory is read anew when the walk enters it, as if nothing had been read ahead.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host/directory.h"

namespace vls::platform {

class Prefetcher {
 public:
  Prefetcher();
  // Stops what is still being read.
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // The walk searches `scan`'s directory for the subdirectories it enters next: they, and
  // the directories below them, are read ahead from now on.
  void Walking(const std::shared_ptr<DirScan>& scan);
  // Takes over the subdirectory `host` of `parent` as read ahead, shown as `dos`, with its
  // reading in `scan`; nullptr when it was not read ahead or has changed since. A reading
  // still running is waited for; one not yet begun is made here.
  std::shared_ptr<HostDir> Take(const std::shared_ptr<HostDir>& parent, const std::string& host,
                                const std::string& dos, std::shared_ptr<DirScan>& scan);
  // The walk is done with `dir`: what was read ahead below it and not taken is dropped.
  void Left(const HostDir* dir);
  // `dir` lets go of its descriptor: the readings that work below it stop, and those not yet
  // begun wait until the walk searches it again.
  void Releasing(const HostDir* dir);
  // Drops everything read ahead and not taken, and the descriptors it held; false when there
  // was nothing.
  bool ForgetAll();
  // The most descriptors the read-ahead holds at a time.
  static size_t Descriptors();
  // How long Take waits for a reading still running before the listing reads the directory
  // itself (1 ms; tests on slow builds give it longer).
  void SetPatience(std::chrono::microseconds patience) { patience_ = patience; }
  // Readings from now on carry the text `maker` makes for their entries (nullptr: none).
  void MakeEntryLines(std::shared_ptr<const EntryLineMaker> maker);
  // How old a reading may be for Take to use it without looking at the directory again
  // (100 ms; a test that changes a directory after its reading gives it none).
  void SetFreshness(std::chrono::microseconds freshness) { freshness_ = freshness; }

 private:
  // Held for short moments by every thread: one that finds it taken tries again for up to
  // 50 microseconds before it sleeps, since a sleep and a wake-up cost far more than the
  // wait, and a holder that lost its processor for a moment has it back by then.
  class BriefMutex {
   public:
    void lock() {
      if (mutex_.try_lock()) return;
      auto start = std::chrono::steady_clock::now();
      for (unsigned i = 1;; ++i) {
        Pause();
        if (mutex_.try_lock()) return;
        if (i % 64 == 0 && std::chrono::steady_clock::now() - start > std::chrono::microseconds(50)) {
          break;
        }
      }
      mutex_.lock();
    }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

   private:
    // A moment's pause of the processor between two tries.
    static void Pause();
    std::mutex mutex_;
  };
  class Token;
  struct Node;
  struct ByOrder {
    bool operator()(const Node* a, const Node* b) const;
  };
  // The nodes whose reading may begin, in the walk's order. Each node knows whether it is in
  // the queue, so that the many nodes let go of without being in it cost no search of it.
  class ReadQueue {
   public:
    using Set = std::set<Node*, ByOrder>;
    void insert(Node* node);
    void erase(Node* node);
    Set::iterator erase(Set::iterator it);
    Set::iterator begin() { return set_.begin(); }
    Set::iterator end() { return set_.end(); }
    bool empty() const { return set_.empty(); }
    size_t size() const { return set_.size(); }
    void clear();

   private:
    Set set_;
  };

  // The node of the directory `dir` the walk has entered, if it is still that one (lock
  // held).
  Node* Entered(const HostDir* dir);
  // Notes that the walk entered `node` as `dir` (lock held).
  void Enter(Node& node, const std::shared_ptr<HostDir>& dir);
  // The node of a directory the walk searches, made when there is none: below its parent's,
  // or a new root for one it starts in (lock held).
  Node* NodeOf(const std::shared_ptr<DirScan>& scan);
  // New children of `node` for the entries of `table` that `isSubdirectory` names, in table
  // order (no lock needed while no other thread can reach `node`'s children).
  template <typename IsSubdirectory>
  std::vector<std::unique_ptr<Node>> MakeChildren(Node& node, const DirTable& table,
                                                  IsSubdirectory isSubdirectory);
  // Makes `children` the children of `node`, to be read (lock held).
  void AddChildren(Node& node, std::vector<std::unique_ptr<Node>> children);
  // A new child of `node`: the entry at `place` of its table, named `host` and shown as `dos`.
  std::unique_ptr<Node> MakeChild(Node& node, size_t place, std::string_view host,
                                  std::string_view dos);
  // The tokens to post for the readings that may begin now, counted as posted (lock held).
  size_t TokensWanted();
  // Posts `tokens` tokens to the pool (lock not held).
  void Post(size_t tokens);
  // Reads the next node in the walk's order, if any may be read now; false when none.
  bool ReadNext();
  // Reads `node` below the descriptor `parentFd`, with the text `maker` makes for its entries
  // when there is one (lock not held; the node is marked busy).
  void Read(Node& node, int parentFd, const EntryLineMaker* maker);
  // Waits until `until()` holds, for at most `patience` (lock held in `lock`, and let go of
  // meanwhile); false when it does not hold by then. A reading that ends wakes the waiters.
  template <typename Until>
  bool Await(std::unique_lock<BriefMutex>& lock, Until until,
             std::chrono::microseconds patience = std::chrono::microseconds::max()) {
    ++waiting_;
    bool held = patience == std::chrono::microseconds::max()
                    ? (changed_.wait(lock, until), true)
                    : changed_.wait_for(lock, patience, until);
    --waiting_;
    return held;
  }
  // Waits until no thread reads below `node` or in it (lock held in `lock`).
  void AwaitIdle(Node& node, std::unique_lock<BriefMutex>& lock);
  // Drops the children of `node` and everything below them (lock held in `lock`): at once
  // where no thread reads, and where one does, once it is done, or, with `wait`, after
  // waiting for it.
  void DropChildren(Node& node, std::unique_lock<BriefMutex>& lock, bool wait);
  // Discards `node` and everything below it (lock held).
  void DiscardSubtree(Node& node);
  // Forgets that the walk entered `node` (lock held).
  void Unenter(Node& node);
  // Forgets that the walk entered `node` or a node below it (lock held).
  void ForgetEntered(Node& node);
  // Lets go of the dropped nodes that no thread reads in any more (lock held).
  void Bury();
  // Leaves `node`, discarded, for a pool thread to free with others (lock held): freed here,
  // the memory the pool threads took would be given back under their allocator's locks,
  // which they keep taking, and the listing's thread would wait on them.
  void Bequeath(std::unique_ptr<Node> node);
  // Drops the readings below `node` that the walk has not taken (lock held in `lock`).
  void DropReadings(Node& node, std::unique_lock<BriefMutex>& lock);
  // What Take moves out of a node it takes over.
  struct Reading {
    int fd = -1;
    DirTable table;
    std::vector<EntryMeta> meta;
    EntryLines lines;
    int64_t clock = 0;
  };
  // Moves the reading of `node` out into `reading`, the node now entered; returns the tokens
  // to post (lock held).
  size_t TakeReading(Node& node, Reading& reading);
  // Lets go of what `node` holds: its descriptor and reading (lock held).
  void Discard(Node& node);

  BriefMutex mutex_;
  std::condition_variable_any changed_;
  std::chrono::microseconds patience_{1000};
  std::chrono::microseconds freshness_{100000};
  std::shared_ptr<const EntryLineMaker> maker_;  // taken by each reading as it begins
  std::vector<std::unique_ptr<Node>> roots_;
  std::vector<std::unique_ptr<Node>> graveyard_;  // dropped, but a thread still reads in them
  std::vector<std::unique_ptr<Node>> dead_;       // discarded, for a pool thread to free
  std::map<const HostDir*, Node*> entered_;       // the node of each directory the walk entered
  ReadQueue queue_;                               // nodes whose reading may begin
  size_t held_ = 0;     // nodes being read or read and not taken: each holds a descriptor
  size_t entries_ = 0;  // the entries those readings hold
  size_t tokens_ = 0;   // tokens posted and not yet done
  size_t posting_ = 0;  // calls of Post under way
  size_t waiting_ = 0;  // threads in Await
  bool stopping_ = false;
  uint32_t nextRoot_ = 0;
  std::vector<std::shared_ptr<Token>> posted_;
};

}  // namespace vls::platform
