// vls_pack_texts: packs the program's text files into a C++ source file, run as a build step.
//
//   vls_pack_texts OUTPUT.cpp --text NAME [--help-pages] FILE... [--text NAME ...]
//
// Each --text starts a PackedText called NAME, made of the pages in FILE... in order. With
// --help-pages every page must fit the help screen: at most 20 lines of at most 77 visible
// characters. A text that breaks a rule fails the build with the file and line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lzss_pack.h"
#include "text_pages.h"

namespace {

struct TextToPack {
  std::string name;
  vls::tools::PageLimits limits;
  std::vector<std::string> files;
};

bool ParseArguments(int argc, char** argv, std::vector<TextToPack>& texts) {
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--text" && i + 1 < argc) {
      texts.push_back({argv[++i], {}, {}});
    } else if (texts.empty()) {
      return false;
    } else if (arg == "--help-pages") {
      texts.back().limits = {20, 77};
    } else {
      texts.back().files.push_back(arg);
    }
  }
  return !texts.empty();
}

void WriteArray(std::ostream& out, const std::string& name, const std::vector<uint8_t>& bytes) {
  out << "constexpr uint8_t " << name << "Bytes[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    out << hex;
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<TextToPack> texts;
  if (argc < 3 || !ParseArguments(argc, argv, texts)) {
    std::cerr << "usage: vls_pack_texts OUTPUT.cpp --text NAME [--help-pages] FILE...\n";
    return 2;
  }
  std::string body;
  std::string definitions;
  for (const TextToPack& text : texts) {
    std::vector<uint8_t> pages;
    std::string error;
    if (!vls::tools::PagesFromFiles(text.files, text.limits, pages, error)) {
      std::cerr << "vls_pack_texts: " << error << "\n";
      return 1;
    }
    std::vector<uint8_t> packed = vls::tools::PackLzss(pages);
    std::ostringstream array;
    WriteArray(array, text.name, packed);
    body += array.str();
    definitions += "const PackedText " + text.name + "{" + text.name + "Bytes, sizeof " +
                   text.name + "Bytes};\n";
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by vls_pack_texts from the text files; do not edit.\n"
         "#include \"present/packed_text.h\"\n\n"
         "namespace vls {\nnamespace {\n\n"
      << body << "\n}  // namespace\n\n"
      << definitions << "\n}  // namespace vls\n";
  out.close();
  if (!out) {
    std::cerr << "vls_pack_texts: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
