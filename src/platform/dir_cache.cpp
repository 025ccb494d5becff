#include "platform/dir_cache.h"

#include <sys/stat.h>

#include <ctime>

namespace vls::platform {

bool DirTableCache::SignatureOf(const std::string& hostDir, Signature& out) {
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0) return false;
  out = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
         static_cast<long long>(st.st_mtim.tv_sec),  static_cast<long long>(st.st_mtim.tv_nsec),
         static_cast<long long>(st.st_ctim.tv_sec),  static_cast<long long>(st.st_ctim.tv_nsec)};
  return true;
}

std::shared_ptr<const DirTable> DirTableCache::Get(const std::string& hostDir) {
  Signature signature;
  bool known = SignatureOf(hostDir, signature);
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->hostDir != hostDir) continue;
    if (known && it->signature == signature) {
      slots_.splice(slots_.begin(), slots_, it);
      return slots_.front().table;
    }
    slots_.erase(it);
    break;
  }
  std::time_t readAt = std::time(nullptr);
  auto table = std::make_shared<DirTable>();
  if (!table->Load(hostDir)) return nullptr;
  // A directory changed in the last two seconds may change again without its modification
  // time moving on, so its table serves this call only. Any later change of an entry sets
  // the time to the present, away from the one kept.
  bool settled = known && signature.mtimeSec + 2 < readAt;
  if (settled) {
    slots_.push_front({hostDir, signature, table});
    if (slots_.size() > kSlots) slots_.pop_back();
  }
  return table;
}

}  // namespace vls::platform
