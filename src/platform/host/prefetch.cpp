#include "platform/host/prefetch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <new>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_time.h"
#include "platform/host/find.h"
#include "platform/host/read_pool.h"

namespace vls::platform {
namespace {

// Directories being read ahead or read and waiting to be taken over, at most: each holds a
// descriptor, and the walk needs one per level, so a low limit on descriptors leaves the
// read-ahead fewer or none. Enough that the pool can work on many branches of a deep tree at
// once while the walk is still in the first.
size_t MaxPending() {
  static const size_t most = [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return size_t{1024};
    }
    size_t spare = limit.rlim_cur > 128 ? (limit.rlim_cur - 128) / 2 : 0;
    return std::min(size_t{1024}, spare);
  }();
  return most;
}
// The entries the readings waiting to be taken may hold together, so that what is read ahead
// stays small beside one large directory.
constexpr size_t kMaxHeldEntries = 131072;
// A directory with more entries than this is left for the listing, which reads the metadata
// of a large directory in pieces on the pool itself.
constexpr size_t kMaxEntries = 4096;
// The walk lists directories down to this level (its start being level 1) and searches those
// above it for subdirectories.
constexpr int kDeepestLevel = 33;
// Entries read between two looks at whether the reading is still wanted.
constexpr size_t kEntriesBetweenLooks = 64;
// Nodes let go of that a pool thread frees at a time.
constexpr size_t kDeadBatch = 64;

// True when the metadata read of an entry says it is a directory of its own (no link to one).
bool DescribedAsDirectory(const EntryMeta& meta) {
  return meta.described && !meta.gone && !meta.link && (meta.attr & kAttrDirectory);
}

}  // namespace

struct Prefetcher::Node {
  enum State { kQueued, kBusy, kRead, kFailed, kEntered };

  Node* parent = nullptr;
  std::vector<uint32_t> order;  // the walk's order: the parent's order, then this one's place
  int level = 1;                // the walk's start is level 1
  std::string host, dos;        // the name in the parent (none for a root)
  State state = kQueued;
  bool inQueue = false;  // in the queue of readings that may begin
  std::atomic<bool> cancelled{false};
  // The directory's descriptor: its own while read and not taken; once entered, the one its
  // HostDir holds (-1 while that has let go of it).
  int fd = -1;
  int busyBelow = 0;  // readings running below `fd`
  // The reading: the directory's stamp, the same before and after it; the time of day when
  // it began; and when it ended, on the steady clock.
  Stamp before;
  bool stamped = false;  // `before` came with the parent's reading, before this one began
  int64_t clock = 0;
  std::chrono::steady_clock::time_point readAt;
  DirTable table;
  std::vector<EntryMeta> meta;
  EntryLines lines;
  // The subdirectories the walk will enter, in its order, once known.
  bool childrenKnown = false;
  std::vector<std::unique_ptr<Node>> children;
  size_t nextChild = 0;                // where the walk's next take is likely to be
  std::weak_ptr<HostDir> dir;          // once entered
  const HostDir* enteredAs = nullptr;  // its key in entered_, while it is there
};

bool Prefetcher::ByOrder::operator()(const Node* a, const Node* b) const {
  if (a->order != b->order) return a->order < b->order;
  return a < b;
}

void Prefetcher::ReadQueue::insert(Node* node) {
  set_.insert(node);
  node->inQueue = true;
}

void Prefetcher::ReadQueue::erase(Node* node) {
  if (!node->inQueue) return;
  set_.erase(node);
  node->inQueue = false;
}

Prefetcher::ReadQueue::Set::iterator Prefetcher::ReadQueue::erase(Set::iterator it) {
  (*it)->inQueue = false;
  return set_.erase(it);
}

void Prefetcher::ReadQueue::clear() {
  for (Node* node : set_) node->inQueue = false;
  set_.clear();
}

// Reads nodes for as long as there are nodes to read.
class Prefetcher::Token : public PooledJob {
 public:
  explicit Token(Prefetcher& prefetcher) : PooledJob(1), prefetcher_(prefetcher) {}

