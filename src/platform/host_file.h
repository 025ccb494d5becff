#pragma once
// A read-only file of the host's file system behind the File interface, read with pread so
// that no file position is shared between readers. Every drive reads its bytes from one in the
// end: the host backend its entries, the image backends their image files, the program its
// colour files.
#include <memory>
#include <string>

#include "platform/file.h"

namespace vls::platform {

class HostFile : public File {
 public:
  // Takes over the open descriptor `fd` of a file of `size` bytes.
  HostFile(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~HostFile() override;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t length) override;

 private:
  int fd_;
  int64_t size_;
};

// Opens the host file `hostPath` for reading when it is a regular file (symbolic links are
// followed); nullptr for anything else, so that a FIFO, socket or device is never read.
std::unique_ptr<File> OpenRegularFile(const std::string& hostPath);
// The same for the entry `name` of the directory open as `dirFd`.
std::unique_ptr<File> OpenRegularFileAt(int dirFd, const std::string& name);
// Opens the block device `hostPath` (a CD drive, a USB floppy drive, a loop device) for
// reading, as a file of the device's size. Read-only and without O_EXCL or a lock of any
// kind, so that nothing else that uses the device is kept from it; and without waiting for a
// disc, so that opening a drive never closes its tray. nullptr when it is no block device or
// cannot be opened.
std::unique_ptr<File> OpenBlockDevice(const std::string& hostPath);

}  // namespace vls::platform
