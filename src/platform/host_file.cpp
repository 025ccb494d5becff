#include "platform/host_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vls::platform {

HostFile::~HostFile() { close(fd_); }

int64_t HostFile::ReadAt(int64_t offset, void* buffer, size_t length) {
  if (offset < 0) return 0;
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

std::unique_ptr<File> OpenRegularFile(const std::string& hostPath) {
  return OpenRegularFileAt(AT_FDCWD, hostPath);
}

std::unique_ptr<File> OpenRegularFileAt(int dirFd, const std::string& name) {
  // The type is checked before the open, so that no device is ever opened (opening some has
  // effects of its own), and again on the descriptor, in case the name changed in between.
  // O_NONBLOCK keeps an open of a FIFO that slipped in from waiting for a writer.
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<HostFile>(fd, static_cast<int64_t>(st.st_size));
}

std::unique_ptr<File> OpenBlockDevice(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return nullptr;
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // A device's size comes from the device; a drive without a disc has none.
  uint64_t bytes = 0;
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
    off_t end = lseek(fd, 0, SEEK_END);
    bytes = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  return std::make_unique<HostFile>(fd, static_cast<int64_t>(bytes));
}

}  // namespace vls::platform