 protected:
  void DoPiece(size_t) override {
    // Between readings a token also lets go of what the listing is done with, when the
    // closer falls behind: the listing's thread would do it otherwise.
    while (prefetcher_.ReadNext()) HelpTheCloser();
    size_t more;
    {
      std::lock_guard<BriefMutex> lock(prefetcher_.mutex_);
      --prefetcher_.tokens_;
      more = prefetcher_.TokensWanted();
    }
    prefetcher_.Post(more);
  }

 private:
  Prefetcher& prefetcher_;
};

void Prefetcher::BriefMutex::Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

Prefetcher::Prefetcher() = default;

Prefetcher::~Prefetcher() {
  {
    std::lock_guard<BriefMutex> lock(mutex_);
    // No reading starts, and no token is posted, from here on.
    stopping_ = true;
    queue_.clear();
  }
  // Tokens posted just before are cancelled too, once they are posted.
  for (;;) {
    std::vector<std::shared_ptr<Token>> posted;
    bool posting;
    {
      std::lock_guard<BriefMutex> lock(mutex_);
      posted.swap(posted_);
      posting = posting_ > 0;
    }
    for (const std::shared_ptr<Token>& token : posted) token->Cancel();
    if (posted.empty() && !posting) break;
    std::this_thread::yield();
  }
  ForgetAll();
}

size_t Prefetcher::Descriptors() { return MaxPending(); }

size_t Prefetcher::TokensWanted() {
  if (stopping_ || PoolThreads() == 0 || queue_.empty()) return 0;
  // Tokens stop at the limits; they are called in again only once there is room for a good
  // many readings, so that the walk's every take does not wake a thread.
  size_t most = MaxPending();
  if (held_ > 0 && (held_ + most / 4 > most || entries_ + kMaxHeldEntries / 4 > kMaxHeldEntries)) {
    return 0;
  }
  size_t room = PoolThreads() > tokens_ ? PoolThreads() - tokens_ : 0;
  size_t wanted = std::min(room, queue_.size());
  tokens_ += wanted;
  if (wanted > 0) ++posting_;
  return wanted;
}

