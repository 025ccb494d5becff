/*
 * Holds the entries of one host directory with their 8.3 names and finds them by either name. Load
 * reads the directory and hands the names to Assign, which sorts them, has short names made and
 * fills the index of those. The long-name index is built only when a search misses the short
 * names. Both indexes store positions in entries_, so they are reset together with it, and a
 * pointer from Find or FindHost lasts only until the next Load or Assign.
 */
#include "platform/dir_table.h"

#include <dirent.h>

#include <algorithm>

#include "platform/alias.h"
#include "platform/console.h"

namespace vls::platform {
namespace {

// Upper case on the ASCII letters only, for text whose other bytes are still UTF-8.
std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

bool DirTable::Load(const std::string& hostDir) {
  DIR* dir = opendir(hostDir.c_str());
  // Failure leaves the earlier contents of the table as they were.
  if (dir == nullptr) return false;
  std::vector<std::pair<std::string, bool>> found;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A file system that reports no entry type gives DT_UNKNOWN, which leaves even a regular file
    // unmarked.
    found.emplace_back(name, entry->d_type == DT_REG);
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const auto& f : found) names.push_back(f.first);
  Assign(std::move(names));
  // Assign keeps the same byte order, and a directory never holds a name twice.
  for (size_t i = 0; i < entries_.size() && i < found.size(); ++i) {
    entries_[i].plainFile = found[i].second;
  }
  return true;
}

void DirTable::Assign(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  // unique drops only neighbouring duplicates, so it relies on the sort above.
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  std::vector<std::string> dosNames = AssignShortNames(hostNames);
  entries_.clear();
  entries_.reserve(hostNames.size());
  byDosName_.clear();
  byDosName_.reserve(hostNames.size());
  byLongName_.clear();
  longIndexBuilt_ = false;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    // The short name must be indexed before the next line moves it away.
    byDosName_.emplace(dosNames[i], i);
    entries_.push_back({std::move(hostNames[i]), std::move(dosNames[i])});
  }
}

void DirTable::BuildLongNameIndex() const {
  // The first host name in byte order wins when several differ only in case.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string& host = entries_[i].host;
    // Two keys are kept for each host name, one folded after conversion to code page 437 and one
    // in UTF-8, to serve the two long-name lookups in Find. try_emplace leaves an existing key
    // alone, which makes the first name win.
    byLongName_.try_emplace(UpperDosName(Utf8ToCp437(host)), i);
    byLongName_.try_emplace(UpperAscii(host), i);
  }
  longIndexBuilt_ = true;
}

const NamedEntry* DirTable::Find(std::string_view name) const {
  std::string key = UpperDosName(std::string(name));
  // A short name takes precedence over another entry's long name of the same spelling.
  if (auto it = byDosName_.find(key); it != byDosName_.end()) return &entries_[it->second];
  if (!longIndexBuilt_) BuildLongNameIndex();
  if (auto it = byLongName_.find(key); it != byLongName_.end()) return &entries_[it->second];
  if (auto it = byLongName_.find(UpperAscii(std::string(name))); it != byLongName_.end()) {
    return &entries_[it->second];
  }
  return nullptr;
}

const NamedEntry* DirTable::FindHost(std::string_view hostName) const {
  // The binary search depends on the byte order Assign gives entries_; the match is exact,
  // including case.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), hostName,
                             [](const NamedEntry& e, std::string_view n) { return e.host < n; });
  return it != entries_.end() && it->host == hostName ? &*it : nullptr;
}

}  // namespace vls::platform
