#include "util/shell_match.h"

#include <cctype>
#include <string>
#include <vector>

namespace vls {
namespace {

// A byte that is not UTF-8 becomes a value no character has, so that it matches only itself
// and "?".
constexpr char32_t kStrayByte = 0x200000;

// The characters of UTF-8 text.
std::vector<char32_t> Characters(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra <= 0 ? c : c & (0x3F >> extra);
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      valid = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (valid) {
      out.push_back(cp);
      i += static_cast<size_t>(extra) + 1;
    } else {
      out.push_back(kStrayByte + c);
      ++i;
    }
  }
  return out;
}

// True when `c` is of the class `name` ("alpha", "digit", ...), which counts ASCII characters
// only, as the C locale does; `known` is cleared for a name that is no class.
bool InClass(const std::u32string& name, char32_t c, bool& known) {
  static const struct {
    const char32_t* name;
    int (*test)(int);
  } kClasses[] = {{U"alnum", isalnum}, {U"alpha", isalpha}, {U"blank", isblank},
                  {U"cntrl", iscntrl}, {U"digit", isdigit}, {U"graph", isgraph},
                  {U"lower", islower}, {U"print", isprint}, {U"punct", ispunct},
                  {U"space", isspace}, {U"upper", isupper}, {U"xdigit", isxdigit}};
  for (const auto& k : kClasses) {
    if (name == k.name) return c < 0x80 && k.test(static_cast<int>(c)) != 0;
  }
  known = false;
  return false;
}

// The set that opens with "[" at p[at]: whether `c` is one of it, and where the pattern goes
// on after its "]". False when no "]" closes it, so that the "[" stands for itself.
bool InSet(const std::vector<char32_t>& p, size_t at, char32_t c, bool& in, size_t& after) {
  size_t j = at + 1;
  bool negated = j < p.size() && (p[j] == '!' || p[j] == '^');
  if (negated) ++j;
  bool found = false;
  // A "]" right after the opening (and its "!") is one of the set, not its end.
  bool known = true;
  for (bool first = true; j < p.size() && (first || p[j] != ']'); first = false, ++j) {
    // A class such as "[:digit:]" stands for its characters.
    if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
      size_t end = j + 2;
      while (end + 1 < p.size() && !(p[end] == ':' && p[end + 1] == ']')) ++end;
      if (end + 1 < p.size()) {
        if (InClass(std::u32string(p.begin() + j + 2, p.begin() + end), c, known)) found = true;
        j = end + 1;
        continue;
      }
    }
    char32_t low = p[j];
    if (low == '\\' && j + 1 < p.size()) low = p[++j];
    char32_t high = low;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      j += 2;
      high = p[j];
      if (high == '\\' && j + 1 < p.size()) high = p[++j];
    }
    if (low <= c && c <= high) found = true;
  }
  if (j >= p.size()) return false;
  // A set that names no class matches no character.
  in = known && found != negated;
  after = j + 1;
  return true;
}

}  // namespace

bool ShellMatch(std::string_view pattern, std::string_view name) {
  std::vector<char32_t> p = Characters(pattern);
  std::vector<char32_t> n = Characters(name);
  // A leading dot hides a name from every wildcard.
  if (!n.empty() && n[0] == '.') {
    bool dot = (!p.empty() && p[0] == '.') || (p.size() > 1 && p[0] == '\\' && p[1] == '.');
    if (!dot) return false;
  }
  size_t pi = 0, ni = 0;
  size_t starAt = p.size() + 1, starName = 0;  // the last "*" and where its run ends so far
  while (ni < n.size()) {
    // One step of the pattern against n[ni]; false when it does not match there.
    auto step = [&]() {
      if (pi >= p.size()) return false;
      char32_t pc = p[pi];
      if (pc == '*') {
        starAt = ++pi;
        starName = ni;
        return true;
      }
      if (pc == '?') {
        ++pi;
        ++ni;
        return true;
      }
      if (pc == '[') {
        bool in = false;
        size_t after = 0;
        if (InSet(p, pi, n[ni], in, after)) {
          if (!in) return false;
          pi = after;
          ++ni;
          return true;
        }
      }
      if (pc == '\\') {
        // A "\" with nothing after it escapes nothing, and matches nothing.
        if (pi + 1 >= p.size()) return false;
        pc = p[++pi];
      }
      if (pc != n[ni]) return false;
      ++pi;
      ++ni;
      return true;
    };
    if (step()) continue;
    if (starAt > p.size()) return false;
    // Let the last "*" take one more character and try again from there.
    pi = starAt;
    ni = ++starName;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool HasShellWildcard(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '*' || c == '?') {
      return true;
    } else if (c == '[' && text.find(']', i + 2) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace vls