void Prefetcher::Post(size_t tokens) {
  if (tokens == 0) return;
  size_t posted = 0;
  try {
    for (; posted < tokens; ++posted) {
      auto token = std::make_shared<Token>(*this);
      {
        std::lock_guard<BriefMutex> lock(mutex_);
        // Tokens that are over hold nothing.
        std::erase_if(posted_, [](const std::shared_ptr<Token>& t) { return t.use_count() == 1; });
        posted_.push_back(token);
      }
      PostToPool(token, false);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the tokens not posted are not counted, and the listing reads what is
    // left to read itself. Pool threads call this too, and must not end on it.
  }
  std::lock_guard<BriefMutex> lock(mutex_);
  tokens_ -= tokens - posted;
  --posting_;
}

void Prefetcher::Enter(Node& node, const std::shared_ptr<HostDir>& dir) {
  // Told by the address of its directory, which another may have once it is gone: the
  // address is kept to forget it by, and the node to make sure it is still that one.
  Unenter(node);
  node.dir = dir;
  node.enteredAs = dir.get();
  entered_[dir.get()] = &node;
}

Prefetcher::Node* Prefetcher::Entered(const HostDir* dir) {
  auto it = entered_.find(dir);
  if (it == entered_.end()) return nullptr;
  // The node was entered as the directory at this address: while that one is alive, it is
  // the directory asked for. Told without taking a reference, which costs two atomic steps.
  if (it->second->dir.expired()) {
    // A directory that is gone, and another that took its place in memory.
    it->second->enteredAs = nullptr;
    entered_.erase(it);
    return nullptr;
  }
  return it->second;
}

Prefetcher::Node* Prefetcher::NodeOf(const std::shared_ptr<DirScan>& scan) {
  const std::shared_ptr<HostDir>& dir = scan->dir();
  if (Node* node = Entered(dir.get())) return node;
  // A directory the walk entered without a reading ahead takes its place below its parent,
  // so that what is read below it keeps the walk's order.
  Node* parentNode = dir->parent ? Entered(dir->parent.get()) : nullptr;
  std::shared_ptr<DirScan> parentScan = dir->parent ? dir->parent->scan.lock() : nullptr;
  size_t place = parentScan ? parentScan->table().FindHost(dir->host) : DirTable::npos;
  Node* node = nullptr;
  if (parentNode != nullptr && place != DirTable::npos && parentNode->level < kDeepestLevel) {
    for (std::unique_ptr<Node>& child : parentNode->children) {
      if (child->host == dir->host && child->state != Node::kBusy && child->state != Node::kRead) {
        queue_.erase(child.get());
        node = child.get();
        break;
      }
    }
    if (node == nullptr) {
      parentNode->children.push_back(MakeChild(*parentNode, place, dir->host, dir->dos));
      node = parentNode->children.back().get();
      std::sort(parentNode->children.begin(), parentNode->children.end(),
                [](const auto& a, const auto& b) { return a->order < b->order; });
    }
  } else {
    auto root = std::make_unique<Node>();
    root->order = {nextRoot_++};
    node = root.get();
    roots_.push_back(std::move(root));
  }
  node->state = Node::kEntered;
  Enter(*node, dir);
  return node;
}

void Prefetcher::Walking(const std::shared_ptr<DirScan>& scan) {
  if (PoolThreads() == 0 || MaxPending() == 0) return;
  int fd = scan->dir()->Fd();
  size_t tokens;
  {
    std::lock_guard<BriefMutex> lock(mutex_);
    Node* node = NodeOf(scan);
    node->fd = fd;
    if (!node->childrenKnown) {
      const DirTable& table = scan->table();
      // Only what is known without asking the host: the type that came with the name, or
      // the metadata the listing read.
      AddChildren(*node, MakeChildren(*node, table, [&](size_t i) {
        return scan->HasMeta(i) ? DescribedAsDirectory(scan->Meta(i)) : table.type(i) == DT_DIR;
      }));
    } else {
      // Children that waited for this directory's descriptor may begin now.
      for (std::unique_ptr<Node>& child : node->children) {
        if (child->state == Node::kQueued) queue_.insert(child.get());
      }
    }
    tokens = TokensWanted();
  }
  Post(tokens);
}

template <typename IsSubdirectory>
std::vector<std::unique_ptr<Prefetcher::Node>> Prefetcher::MakeChildren(
    Node& node, const DirTable& table, IsSubdirectory isSubdirectory) {
  std::vector<std::unique_ptr<Node>> children;
  if (node.level >= kDeepestLevel) return children;
  for (size_t i = 0; i < table.size(); ++i) {
    if (isSubdirectory(i)) children.push_back(MakeChild(node, i, table.host(i), table.dos(i)));
  }
  return children;
}

void Prefetcher::AddChildren(Node& node, std::vector<std::unique_ptr<Node>> children) {
  node.childrenKnown = true;
  node.children.reserve(node.children.size() + children.size());
  for (std::unique_ptr<Node>& child : children) {
    queue_.insert(child.get());
    node.children.push_back(std::move(child));
  }
}

std::unique_ptr<Prefetcher::Node> Prefetcher::MakeChild(Node& node, size_t place,
                                                        std::string_view host,
                                                        std::string_view dos) {
  auto child = std::make_unique<Node>();
  child->parent = &node;
  child->order = node.order;
  child->order.push_back(static_cast<uint32_t>(place));
  child->level = node.level + 1;
  child->host = host;
  child->dos = dos;
  return child;
}

bool Prefetcher::ReadNext() {
  Node* node = nullptr;
  int parentFd = -1;
  std::shared_ptr<const EntryLineMaker> maker;
  std::vector<std::unique_ptr<Node>> dead;
  {
    std::lock_guard<BriefMutex> lock(mutex_);
    if (dead_.size() >= kDeadBatch) dead.swap(dead_);
    if (held_ >= MaxPending() || (entries_ >= kMaxHeldEntries && held_ > 0)) {
      return false;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if ((*it)->parent->fd < 0) continue;
      node = *it;
      queue_.erase(it);
      break;
    }
    if (node == nullptr) return false;
    node->state = Node::kBusy;
    parentFd = node->parent->fd;
    ++node->parent->busyBelow;
    ++held_;
    maker = maker_;
  }
  dead.clear();
  Read(*node, parentFd, maker.get());
  return true;
}

void Prefetcher::MakeEntryLines(std::shared_ptr<const EntryLineMaker> maker) {
  std::lock_guard<BriefMutex> lock(mutex_);
  maker_ = std::move(maker);
}

void Prefetcher::Read(Node& node, int parentFd, const EntryLineMaker* maker) {
  // Running out of memory here only means that this directory is read when it is listed.
  bool read = false;
  int fd = -1;
  Stamp before;
  int64_t clock = 0;
  DirTable table;
  std::vector<EntryMeta> meta;
  // The stamps of the subdirectories, by their places in the table.
  std::vector<std::pair<size_t, Stamp>> stamps;
  EntryLines lines;
  try {
    fd = OpenDirectoryAt(parentFd, node.host.c_str());
    struct stat st;
    // The stamp the parent's reading took of the entry serves as well as one taken now: the
    // same directory, unchanged since, is what the stamp taken after the names were read
    // must find.
    if (fd >= 0 && (node.stamped || fstat(fd, &st) == 0)) {
      clock = static_cast<int64_t>(time(nullptr));
      before = node.stamped ? node.before : StampOf(st);
      if (Settled(before, clock) && table.LoadAt(fd, nullptr, DirTable::kJustOpened) &&
          table.size() <= kMaxEntries) {
        meta.reserve(table.size());
        read = true;
        Stamp own;
        for (size_t i = 0; i < table.size() && read; ++i) {
          if (i % kEntriesBetweenLooks == kEntriesBetweenLooks - 1) read = !node.cancelled;
          meta.push_back(ReadEntryMeta(fd, table.host(i), table.type(i), &own));
          // A directory of its own was described without a link: its stamp is in `own`.
          if (DescribedAsDirectory(meta.back())) stamps.emplace_back(i, own);
        }
        // Changed or removed while it was read: the listing reads it itself.
        read = read && fstat(fd, &st) == 0 && st.st_nlink != 0 && StampOf(st) == before;
        if (read && maker) {
          MakeLinesOf(*maker, table, 0, table.size(), [&meta](size_t i) { return meta[i]; },
                      lines);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    read = false;
  }
  // The subdirectories are made ready without the lock, which every thread keeps taking.
  std::vector<std::unique_ptr<Node>> children;
  if (read) {
    try {
      children =
          MakeChildren(node, table, [&](size_t i) { return DescribedAsDirectory(meta[i]); });
      // Both in the table's order.
      auto stamp = stamps.begin();
      for (std::unique_ptr<Node>& child : children) {
        size_t place = child->order.back();
        while (stamp != stamps.end() && stamp->first < place) ++stamp;
        if (stamp != stamps.end() && stamp->first == place) {
          child->before = stamp->second;
          child->stamped = true;
        }
      }
    } catch (const std::bad_alloc&) {
      children.clear();
    }
  }
  size_t tokens = 0;
  bool wake;
  {
    std::lock_guard<BriefMutex> lock(mutex_);
    wake = waiting_ > 0;
    --node.parent->busyBelow;
    if (read && !node.cancelled) {
      node.state = Node::kRead;
      node.fd = fd;
      node.before = before;
      node.clock = clock;
      node.readAt = std::chrono::steady_clock::now();
      entries_ += table.size();
      try {
        AddChildren(node, std::move(children));
      } catch (const std::bad_alloc&) {
      }
      node.table = std::move(table);
      node.meta = std::move(meta);
      node.lines = std::move(lines);
      // The subdirectories just found are work for threads that have none.
      tokens = TokensWanted();
    } else {
      if (fd >= 0) close(fd);
      node.state = Node::kFailed;
      --held_;
    }
  }
  // Woken after the lock is let go of, the listing's thread does not wake only to wait for
  // it; and only when it waits, since the waking takes a lock of its own, which every reading
  // would take in turn.
  if (wake) changed_.notify_all();
  Post(tokens);
}

void Prefetcher::AwaitIdle(Node& node, std::unique_lock<BriefMutex>& lock) {
  node.cancelled = true;
  Await(lock, [&] { return node.state != Node::kBusy && node.busyBelow == 0; });
}

namespace {

// Marks `node` and everything below it as no longer wanted; true when no thread reads in it
// or below it.
template <typename Node, typename Queue>
bool CancelSubtree(Node& node, Queue& queue) {
  queue.erase(&node);
  node.cancelled = true;
  bool idle = node.state != Node::kBusy && node.busyBelow == 0;
  for (auto& child : node.children) idle = CancelSubtree(*child, queue) && idle;
  return idle;
}

}  // namespace

void Prefetcher::DiscardSubtree(Node& node) {
  for (std::unique_ptr<Node>& child : node.children) DiscardSubtree(*child);
  Discard(node);
}

void Prefetcher::DropChildren(Node& node, std::unique_lock<BriefMutex>& lock, bool wait) {
  for (std::unique_ptr<Node>& child : node.children) {
    bool idle = CancelSubtree(*child, queue_);
    if (!idle && wait) {
      DropChildren(*child, lock, true);
      AwaitIdle(*child, lock);
      idle = true;
    }
    if (idle) {
      DiscardSubtree(*child);
    } else {
      // A thread still reads in it: it is let go of once that thread is done, without the
      // walk waiting for it. What it holds stays as it is until then, its descriptors too.
      ForgetEntered(*child);
      graveyard_.push_back(std::move(child));
    }
  }
  for (std::unique_ptr<Node>& child : node.children) {
    if (child) Bequeath(std::move(child));
  }
  node.children.clear();
  node.nextChild = 0;
}

void Prefetcher::Bequeath(std::unique_ptr<Node> node) {
  try {
    dead_.push_back(std::move(node));
  } catch (const std::bad_alloc&) {
    // Let go of here, then.
  }
}

void Prefetcher::Unenter(Node& node) {
  if (node.enteredAs == nullptr) return;
  auto it = entered_.find(node.enteredAs);
  if (it != entered_.end() && it->second == &node) entered_.erase(it);
  node.enteredAs = nullptr;
}

void Prefetcher::ForgetEntered(Node& node) {
  Unenter(node);
  for (std::unique_ptr<Node>& child : node.children) ForgetEntered(*child);
}

void Prefetcher::Bury() {
  std::erase_if(graveyard_, [this](std::unique_ptr<Node>& node) {
    if (!CancelSubtree(*node, queue_)) return false;
    DiscardSubtree(*node);
    Bequeath(std::move(node));
    return true;
  });
}

void Prefetcher::Discard(Node& node) {
  queue_.erase(&node);
  if (node.state == Node::kRead) {
    if (node.fd >= 0) close(node.fd);
    node.fd = -1;
    --held_;
    entries_ -= node.table.size();
    node.table = DirTable();
    node.meta.clear();
    node.lines = EntryLines();
    node.state = Node::kFailed;
  }
  Unenter(node);
}

std::shared_ptr<HostDir> Prefetcher::Take(const std::shared_ptr<HostDir>& parent,
                                          const std::string& host, const std::string& dos,
                                          std::shared_ptr<DirScan>& scan) {
  Node* node = nullptr;
  Reading reading;
  bool fresh = false;
  size_t tokens = 0;
  {
    std::unique_lock<BriefMutex> lock(mutex_);
    Node* parentNode = Entered(parent.get());
    if (parentNode == nullptr) return nullptr;
    // The walk takes the children in order: the search starts where the last take was.
    std::vector<std::unique_ptr<Node>>& children = parentNode->children;
    for (size_t k = 0; k < children.size(); ++k) {
      size_t i = (parentNode->nextChild + k) % children.size();
      if (children[i]->host == host) {
        node = children[i].get();
        parentNode->nextChild = i + 1;
        break;
      }
    }
    if (node == nullptr) return nullptr;
    if (node->state == Node::kQueued && parentNode->fd >= 0) {
      // Not begun yet: read here, as the listing would have to anyway.
      queue_.erase(node);
      node->state = Node::kBusy;
      ++parentNode->busyBelow;
      ++held_;
      int parentFd = parentNode->fd;
      std::shared_ptr<const EntryLineMaker> maker = maker_;
      lock.unlock();
      Read(*node, parentFd, maker.get());
      lock.lock();
    }
    // A reading that takes long has lost its processor to something else: the listing reads
    // the directory itself rather than wait for it.
    if (!Await(lock, [&] { return node->state != Node::kBusy; }, patience_)) {
      return nullptr;
    }
    if (node->state != Node::kRead) return nullptr;
    auto open = parent->children.find(host);
    if (open != parent->children.end() && !open->second.expired()) {
      // Another opening of it is in use.
      DropChildren(*node, lock, false);
      Discard(*node);
      return nullptr;
    }
    // A reading that ended moments ago shows the directory as a reading made now would:
    // what changes meanwhile could as well have changed a moment later.
    fresh = std::chrono::steady_clock::now() - node->readAt <= freshness_;
    if (fresh) tokens = TakeReading(*node, reading);
  }
  if (!fresh) {
    // The same directory, unchanged since before its names were read, and not removed.
    struct stat st;
    bool usable = fstat(node->fd, &st) == 0 && st.st_nlink != 0 && StampOf(st) == node->before;
    std::unique_lock<BriefMutex> lock(mutex_);
    if (!usable) {
      DropChildren(*node, lock, false);
      Discard(*node);
      return nullptr;
    }
    tokens = TakeReading(*node, reading);
  }
  Post(tokens);
  // Made without the lock: a directory that takes a descriptor may make another let go of
  // its own, which comes back here.
  std::shared_ptr<HostDir> child = AddChild(parent, host, dos, reading.fd);
  {
    std::lock_guard<BriefMutex> lock(mutex_);
    Enter(*node, child);
  }
  scan = DirScan::FromReading(child, std::move(reading.table), std::move(reading.meta),
                              reading.clock, PackDosTime(node->before.mtimeSec),
                              std::move(reading.lines));
  return child;
}

size_t Prefetcher::TakeReading(Node& node, Reading& reading) {
  reading.fd = node.fd;
  reading.table = std::move(node.table);
  reading.meta = std::move(node.meta);
  reading.lines = std::move(node.lines);
  reading.clock = node.clock;
  --held_;
  entries_ -= reading.table.size();
  node.state = Node::kEntered;
  return TokensWanted();
}

void Prefetcher::Left(const HostDir* dir) {
  std::unique_lock<BriefMutex> lock(mutex_);
  Node* node = Entered(dir);
  if (node == nullptr) return;
  Bury();
  DropChildren(*node, lock, false);
}

void Prefetcher::Releasing(const HostDir* dir) {
  std::unique_lock<BriefMutex> lock(mutex_);
  Node* node = Entered(dir);
  if (node == nullptr) return;
  // Readings below it work with its descriptor: they are stopped and begin again, if they
  // are still wanted, once the walk searches the directory anew.
  for (std::unique_ptr<Node>& child : node->children) {
    if (child->state == Node::kBusy) {
      child->cancelled = true;
      Await(lock, [&] { return child->state != Node::kBusy; });
      if (child->state == Node::kFailed) {
        child->state = Node::kQueued;
        child->cancelled = false;
      }
    }
    queue_.erase(child.get());
  }
  node->fd = -1;
}

void Prefetcher::DropReadings(Node& node, std::unique_lock<BriefMutex>& lock) {
  for (std::unique_ptr<Node>& child : node.children) {
    if (child->state == Node::kEntered) {
      DropReadings(*child, lock);
      continue;
    }
    queue_.erase(child.get());
    DropChildren(*child, lock, true);
    AwaitIdle(*child, lock);
    Discard(*child);
  }
}

bool Prefetcher::ForgetAll() {
  std::unique_lock<BriefMutex> lock(mutex_);
  bool held = held_ > 0;
  for (std::unique_ptr<Node>& root : roots_) DropReadings(*root, lock);
  // What waits to be let go of goes now, once its readings are over.
  for (std::unique_ptr<Node>& node : graveyard_) {
    CancelSubtree(*node, queue_);
    DropChildren(*node, lock, true);
    AwaitIdle(*node, lock);
    Discard(*node);
  }
  graveyard_.clear();
  queue_.clear();
  return held;
}

}  // namespace vls::platform
