#pragma once
// Short names for host directory entries. Every entry of a host directory is shown with an 8.3
// name in upper case code page 437: a host name that already is one (after upper-casing) keeps
// it, every other name gets an alias in the style of long-name FAT drives ("CMAKEL~1.TXT").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vls::platform {

// Upper case as DOS keeps names: the ASCII letters and the accented code page 437 letters
// that have a capital in the code page; every other byte is left alone.
std::string UpperDosName(std::string name);

// True for a byte that DOS accepts in a short name (letters, digits, bytes from 0x80 and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool IsShortNameChar(unsigned char c);

// True when `name` is a valid 8.3 name: 1 to 8 name characters, optionally a dot and 1 to 3
// extension characters, all of them short-name characters. Case is not checked.
bool IsShortName(std::string_view name);

// The short name a host name keeps when nothing clashes with it: its code page 437 form upper
// cased, or empty when the host name needs an alias (not 8.3, or a character lost on the way).
std::string KeptShortName(std::string_view hostName);

// An 8.3 name held in place: a directory keeps one per entry.
struct ShortName {
  char text[12];
  uint8_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
  void Set(std::string_view name);
};

// The short names of one directory's entries. `hostNames` must be in byte order and free of
// duplicates; the result holds the name of each in the same order. Names that are valid and
// unique after upper-casing keep it; the others get "BASE~N.EXT" aliases with the lowest free
// N, given in the order of the host names so that they come out the same on every run.
std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames);
// The same, for names held elsewhere; `out` gets one short name per host name.
void AssignShortNames(const std::vector<std::string_view>& hostNames, std::vector<ShortName>& out);
// Host names held back to back in one block: name i runs from starts[i] to starts[i + 1].
struct PackedNames {
  const char* bytes;
  const uint32_t* starts;
  size_t count;
  std::string_view operator[](size_t i) const {
    return std::string_view(bytes + starts[i], starts[i + 1] - starts[i]);
  }
};
// With `own`, own[i] tells whether name i keeps its own name (its KeptShortName) rather than
// an alias.
void AssignShortNames(const PackedNames& hostNames, std::vector<ShortName>& out,
                      std::vector<uint8_t>* own = nullptr);

// The short name that `hostName` gets among `names`, the names of its directory (in any
// order, itself among them): what AssignShortNames over all of them gives it. Only the names
// whose aliases would carry the same extension bear on it, so the others are not given names
// at all, which spares a directory of a great many entries most of the work.
std::string ShortNameAmong(std::string_view hostName, const std::vector<std::string_view>& names);

}  // namespace vls::platform
