#include "platform/host/word.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/alias.h"
#include "platform/cp437.h"
#include "platform/fcb_match.h"
#include "platform/host/directory.h"
#include "util/shell_match.h"

namespace vls::platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `word` split into the folder that holds its last component and that component, which is
// empty when the word names a folder that has no name of its own here ("/", ".", "..").
void SplitHostWord(const std::string& word, std::string& folder, std::string& last) {
  std::string path = word;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (path == "/" || last == "." || last == "..") {
    folder = path;
    last.clear();
  }
}

// True when the host path `path` exists; a trailing "/" asks for a folder, anything else is
// taken as itself, a link included.
bool Exists(const std::string& path) {
  struct stat st;
  bool wantsFolder = path.size() > 1 && path.back() == '/';
  return (wantsFolder ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0;
}

// The image that `word` runs into: the first of its leading paths up to a "/" that is a
// regular file or a block device, and the rest of the word behind that "/". False when no
// such file stands on its way.
bool SplitAtImage(const std::string& word, std::string& image, std::string& inside) {
  for (size_t slash = word.find('/', 1); slash != std::string::npos;
       slash = word.find('/', slash + 1)) {
    std::string prefix = word.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) continue;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return false;
    image = prefix;
    inside = word.substr(slash + 1);
    return true;
  }
  return false;
}

}  // namespace

bool DosPathForMissingHostName(Dos& dos, const std::string& word, std::string& dosPath) {
  if (word.empty() || word.back() == '/') return false;
  std::string folder, last;
  SplitHostWord(word, folder, last);
  if (last.empty() || HasShellWildcard(last) || !IsDirectory(folder) || Exists(word)) {
    return false;
  }
  std::string realFolder = RealPathOf(folder);
  if (realFolder.empty() || !dos.DosPathOfHost(realFolder, dosPath)) return false;
  if (dosPath.empty() || dosPath.back() != '\\') dosPath += '\\';
  dosPath += UpperDosName(Utf8ToCp437(last));
  return true;
}

bool HostEntryOfWord(const std::string& word, std::string& folder, std::string& name) {
  std::string at;
  SplitHostWord(word, at, name);
  if (word.empty() || name.empty() || !Exists(word)) return false;
  folder = RealPathOf(at);
  return !folder.empty();
}

bool DosPathForImageWord(Dos& dos, const std::string& word, std::string& dosPath) {
  // Only a word that runs through something other than a folder can run into an image.
  struct stat st;
  if (stat(word.c_str(), &st) == 0 || errno != ENOTDIR) return false;
  std::string image, inside;
  if (!SplitAtImage(word, image, inside)) return false;
  char letter = dos.DriveOfImage(image);
  if (letter == 0) return false;
  std::string path = std::string(1, letter) + ":\\";
  bool first = true;
  for (size_t start = 0; start <= inside.size();) {
    size_t slash = inside.find('/', start);
    if (slash == std::string::npos) slash = inside.size();
    std::string part = inside.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    std::string name;
    if (part != "." && part != ".." && !HasWildcards(part)) name = dos.ShortNameOf(path, part);
    if (name.empty()) name = UpperDosName(Utf8ToCp437(part));
    path += (first ? "" : "\\") + name;
    first = false;
  }
  if (!first && inside.back() == '/') path += '\\';
  dosPath = path;
  return true;
}

bool DosPathForHostWord(Dos& dos, const std::string& word, std::string& dosPath) {
  if (word.empty()) return false;
  if (DosPathForImageWord(dos, word, dosPath)) return true;
  std::string folder, last;
  SplitHostWord(word, folder, last);
  bool pattern = HasShellWildcard(last);
  // The DOS path ends in "\" where the word names a folder, so that it is listed as one even
  // when its names cannot be read.
  bool folderNamed = pattern;
  if (pattern) {
    if (!IsDirectory(folder)) return false;
  } else {
    // A trailing "/" asks for a folder; stat then fails for anything else.
    struct stat st;
    bool wantsFolder = word.size() > 1 && word.back() == '/';
    if ((wantsFolder ? stat(word.c_str(), &st) : lstat(word.c_str(), &st)) != 0) return false;
    folderNamed = S_ISDIR(st.st_mode);
  }
  std::string realFolder = RealPathOf(folder);
  if (realFolder.empty()) return false;
  std::string hostPath = realFolder;
  if (!pattern && !last.empty()) hostPath += (realFolder == "/" ? "" : "/") + last;
  if (!dos.DosPathOfHost(hostPath, dosPath)) return false;
  if (folderNamed && (dosPath.empty() || dosPath.back() != '\\')) dosPath += '\\';
  if (pattern) dosPath += UpperDosName(Utf8ToCp437(last));
  return true;
}

}  // namespace vls::platform
