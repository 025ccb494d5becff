/*
 * Turns UTF-8 text files into one run of code page 437 bytes. PagesFromFiles reads the files in
 * order and hands each text to PageFromText, which splits it at line feeds, converts and measures
 * each line, and joins the lines again with CR LF. A failure at any step stops the run, and its
 * message gains the line number and then the path on the way up.
 */
#include "text_pages.h"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/cp437.h"

namespace vls::tools {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Code page 437 for every glyph the console writes, but the bytes that carry the texts' own
// structure (line feed, carriage return, page end) and the blank that stands for 0.
const std::map<std::string, uint8_t>& GlyphBytes() {
  static const std::map<std::string, uint8_t> table = [] {
    std::map<std::string, uint8_t> map;
    for (int b = 1; b < 256; ++b) {
      if (b == '\n' || b == '\r' || b == 0x1A) continue;
      // emplace keeps the first entry, so if two bytes share a glyph the lower byte wins.
      map.emplace(std::string(platform::Cp437Glyph(static_cast<uint8_t>(b))),
                  static_cast<uint8_t>(b));
    }
    return map;
  }();
  return table;
}

// The length of the UTF-8 character that starts with `lead`.
size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

bool LineToCp437(std::string_view line, std::string& out, std::string& why) {
  for (size_t i = 0; i < line.size();) {
    unsigned char lead = static_cast<unsigned char>(line[i]);
    if (lead < 0x20 || lead == 0x7F) {
      why = "a control character";
      return false;
    }
    // A stray continuation byte counts as length 1 and a cut-off sequence is clipped by substr;
    // neither matches a glyph, so both end in the error below.
    size_t n = Utf8Length(lead);
    auto it = GlyphBytes().find(std::string(line.substr(i, n)));
    if (it == GlyphBytes().end()) {
      why = "a character that code page 437 does not have";
      return false;
    }
    out += static_cast<char>(it->second);
    i += n;
  }
  return true;
}

}  // namespace

int VisibleLength(std::string_view line) {
  int length = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // In "^^F" the first caret counts as a character and the second starts an escape, giving 1.
    if (line[i] == '^' && i + 1 < line.size() && IsHexDigit(line[i + 1])) {
      ++i;
    } else {
      ++length;
    }
  }
  return length;
}

bool PageFromText(std::string_view utf8, const PageLimits& limits, std::vector<uint8_t>& page,
                  std::string& error) {
  // Just one line feed goes: "one\n\n" still yields "one" and an empty second line.
  if (!utf8.empty() && utf8.back() == '\n') utf8.remove_suffix(1);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t end = utf8.find('\n', start);
    std::string_view line = utf8.substr(start, end == std::string_view::npos ? end : end - start);
    std::string cp437, why;
    if (!LineToCp437(line, cp437, why)) {
      error = "line " + std::to_string(lines.size() + 1) + " holds " + why;
      return false;
    }
    // Measured after conversion, when each character is one byte; in UTF-8 an accented letter
    // would count twice.
    if (limits.visibleColumns && VisibleLength(cp437) > limits.visibleColumns) {
      error = "line " + std::to_string(lines.size() + 1) + " is " +
              std::to_string(VisibleLength(cp437)) + " characters wide, at most " +
              std::to_string(limits.visibleColumns) + " fit";
      return false;
    }
    lines.push_back(cp437);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (limits.lines && static_cast<int>(lines.size()) > limits.lines) {
    error = std::to_string(lines.size()) + " lines, at most " + std::to_string(limits.lines) +
            " fit on a page";
    return false;
  }
  // Appending starts only once every check has passed, so a refused text leaves `page` untouched.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) page.insert(page.end(), {'\r', '\n'});
    page.insert(page.end(), lines[i].begin(), lines[i].end());
  }
  return true;
}

// On failure `pages` keeps the pages of the files before the bad one.
bool PagesFromFiles(const std::vector<std::string>& paths, const PageLimits& limits,
                    std::vector<uint8_t>& pages, std::string& error) {
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot be read";
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> page;
    if (!PageFromText(text.str(), limits, page, error)) {
      error = path + ": " + error;
      return false;
    }
    pages.insert(pages.end(), page.begin(), page.end());
    // The byte cannot occur inside a page, since LineToCp437 refuses it as input and GlyphBytes
    // never produces it.
    pages.push_back(0x1A);
  }
  return true;
}

}  // namespace vls::tools
