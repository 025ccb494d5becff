#pragma once
// The plain text files of the packed texts: UTF-8 in the repository, code page 437 pages with
// CR LF line ends in the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vls::tools {

// Limits a help page must keep; 0 means none.
struct PageLimits {
  int lines = 0;
  int visibleColumns = 0;
};

// The characters of a line that take room on the screen: a caret and a hexadecimal digit set
// a colour and take none.
int VisibleLength(std::string_view line);

// One page from the text of its file: UTF-8 turned into code page 437, LF into CR LF, the
// file's final line end dropped (the page's last line has none). False, with `error` saying
// where and why, for a character the code page lacks, a control character, or a page outside
// `limits`.
bool PageFromText(std::string_view utf8, const PageLimits& limits, std::vector<uint8_t>& page,
                  std::string& error);

// The pages of `paths`, each followed by the page end 0x1A.
bool PagesFromFiles(const std::vector<std::string>& paths, const PageLimits& limits,
                    std::vector<uint8_t>& pages, std::string& error);

}  // namespace vls::tools
