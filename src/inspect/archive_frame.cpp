#include "inspect/archive_frame.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "inspect/archive_readers.h"
#include "util/run_exit.h"
#include "util/text.h"

namespace vls::inspect {

namespace {

constexpr size_t kMaxExtension = 3;

// p in fixed-point form with two decimals, the country's decimal separator in place of ".".
std::string PercentText(double p, char decimalSeparator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", p);
  std::string text = buffer;
  for (char& c : text) {
    if (c == '.') c = decimalSeparator;
  }
  return text;
}

// Hands lines on to the listing, or holds them back for a probe, and notes that there were any.
class WatchingSink : public MemberSink {
 public:
  WatchingSink(MemberSink& target, bool holdBack) : target_(target), holdBack_(holdBack) {}
  void Member(const std::string& name, int64_t size, uint32_t time, char kind, bool isLast,
              const std::string& stored) override {
    seen = true;
    if (!holdBack_) target_.Member(name, size, time, kind, isLast, stored);
  }
  void Message(const std::string& line) override {
    seen = true;
    if (!holdBack_) target_.Message(line);
  }
  bool seen = false;

 private:
  MemberSink& target_;
  bool holdBack_;
};

}  // namespace

namespace {

// An extension of at most three characters as one number, its length in the top byte.
uint32_t ExtensionCode(std::string_view bare) {
  uint32_t code = static_cast<uint32_t>(bare.size()) << 24;
  for (size_t i = 0; i < bare.size(); ++i) {
    code |= uint32_t{static_cast<unsigned char>(bare[i])} << (8 * i);
  }
  return code;
}

}  // namespace

int ArchiveKindOf(std::string_view extension) {
  // Asked for every entry listed: the extension is compared as one number with those of the
  // few kinds whose extensions begin with its letter, made so from the first call on.
  struct Kinds {
    std::array<uint32_t, kArchiveKinds> codes{};
    std::array<std::array<uint8_t, 4>, 256> byFirst{};  // kinds, 0 after the last
  };
  static const Kinds kinds = [] {
    Kinds made;
    for (int kind = 1; kind <= kArchiveKinds; ++kind) {
      std::string_view k = ArchiveReaderFor(kind)->extension;
      if (k.empty()) continue;
      made.codes[kind - 1] = ExtensionCode(k.substr(0, kMaxExtension));
      for (uint8_t& slot : made.byFirst[static_cast<unsigned char>(k[0])]) {
        if (slot == 0) {
          slot = static_cast<uint8_t>(kind);
          break;
        }
      }
    }
    return made;
  }();
  std::string_view bare = extension;
  if (!bare.empty() && bare[0] == '.') bare.remove_prefix(1);
  bare = bare.substr(0, kMaxExtension);
  if (bare.empty()) return 0;
  const std::array<uint8_t, 4>& candidates = kinds.byFirst[static_cast<unsigned char>(bare[0])];
  if (candidates[0] == 0) return 0;
  uint32_t code = ExtensionCode(bare);
  for (uint8_t kind : candidates) {
    if (kind == 0) break;
    if (kinds.codes[kind - 1] == code) return kind;
  }
  return 0;
}

std::string ArchiveSummary(int64_t archiveSize, const ArchiveTally& tally,
                           const SummaryWords& words) {
  std::string text = " " + DecimalText(tally.memberCount) + " " + words.file +
                     (tally.memberCount == 1 ? "" : "s") + ", " + DecimalText(tally.memberBytes) +
                     " bytes";
  if (tally.memberBytes == 0) return text;
  // Long double keeps the two decimals exact for sizes far beyond what 32 bits held.
  long double p = 100.0L - (static_cast<long double>(archiveSize) * 100.0L + 5.0L) /
                               static_cast<long double>(tally.memberBytes);
  return text + ", " + PercentText(static_cast<double>(p), words.decimalSeparator) + "% " +
         words.saved;
}

std::string ArchiveFrame::SummaryComment(const std::string& path, int kind, int64_t archiveSize,
                                         const SummaryWords& words) {
  reported_ = false;
  if (ArchiveReaderFor(kind) == nullptr) return "";
  tally_ = ArchiveTally{};
  reported_ = ListArchive(path, kind, true, sink_, tally_);
  if (tally_.memberCount <= 0) return "";
  return ArchiveSummary(archiveSize, tally_, words);
}

bool ArchiveFrame::Reports(const std::string& path, int kind) {
  if (ArchiveReaderFor(kind) == nullptr) return false;
  WatchingSink quiet(sink_, true);
  ArchiveTally probe;
  return ListArchive(path, kind, true, quiet, probe);
}

void ArchiveFrame::ListMembers(const std::string& path, int kind) {
  if (ArchiveReaderFor(kind) == nullptr) return;
  ArchiveTally unused;
  ListArchive(path, kind, false, sink_, unused);
}

bool ArchiveFrame::ListArchive(const std::string& path, int kind, bool countMode, MemberSink& sink,
                               ArchiveTally& tally) {
  WatchingSink watch(sink, false);
  if (OpenArchive(path, watch)) {
    ReaderStatus status;
    try {
      status = RunArchiveReader(kind, *archive_, countMode, watch, tally);
    } catch (const ArchiveReadError&) {
      // The archive stays open: the exit steps close it, as on every early end of the run.
      throw RunExit{{"Error reading file " + path}, 1};
    }
    CloseArchive(status, watch);
  }
  return watch.seen || tally.memberCount > 0 || tally.otherLines > 0;
}

bool ArchiveFrame::OpenArchive(const std::string& path, MemberSink& sink) {
  archive_ = dos_.Open(path);
  if (archive_ == nullptr) {
    sink.Message("Cannot open file " + path);
    return false;
  }
  return true;
}

void ArchiveFrame::CloseArchive(ReaderStatus status, MemberSink& sink) {
  if (status == ReaderStatus::tooDeep) sink.Message("Too many nested subdirectories");
  archive_.reset();
}

}  // namespace vls::inspect
