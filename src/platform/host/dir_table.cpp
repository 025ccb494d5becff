#include "platform/host/dir_table.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/alias.h"
#include "platform/cp437.h"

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

bool DirTable::LoadAt(int dirFd) {
  if (lseek(dirFd, 0, SEEK_SET) < 0) return false;
  std::vector<std::pair<std::string, unsigned char>> found;
  // getdents64 rather than readdir: a directory stream over a descriptor would ask for the
  // directory's metadata once more for nothing.
  alignas(8) char buffer[32768];
  for (;;) {
    ssize_t n = getdents64(dirFd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      found.emplace_back(name, entry->d_type);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& f : found) names.push_back(std::move(f.first));
  Assign(std::move(names));
  // Assign keeps the same byte order, and a directory never holds a name twice.
  for (size_t i = 0; i < entries_.size() && i < found.size(); ++i) {
    entries_[i].type = found[i].second;
  }
  return true;
}

void DirTable::Assign(std::vector<std::string> hostNames) {
  if (!std::is_sorted(hostNames.begin(), hostNames.end())) {
    std::sort(hostNames.begin(), hostNames.end());
  }
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  std::vector<std::string> dosNames = AssignShortNames(hostNames);
  entries_.clear();
  entries_.reserve(hostNames.size());
  size_t slots = 16;
  while (slots < 2 * hostNames.size()) slots *= 2;
  byDosName_.assign(slots, 0);
  for (size_t i = 0; i < hostNames.size(); ++i) {
    entries_.push_back({std::move(hostNames[i]), std::move(dosNames[i])});
    size_t slot = std::hash<std::string_view>()(entries_[i].dos) & (slots - 1);
    while (byDosName_[slot] != 0) slot = (slot + 1) & (slots - 1);
    byDosName_[slot] = static_cast<uint32_t>(i + 1);
  }
}

bool DirTable::LongNameIs(const NamedEntry& entry, const std::string& key) {
  const std::string& host = entry.host;
  // No form of a host name is longer than the name itself.
  if (host.size() < key.size()) return false;
  // Printable ASCII, the usual case, compares without building either upper-case form, and
  // keeps its length when upper-cased.
  bool ascii = true;
  bool same = host.size() == key.size();
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c < 0x20 || c >= 0x7F) {
      ascii = false;
      break;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (same && c != key[i]) same = false;
  }
  if (ascii) return same;
  return UpperDosName(Utf8ToCp437(host)) == key || UpperAscii(host) == key;
}

const NamedEntry* DirTable::Find(std::string_view name) const {
  std::string key = UpperDosName(std::string(name));
  if (!byDosName_.empty()) {
    size_t mask = byDosName_.size() - 1;
    for (size_t slot = std::hash<std::string_view>()(key) & mask; byDosName_[slot] != 0;
         slot = (slot + 1) & mask) {
      const NamedEntry& entry = entries_[byDosName_[slot] - 1];
      if (entry.dos == key) return &entry;
    }
  }
  // Long names are looked up rarely (a path typed with the names a Linux user sees, or a
  // name that is not there at all), so they are searched in place rather than indexed. The
  // first host name in byte order wins when several differ only in case.
  std::string asciiKey = UpperAscii(std::string(name));
  for (const std::string& wanted : {key, asciiKey}) {
    for (const NamedEntry& entry : entries_) {
      if (LongNameIs(entry, wanted)) return &entry;
    }
    if (asciiKey == key) break;
  }
  return nullptr;
}

const NamedEntry* DirTable::FindHost(std::string_view hostName) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), hostName,
                             [](const NamedEntry& e, std::string_view n) { return e.host < n; });
  return it != entries_.end() && it->host == hostName ? &*it : nullptr;
}

}  // namespace vls::platform
