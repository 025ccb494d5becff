/*
 * Lists the folders searched for a data file and opens the first regular file there that fits a
 * name. ProgramDataFolders sets the order of the search; OpenInFolders takes such a list, turns
 * the name into host text and tries the exact spelling, then another letter case, before going on
 * to the next folder.
 */
#include "platform/program_folders.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/host_file.h"

#ifndef VLS_DATA_DIR
#define VLS_DATA_DIR "/usr/local/share/vls"
#endif

namespace vls::platform {
namespace {

std::string ProgramFolder() {
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the count it returns.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  // A program at /usr/bin/vls gives /usr/bin; one at /vls keeps the slash and gives "/".
  return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is passed over in favour of HOME.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vls";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/vls";
  return "";
}

// The host name in `folder` that equals `name` ignoring the case of ASCII letters.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return "";
  std::string found;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::vector<std::string> ProgramDataFolders() {
  std::vector<std::string> folders;
  std::string own = ProgramFolder();
  if (!own.empty()) folders.push_back(own);
  std::string config = ConfigFolder();
  if (!config.empty()) folders.push_back(config);
  folders.push_back(VLS_DATA_DIR);
  if (!own.empty()) {
    size_t slash = own.rfind('/');
    std::string prefix = slash == std::string::npos ? "" : own.substr(0, slash);
    // From /opt/bin this is /opt/share/vls; from /usr/local/bin it equals the default data folder,
    // which is not listed twice.
    std::string moved = prefix + "/share/vls";
    if (moved != VLS_DATA_DIR) folders.push_back(moved);
  }
  return folders;
}

std::unique_ptr<File> OpenInFolders(const std::vector<std::string>& folders,
                                    const std::string& name) {
  std::string host;
  for (unsigned char c : name) host += Cp437Glyph(c);
  // Tested after conversion, on the very text joined to the folder, so the name cannot lead out of
  // it.
  if (host.empty() || host.find('/') != std::string::npos || host == "." || host == "..") {
    return nullptr;
  }
  for (const auto& folder : folders) {
    // The name as typed (upper case after the option parser), else any spelling of it.
    if (auto file = OpenRegularFile(folder + "/" + host)) return file;
    std::string spelled = FindIgnoringCase(folder, host);
    if (spelled.empty()) continue;
    if (auto file = OpenRegularFile(folder + "/" + spelled)) return file;
  }
  return nullptr;
}

}  // namespace vls::platform
