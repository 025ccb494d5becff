#include "platform/alias.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/cp437.h"

namespace vls::platform {
namespace {

// The accented small letters of code page 437 whose capital is also in the code page.
constexpr std::pair<unsigned char, unsigned char> kCp437Capitals[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

// The code page 437 form of a host name; printable ASCII, by far the most common case, is
// the same in both and needs no decoding.
std::string HostNameToCp437(std::string_view hostName) {
  bool plain =
      std::all_of(hostName.begin(), hostName.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  return plain ? std::string(hostName) : Utf8ToCp437(hostName);
}

// Every name of every directory read passes through here, so the capitals come from a table.
unsigned char UpperByte(unsigned char c) {
  static const auto table = [] {
    std::array<unsigned char, 256> upper{};
    for (size_t b = 0; b < upper.size(); ++b) {
      upper[b] = b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A')
                                      : static_cast<unsigned char>(b);
    }
    for (const auto& [small, capital] : kCp437Capitals) upper[small] = capital;
    return upper;
  }();
  return table[c];
}

// The pieces an alias is built from: at most 6 bytes of the cleaned name before its last dot
// and at most 3 of the cleaned extension after it.
struct AliasBasis {
  std::string base;
  std::string ext;
};

std::string CleanAliasPart(std::string_view part, size_t limit) {
  std::string out;
  for (char ch : part) {
    if (out.size() == limit) break;
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '.') continue;
    out += IsShortNameChar(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

// Blanks vanish, leading dots are dropped, the last remaining dot splits name from extension,
// and every character DOS refuses becomes "_".
AliasBasis BasisOf(std::string_view hostName) {
  std::string upper = UpperDosName(HostNameToCp437(hostName));
  std::string_view s = upper;
  size_t start = s.find_first_not_of(". ");
  s = start == std::string_view::npos ? std::string_view() : s.substr(start);
  AliasBasis basis;
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    basis.base = CleanAliasPart(s, 6);
  } else {
    basis.base = CleanAliasPart(s.substr(0, dot), 6);
    basis.ext = CleanAliasPart(s.substr(dot + 1), 3);
  }
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

// The part of the base that stands before "~N": cut so that base and tail fit the 8 name
// characters.
std::string_view AliasStem(const AliasBasis& basis, int number) {
  size_t digits = std::to_string(number).size();
  size_t room = digits + 1 < 8 ? 8 - (digits + 1) : 0;
  return std::string_view(basis.base).substr(0, room);
}

// "BASE~N.EXT".
std::string AliasText(const AliasBasis& basis, int number) {
  std::string name(AliasStem(basis, number));
  name += '~';
  name += std::to_string(number);
  if (!basis.ext.empty()) {
    name += '.';
    name += basis.ext;
  }
  return name;
}

}  // namespace

std::string UpperDosName(std::string name) {
  for (char& ch : name) ch = static_cast<char>(UpperByte(static_cast<unsigned char>(ch)));
  return name;
}

bool IsShortNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool IsShortName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  auto valid = [](char c) { return IsShortNameChar(static_cast<unsigned char>(c)); };
  return std::all_of(base.begin(), base.end(), valid) && std::all_of(ext.begin(), ext.end(), valid);
}

std::string KeptShortName(std::string_view hostName) {
  std::string cp437 = HostNameToCp437(hostName);
  // Every character the code page lacks turns into "_"; such a name is not the host name any
  // more and needs an alias, as it would on a long-name FAT drive.
  if (std::count(cp437.begin(), cp437.end(), '_') !=
      std::count(hostName.begin(), hostName.end(), '_')) {
    return {};
  }
  std::string upper = UpperDosName(std::move(cp437));
  return IsShortName(upper) ? upper : std::string();
}

namespace {

// The names given out so far, held as views of the strings of the result: an open-addressing
// set, since a large directory gives out a name per entry and a node per name would cost more
// than the names themselves.
class TakenNames {
 public:
  explicit TakenNames(size_t expected) {
    size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, nullptr);
  }
  // Adds `name` (which must stay where it is); false when it is there already.
  bool Insert(const std::string& name) {
    size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>()(name) & mask;
    for (; slots_[slot] != nullptr; slot = (slot + 1) & mask) {
      if (*slots_[slot] == name) return false;
    }
    slots_[slot] = &name;
    if (++count_ * 2 > slots_.size()) Grow();
    return true;
  }

 private:
  void Grow() {
    std::vector<const std::string*> old = std::move(slots_);
    slots_.assign(old.size() * 2, nullptr);
    size_t mask = slots_.size() - 1;
    for (const std::string* name : old) {
      if (name == nullptr) continue;
      size_t slot = std::hash<std::string_view>()(*name) & mask;
      while (slots_[slot] != nullptr) slot = (slot + 1) & mask;
      slots_[slot] = name;
    }
  }

  std::vector<const std::string*> slots_;
  size_t count_ = 0;
};

}  // namespace

std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string> names(hostNames.size());
  std::unordered_map<std::string, int> keptCount;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    names[i] = KeptShortName(hostNames[i]);
    if (!names[i].empty()) ++keptCount[names[i]];
  }
  // A name two host entries would share belongs to neither; the others are reserved before
  // any alias is made, so that no alias can take a name that a host entry really has.
  TakenNames taken(hostNames.size());
  for (auto& name : names) {
    if (name.empty()) continue;
    if (keptCount[name] > 1) {
      name.clear();
    } else {
      taken.Insert(name);
    }
  }
  // The lowest free number after a stem and extension only grows, since names are only ever
  // taken, so each such prefix remembers where its search stopped. Bases that share the
  // prefix once the number is long enough to shorten them (FILE00~9 and FILE01~9 both become
  // FILE0~10) share the search too, so no search starts over. Each whole base also remembers
  // the number its last alias took, so that a run of names with one base goes straight on
  // from there instead of climbing through every shorter stem again.
  std::unordered_map<std::string, int> nextNumber;
  std::unordered_map<std::string, int> lastOfBase;
  for (size_t i = 0; i < hostNames.size(); ++i) {
    if (!names[i].empty()) continue;
    AliasBasis basis = BasisOf(hostNames[i]);
    int& last = lastOfBase.try_emplace(basis.base + "." + basis.ext, 0).first->second;
    for (int number = last + 1;;) {
      std::string key = std::string(AliasStem(basis, number)) + "." + basis.ext;
      int& next = nextNumber.try_emplace(key, 1).first->second;
      if (next > number) {
        number = next;  // a longer number may shorten the stem: look again
        continue;
      }
      names[i] = AliasText(basis, number);
      next = number + 1;
      if (taken.Insert(names[i])) {
        last = number;
        break;
      }
      number = next;
    }
  }
  return names;
}

}  // namespace vls::platform
