#include "platform/host_word.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/alias.h"
#include "platform/console.h"

namespace vls::platform {
namespace {

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  free(real);
  return out;
}

// The real path of the folder `folder`. realpath gives up where the path passes the host's
// limit; a relative folder is then taken from the working directory, which the system gives
// however deep it is, one component at a time. A link on the way there is not followed, and
// nothing is given.
std::string RealFolder(const std::string& folder) {
  errno = 0;
  std::string real = RealPath(folder);
  if (!real.empty() || errno != ENAMETOOLONG || folder.empty() || folder[0] == '/') return real;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string path = cwd;
  free(cwd);
  std::string walked;  // the components so far, relative to the working directory
  for (size_t start = 0; start < folder.size();) {
    size_t end = std::min(folder.find('/', start), folder.size());
    std::string part = folder.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    walked += walked.empty() ? part : "/" + part;
    struct stat st;
    if (lstat(walked.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (part != "..") {
      path += path == "/" ? part : "/" + part;
    } else if (path != "/") {
      path.erase(std::max<size_t>(path.rfind('/'), 1));
    }
  }
  return path;
}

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

}  // namespace

bool DosPathForHostWord(Dos& dos, const std::string& word, std::string& dosPath) {
  if (word.empty()) return false;
  std::string folder, last;
  SplitHostWord(word, folder, last);
  bool pattern = last.find_first_of("*?") != std::string::npos;
  if (pattern) {
    if (!IsDirectory(folder)) return false;
  } else {
    // A trailing "/" asks for a folder; stat then fails for anything else.
    struct stat st;
    bool wantsFolder = word.size() > 1 && word.back() == '/';
    if ((wantsFolder ? stat(word.c_str(), &st) : lstat(word.c_str(), &st)) != 0) return false;
  }
  std::string realFolder = RealFolder(folder);
  if (realFolder.empty()) return false;
  std::string hostPath = realFolder;
  if (!pattern && !last.empty()) hostPath += (realFolder == "/" ? "" : "/") + last;
  if (!dos.DosPathOfHost(hostPath, dosPath)) return false;
  if (pattern) {
    if (dosPath.empty() || dosPath.back() != '\\') dosPath += '\\';
    dosPath += UpperDosName(Utf8ToCp437(last));
  }
  return true;
}

}  // namespace vls::platform
