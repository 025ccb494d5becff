#include "platform/alias.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/cp437.h"
#include "util/words.h"

namespace vls::platform {
namespace {

// The accented small letters of code page 437 whose capital is also in the code page.
constexpr std::pair<unsigned char, unsigned char> kCp437Capitals[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

// Every name of every directory read passes through here, so the capitals come from a table,
// made once at compile time.
constexpr std::array<unsigned char, 256> kUpperBytes = [] {
  std::array<unsigned char, 256> upper{};
  for (size_t b = 0; b < upper.size(); ++b) {
    upper[b] = b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A')
                                    : static_cast<unsigned char>(b);
  }
  for (const auto& [small, capital] : kCp437Capitals) upper[small] = capital;
  return upper;
}();

unsigned char UpperByte(unsigned char c) { return kUpperBytes[c]; }

// The pieces an alias is built from: at most 6 bytes of the cleaned name before its last dot
// and at most 3 of the cleaned extension after it.
struct AliasBasis {
  char base[6];
  uint8_t baseLength = 0;
  char ext[3];
  uint8_t extLength = 0;
};

// At most `limit` bytes of `part`, blanks and dots dropped and every character DOS refuses
// turned into "_", upper-cased (ASCII letters) when `upper`.
uint8_t CleanAliasPart(std::string_view part, size_t limit, bool upper, char* out) {
  uint8_t n = 0;
  for (char ch : part) {
    if (n == limit) break;
    unsigned char c = static_cast<unsigned char>(ch);
    if (upper && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c == ' ' || c == '.') continue;
    out[n++] = IsShortNameChar(c) ? static_cast<char>(c) : '_';
  }
  return n;
}

// Blanks vanish, leading dots are dropped, the last remaining dot splits name from extension,
// and every character DOS refuses becomes "_".
AliasBasis BasisOf(std::string_view hostName) {
  // Printable ASCII is its own code page 437 form and is upper-cased on the way; anything
  // else is converted first.
  bool plain = IsPrintableAscii(hostName);
  std::string converted;
  std::string_view s = hostName;
  if (!plain) {
    converted = UpperDosName(Utf8ToCp437(hostName));
    s = converted;
  }
  size_t start = s.find_first_not_of(". ");
  s = start == std::string_view::npos ? std::string_view() : s.substr(start);
  AliasBasis basis;
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    basis.baseLength = CleanAliasPart(s, 6, plain, basis.base);
  } else {
    basis.baseLength = CleanAliasPart(s.substr(0, dot), 6, plain, basis.base);
    basis.extLength = CleanAliasPart(s.substr(dot + 1), 3, plain, basis.ext);
  }
  if (basis.baseLength == 0) {
    basis.base[0] = '_';
    basis.baseLength = 1;
  }
  return basis;
}

size_t DigitCount(int number) {
  size_t digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// How much of the base stands before "~N": cut so that base and tail fit the 8 name
// characters.
size_t StemLength(const AliasBasis& basis, int number) {
  size_t digits = DigitCount(number);
  size_t room = digits + 1 < 8 ? 8 - (digits + 1) : 0;
  return std::min<size_t>(basis.baseLength, room);
}

// "BASE~N.EXT".
void WriteAlias(const AliasBasis& basis, int number, ShortName& out) {
  char text[32];
  size_t n = StemLength(basis, number);
  std::memcpy(text, basis.base, n);
  text[n++] = '~';
  char digits[12];
  size_t d = 0;
  for (int v = number; d == 0 || v > 0; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
  while (d > 0) text[n++] = digits[--d];
  if (basis.extLength > 0) {
    text[n++] = '.';
    std::memcpy(text + n, basis.ext, basis.extLength);
    n += basis.extLength;
  }
  out.Set(std::string_view(text, n));
}

// A stem or base of at most 7 bytes and an extension of at most 3, as one key.
struct AliasKey {
  uint64_t name = 0;  // the bytes, and the length in the top byte
  uint32_t ext = 0;
  bool operator==(const AliasKey&) const = default;
};

AliasKey KeyOf(const char* name, size_t nameLength, const AliasBasis& basis) {
  AliasKey key;
  std::memcpy(&key.name, name, nameLength);
  key.name |= uint64_t{nameLength} << 56;
  std::memcpy(&key.ext, basis.ext, basis.extLength);
  key.ext |= uint32_t{basis.extLength} << 24;
  return key;
}

// Numbers kept per key: an open-addressing table, since a large directory of names with one
// base asks it once per name.
class NumberTable {
 public:
  // The number kept for `key`, made `initial` the first time it is asked for.
  int& At(const AliasKey& key, int initial) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    for (size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
      Slot& s = slots_[slot];
      if (!s.used) {
        s.used = true;
        s.key = key;
        s.value = initial;
        ++count_;
        return s.value;
      }
      if (s.key == key) return s.value;
    }
  }

 private:
  struct Slot {
    AliasKey key;
    int value = 0;
    bool used = false;
  };
  static size_t Hash(const AliasKey& key) {
    uint64_t h = key.name ^ (uint64_t{key.ext} * 0x9E3779B97F4A7C15ull);
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    return static_cast<size_t>(h ^ (h >> 33));
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    count_ = 0;
    for (const Slot& s : old) {
      if (s.used) At(s.key, s.value);
    }
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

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

namespace {

// What IsShortNameChar says of each byte, looked up.
struct ShortNameChars {
  bool allowed[256];
  ShortNameChars() {
    for (int c = 0; c < 256; ++c) {
      unsigned char b = static_cast<unsigned char>(c);
      allowed[c] = b >= 0x80 || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                   (b >= '0' && b <= '9') || (b != 0 && std::strchr("!#$%&'()-@^_`{}~", b));
    }
  }
};
const ShortNameChars kShortNameChars;

// KeptShortName for a name of printable ASCII only, the common case, which is its own code
// page 437 form: true with the upper-cased name in `out` when it is a valid 8.3 name.
bool KeptAsciiName(std::string_view name, ShortName& out) {
  if (name.empty() || name.size() > 12) return false;
  size_t base = 0;
  size_t ext = 0;
  bool dot = false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (!kShortNameChars.allowed[c]) return false;
    if (dot) {
      ++ext;
    } else {
      ++base;
    }
  }
  if (base == 0 || base > 8 || ext > 3 || (dot && ext == 0)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    out.text[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out.size = static_cast<uint8_t>(name.size());
  return true;
}

// The printable ASCII bytes DOS refuses in a short name, as a bit per byte.
struct RefusedBits {
  uint64_t bits[2] = {0, 0};
  RefusedBits() {
    for (int c = 0x20; c < 0x7F; ++c) {
      if (c != '.' && !kShortNameChars.allowed[c]) bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
};
const RefusedBits kRefusedBits;

// KeptAsciiName for the names of a whole directory, eight bytes at a time: 1 when a name of
// at most 12 bytes is kept (upper-cased into `out`), 0 when it needs an alias, and -1 when it
// holds a byte outside printable ASCII, which the general way has to judge.
int KeptAsciiInto(std::string_view name, ShortName& out) {
  size_t n = name.size();
  const char* p = name.data();
  // The bytes after the name read as "A", which changes nothing.
  uint64_t words[2] = {0x41 * kEveryByte, 0x41 * kEveryByte};
  CopyShort(words, p, n);
  uint64_t outside = 0, dots[2];
  for (int k = 0; k < 2; ++k) {
    outside |= OutsidePrintable(words[k]);
    dots[k] = EqualBytes(words[k], '.');
  }
  if (outside != 0) return -1;
  uint64_t refused = 0;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(p[i]);
    refused |= kRefusedBits.bits[c >> 6] >> (c & 63);
  }
  bool severalDots = (dots[0] & (dots[0] - 1)) != 0 || (dots[1] & (dots[1] - 1)) != 0 ||
                     (dots[0] != 0 && dots[1] != 0);
  bool oneDot = !severalDots && (dots[0] | dots[1]) != 0;
  size_t base = n, ext = 0;
  if (oneDot) {
    base = dots[0] != 0 ? static_cast<size_t>(__builtin_ctzll(dots[0])) / 8
                        : 8 + static_cast<size_t>(__builtin_ctzll(dots[1])) / 8;
    ext = n - base - 1;
  }
  if ((refused & 1) != 0 || severalDots || base == 0 || base > 8 || ext > 3 ||
      (oneDot && ext == 0)) {
    return 0;
  }
  // Every byte is below 0x80, so no sum carries into the next byte: those from "a" reach the
  // top bit with 0x1F added, those after "z" with 0x05.
  for (uint64_t& v : words) {
    uint64_t lower = (v + 0x1F * kEveryByte) & ~(v + 0x05 * kEveryByte) & kTopBits;
    v -= lower >> 2;
  }
  std::memcpy(out.text, words, sizeof out.text);
  out.size = static_cast<uint8_t>(n);
  return 1;
}

// KeptShortName into `out`; false when the name needs an alias.
bool KeptInto(std::string_view hostName, ShortName& out) {
  if (hostName.size() <= sizeof out.text) {
    int kept = KeptAsciiInto(hostName, out);
    if (kept >= 0) return kept == 1;
  } else if (IsPrintableAscii(hostName)) {
    return false;
  }
  std::string kept = KeptShortName(hostName);
  if (kept.empty()) return false;
  out.Set(kept);
  return true;
}

}  // namespace

void ShortName::Set(std::string_view name) {
  size = static_cast<uint8_t>(std::min<size_t>(name.size(), sizeof text));
  std::memcpy(text, name.data(), size);
}

std::string KeptShortName(std::string_view hostName) {
  if (IsPrintableAscii(hostName)) {
    ShortName name;
    return KeptAsciiName(hostName, name) ? std::string(name.view()) : std::string();
  }
  std::string cp437 = Utf8ToCp437(hostName);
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

// A hash of a short name, from its bytes taken eight at a time (those after its end masked
// off, whatever they hold).
size_t HashShortName(const ShortName& name) {
  uint64_t low = 0;
  uint32_t rest = 0;
  std::memcpy(&low, name.text, 8);
  std::memcpy(&rest, name.text + 8, 4);
  size_t n = name.size;
  if (n < 8) low &= (uint64_t{1} << (8 * n)) - 1;
  uint64_t high = n > 8 ? rest & ((uint64_t{1} << (8 * (n - 8))) - 1) : 0;
  uint64_t h = low ^ (high * 0x9E3779B97F4A7C15ull) ^ name.size;
  h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<size_t>(h ^ (h >> 33));
}

// Short names of the result, told by their index: an open-addressing set, since a large
// directory gives out a name per entry and a node per name would cost more than the names.
class TakenNames {
 public:
  TakenNames(const std::vector<ShortName>& names, size_t expected) : names_(names) {
    size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, 0);
  }
  // Adds name `i` (as it stands now in the result); false, with the index of the name that
  // has it already in `holder`, when it is taken.
  bool Insert(size_t i, size_t* holder = nullptr) {
    const ShortName& name = names_[i];
    size_t mask = slots_.size() - 1;
    size_t slot = HashShortName(name) & mask;
    for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const ShortName& other = names_[slots_[slot] - 1];
      if (other.view() == name.view()) {
        if (holder) *holder = slots_[slot] - 1;
        return false;
      }
    }
    slots_[slot] = static_cast<uint32_t>(i + 1);
    if (++count_ * 2 > slots_.size()) Grow();
    return true;
  }
  // True when `name` is in the set as a name not `released`. A released name may since have
  // changed in the result (to its entry's alias); it still stands in its slot, and only
  // lengthens the searches that pass it.
  bool Holds(const ShortName& name, const std::vector<uint8_t>& released) const {
    size_t mask = slots_.size() - 1;
    for (size_t slot = HashShortName(name) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      size_t holder = slots_[slot] - 1;
      if (!released[holder] && names_[holder].view() == name.view()) return true;
    }
    return false;
  }

 private:
  void Grow() {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    size_t mask = slots_.size() - 1;
    for (uint32_t entry : old) {
      if (entry == 0) continue;
      size_t slot = HashShortName(names_[entry - 1]) & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      slots_[slot] = entry;
    }
  }

  const std::vector<ShortName>& names_;
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

}  // namespace

namespace {

// The short names of `count` host names, `hostNames[i]` giving each (a vector of views, or
// names packed in one block).
template <typename Names>
void AssignShortNamesOf(const Names& hostNames, size_t count, std::vector<ShortName>& out,
                        std::vector<uint8_t>* own = nullptr) {
  out.assign(count, ShortName{});
  // Bytes rather than bits: each is looked at once or twice per name.
  std::vector<uint8_t> needsAlias(count, 0);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    needsAlias[i] = !KeptInto(hostNames[i], out[i]);
    if (!needsAlias[i]) ++kept;
  }
  // A name two host entries would share belongs to neither (both are released, and get
  // aliases); the others are reserved before any alias is made, so that no alias can take a
  // name that a host entry really has. An alias can only meet such a kept name: two aliases
  // never meet, since an alias spells out its stem, number and extension, and each stem and
  // extension hands out its numbers rising. So the set holds the kept names alone, and a
  // folder where every name needs an alias holds none.
  std::vector<uint8_t> released(count, 0);
  TakenNames taken(out, kept);
  for (size_t i = 0; i < count; ++i) {
    size_t holder = 0;
    if (!needsAlias[i] && !taken.Insert(i, &holder)) released[i] = released[holder] = true;
  }
  for (size_t i = 0; i < count; ++i) {
    if (released[i]) needsAlias[i] = true;
  }
  if (own) {
    own->resize(count);
    for (size_t i = 0; i < count; ++i) (*own)[i] = !needsAlias[i];
  }
  // The lowest free number after a stem and extension only grows, since names are only ever
  // taken, so each such prefix remembers where its search stopped. Bases that share the
  // prefix once the number is long enough to shorten them (FILE00~9 and FILE01~9 both become
  // FILE0~10) share the search too, so no search starts over. Each whole base also remembers
  // the number its last alias took, so that a run of names with one base goes straight on
  // from there instead of climbing through every shorter stem again.
  NumberTable nextNumber;
  NumberTable lastOfBase;
  for (size_t i = 0; i < count; ++i) {
    if (!needsAlias[i]) continue;
    AliasBasis basis = BasisOf(hostNames[i]);
    int last = lastOfBase.At(KeyOf(basis.base, basis.baseLength, basis), 0);
    for (int number = last + 1;;) {
      int& next = nextNumber.At(KeyOf(basis.base, StemLength(basis, number), basis), 1);
      if (next > number) {
        number = next;  // a longer number may shorten the stem: look again
        continue;
      }
      WriteAlias(basis, number, out[i]);
      next = number + 1;
      if (!taken.Holds(out[i], released)) {
        lastOfBase.At(KeyOf(basis.base, basis.baseLength, basis), 0) = number;
        break;
      }
      number = next;
    }
  }
}

}  // namespace

void AssignShortNames(const std::vector<std::string_view>& hostNames, std::vector<ShortName>& out) {
  AssignShortNamesOf(hostNames, hostNames.size(), out);
}

void AssignShortNames(const PackedNames& hostNames, std::vector<ShortName>& out,
                      std::vector<uint8_t>* own) {
  AssignShortNamesOf(hostNames, hostNames.count, out, own);
}

namespace {

// The extension an alias of `hostName` carries, as BasisOf makes it, as one number (its bytes
// and its length).
uint32_t AliasExtensionCode(std::string_view hostName) {
  AliasBasis basis;
  bool plain = IsPrintableAscii(hostName);
  if (plain) {
    // Only the part after the last dot counts, and only when something other than dots and
    // blanks stands before that dot.
    size_t start = hostName.find_first_not_of(". ");
    std::string_view s = start == std::string_view::npos ? std::string_view() : hostName.substr(start);
    size_t dot = s.rfind('.');
    if (dot != std::string_view::npos) {
      basis.extLength = CleanAliasPart(s.substr(dot + 1), 3, true, basis.ext);
    }
  } else {
    basis = BasisOf(hostName);
  }
  uint32_t code = uint32_t{basis.extLength} << 24;
  for (uint8_t i = 0; i < basis.extLength; ++i) {
    code |= uint32_t{static_cast<unsigned char>(basis.ext[i])} << (8 * i);
  }
  return code;
}

}  // namespace

std::string ShortNameAmong(std::string_view hostName, const std::vector<std::string_view>& names) {
  // An alias differs from another name of the directory only by the names that could be the
  // same as it: they carry its extension. A name kept as it is carries its own extension,
  // which is the extension its alias would carry, so the names of other extensions neither
  // take a number from it nor share a name with it.
  uint32_t extension = AliasExtensionCode(hostName);
  std::vector<std::string_view> alike;
  for (std::string_view name : names) {
    if (AliasExtensionCode(name) == extension) alike.push_back(name);
  }
  std::sort(alike.begin(), alike.end());
  alike.erase(std::unique(alike.begin(), alike.end()), alike.end());
  std::vector<ShortName> shortNames;
  AssignShortNames(alike, shortNames);
  auto it = std::lower_bound(alike.begin(), alike.end(), hostName);
  if (it == alike.end() || *it != hostName) return {};
  return std::string(shortNames[static_cast<size_t>(it - alike.begin())].view());
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
  std::vector<ShortName> shortNames;
  AssignShortNames(views, shortNames);
  std::vector<std::string> names;
  names.reserve(shortNames.size());
  for (const ShortName& name : shortNames) names.emplace_back(name.view());
  return names;
}

}  // namespace vls::platform
