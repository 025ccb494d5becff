#include "platform/image/iso_volume.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos_time.h"
#include "util/bytes.h"

namespace vls::platform {
namespace {

// Sectors of a CD hold 2048 bytes of data; a raw dump keeps each whole 2352-byte sector:
//
//    0 12  sync: 00, ten FF, 00      12  3  address (minute, second, frame)   15  1  mode
//   mode 1:            16 2048  data      2064 288  error detection and correction
//   mode 2 form 1:     16    8  subheader   24 2048  data   2072 280  error correction
constexpr uint64_t kSectorBytes = 2048;
constexpr uint64_t kRawSectorBytes = 2352;
constexpr size_t kRawMode = 15;
constexpr uint64_t kMode1Data = 16;
constexpr uint64_t kMode2Data = 24;
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The volume descriptor set starts at sector 16.
constexpr uint64_t kFirstDescriptor = 16;

// Primary volume descriptor, the fields read (offsets in bytes; numbers both-endian, the
// little-endian half read):
//
//     0  1  type (1)       1  5  "CD001"        6  1  version (1)
//    40 32  volume identifier                  80  8  volume space size, in blocks
//   128  4  logical block size                156 34  directory record of the root
constexpr size_t kDescriptorType = 0;
constexpr size_t kStandardId = 1;
constexpr size_t kDescriptorVersion = 6;
constexpr size_t kVolumeId = 40;
constexpr size_t kVolumeIdBytes = 32;
constexpr size_t kVolumeSpaceSize = 80;
constexpr size_t kLogicalBlockSize = 128;
constexpr size_t kRootRecord = 156;
constexpr uint8_t kPrimaryDescriptor = 1;

// Directory record (offsets in bytes):
//
//    0  1  length of the record       1  1  length of the extended attribute record, blocks
//    2  8  first block of the extent  10  8  data length
//   18  7  recording time (years from 1900, month, day, hour, minute, second, offset)
//   25  1  flags                      26  1  file unit size (0 unless interleaved)
//   27  1  interleave gap             28  4  volume sequence number
//   32  1  identifier length          33  -  identifier, then padding and system use
constexpr size_t kRecordLength = 0;
constexpr size_t kAttributeRecordBlocks = 1;
constexpr size_t kExtentBlock = 2;
constexpr size_t kDataLength = 10;
constexpr size_t kRecordingTime = 18;
constexpr size_t kFlags = 25;
constexpr size_t kFileUnitSize = 26;
constexpr size_t kIdentifierLength = 32;
constexpr size_t kIdentifier = 33;
constexpr size_t kShortestRecord = 34;

// A directory is read this many bytes at a time.
constexpr size_t kDirectoryChunk = 16 * kSectorBytes;

bool IsPrimaryDescriptor(const uint8_t* d) {
  return d[kDescriptorType] == kPrimaryDescriptor &&
         std::memcmp(d + kStandardId, "CD001", 5) == 0 && d[kDescriptorVersion] == 1;
}

// Where the data of each sector stand, and how long the image's sectors are; false when
// neither form holds a primary descriptor at sector 16.
bool FindSectorForm(File& image, uint64_t& dataOffset, uint64_t& sectorBytes) {
  uint8_t sector[kRawSectorBytes];
  int64_t got = image.ReadAt(kFirstDescriptor * kSectorBytes, sector, kSectorBytes);
  if (got == static_cast<int64_t>(kSectorBytes) && IsPrimaryDescriptor(sector)) {
    dataOffset = 0;
    sectorBytes = kSectorBytes;
    return true;
  }
  got = image.ReadAt(kFirstDescriptor * kRawSectorBytes, sector, sizeof sector);
  if (got != static_cast<int64_t>(sizeof sector) || std::memcmp(sector, kSync, sizeof kSync) != 0) {
    return false;
  }
  uint8_t mode = sector[kRawMode];
  if (mode != 1 && mode != 2) return false;
  dataOffset = mode == 1 ? kMode1Data : kMode2Data;
  sectorBytes = kRawSectorBytes;
  return IsPrimaryDescriptor(sector + dataOffset);
}

// The extent a record names: its first block, past the extended attribute record, and the
// data length.
IsoExtent ExtentOf(const uint8_t* record, uint32_t blockSize) {
  uint64_t block =
      static_cast<uint64_t>(le32(record + kExtentBlock)) + record[kAttributeRecordBlocks];
  return {block * blockSize, le32(record + kDataLength)};
}

}  // namespace

uint32_t PackIsoTime(const uint8_t* stamp) {
  int year = 1900 + stamp[0];
  int month = stamp[1], day = stamp[2], hour = stamp[3], minute = stamp[4], second = stamp[5];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
      year < 1980) {
    return PackDosFields(1980, 1, 1, 0, 0, 0);
  }
  if (year > 2107) return PackDosFields(2107, 12, 31, 23, 58, 0);
  return PackDosFields(year, month, day, hour, minute, second);
}

bool IsoVolume::Recognise(File& image) {
  uint64_t dataOffset = 0, sectorBytes = 0;
  return FindSectorForm(image, dataOffset, sectorBytes);
}

std::unique_ptr<IsoVolume> IsoVolume::Open(std::unique_ptr<File> image) {
  uint64_t dataOffset = 0, sectorBytes = 0;
  if (!image || !FindSectorForm(*image, dataOffset, sectorBytes)) return nullptr;
  std::unique_ptr<IsoVolume> volume(new IsoVolume(std::move(image), dataOffset, sectorBytes));
  uint8_t pvd[kSectorBytes];
  if (volume->ReadBytes(kFirstDescriptor * kSectorBytes, pvd, sizeof pvd) !=
      static_cast<int64_t>(sizeof pvd)) {
    return nullptr;
  }
  uint32_t blockSize = le16(pvd + kLogicalBlockSize);
  if (blockSize != 2048 && blockSize != 1024 && blockSize != 512) return nullptr;
  volume->blockSize_ = blockSize;
  volume->volumeBytes_ = static_cast<uint64_t>(le32(pvd + kVolumeSpaceSize)) * blockSize;
  std::string id(reinterpret_cast<const char*>(pvd + kVolumeId), kVolumeIdBytes);
  id.erase(id.find_last_not_of(' ') + 1);
  volume->volumeId_ = id;
  volume->root_ = ExtentOf(pvd + kRootRecord, blockSize);
  return volume;
}

int64_t IsoVolume::ReadBytes(uint64_t offset, void* buffer, size_t length) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (sectorBytes_ == kSectorBytes) {
    if (offset > kMax - length) return 0;
    return image_->ReadAt(static_cast<int64_t>(offset), buffer, length);
  }
  return ReadRawBytes(offset, static_cast<uint8_t*>(buffer), length);
}

int64_t IsoVolume::ReadRawBytes(uint64_t offset, uint8_t* out, size_t length) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  constexpr uint64_t kRun = 16;  // sectors read at once
  std::vector<uint8_t> raw;
  size_t done = 0;
  while (done < length) {
    uint64_t at = offset + done;
    uint64_t sector = at / kSectorBytes, within = at % kSectorBytes;
    if (at < offset || sector > (kMax - kRun * kRawSectorBytes) / kRawSectorBytes) break;
    // The sectors that hold the rest of the request, as many as one read takes.
    uint64_t last = (offset + length - 1) / kSectorBytes;
    uint64_t count = std::min<uint64_t>(kRun, last - sector + 1);
    raw.resize(static_cast<size_t>(count * kRawSectorBytes));
    int64_t got =
        image_->ReadAt(static_cast<int64_t>(sector * kRawSectorBytes), raw.data(), raw.size());
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    // Each sector's data, as far as the image holds it.
    size_t held = static_cast<size_t>(got);
    for (uint64_t i = 0; i < count && done < length; ++i, within = 0) {
      size_t start = static_cast<size_t>(i * kRawSectorBytes + dataOffset_ + within);
      size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, kSectorBytes - within));
      size_t have = start < held ? std::min(n, held - start) : 0;
      std::memcpy(out + done, raw.data() + start, have);
      done += have;
      if (have < n) return static_cast<int64_t>(done);
    }
  }
  return static_cast<int64_t>(done);
}

int64_t IsoVolume::ReadDirectoryBytes(uint64_t offset, void* buffer, size_t length) {
  uint64_t end = offset + length;
  if (end < offset || length > kCacheBlock) return ReadBytes(offset, buffer, length);
  // The block that holds the request: it starts at a multiple of its size, or at the request
  // where the request runs over the end of such a block.
  uint64_t start = offset / kCacheBlock * kCacheBlock;
  if (end > start + kCacheBlock) start = offset;
  size_t slot = blocks_.size();
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const CachedBlock& block = blocks_[i];
    if (block.offset <= offset && end - block.offset <= block.bytes.size()) slot = i;
  }
  if (slot == blocks_.size()) {
    if (blocks_.size() < kCachedBlocks) {
      blocks_.emplace_back();
    } else {
      slot = 0;  // the one used longest ago
      for (size_t i = 1; i < blocks_.size(); ++i) {
        if (blocks_[i].used < blocks_[slot].used) slot = i;
      }
    }
    CachedBlock& block = blocks_[slot];
    block.offset = start;
    block.bytes.resize(kCacheBlock);
    int64_t got = ReadBytes(start, block.bytes.data(), block.bytes.size());
    block.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (got < 0) {
      block.offset = std::numeric_limits<uint64_t>::max();
      return -1;
    }
  }
  CachedBlock& block = blocks_[slot];
  block.used = ++clock_;
  size_t from = static_cast<size_t>(offset - block.offset);
  size_t n = from < block.bytes.size() ? std::min(length, block.bytes.size() - from) : 0;
  std::memcpy(buffer, block.bytes.data() + from, n);
  return static_cast<int64_t>(n);
}

bool IsoVolume::TakeRecords(const uint8_t* bytes, size_t size, std::vector<IsoRecord>& out) const {
  for (size_t at = 0; at < size;) {
    const uint8_t* r = bytes + at;
    size_t length = r[kRecordLength];
    // Records never cross a sector: a length of 0 leaves the rest of the sector empty.
    if (length == 0) return true;
    if (length < kShortestRecord || length > size - at) return false;
    at += length;
    size_t idLength = r[kIdentifierLength];
    if (idLength == 0 || kIdentifier + idLength > length) continue;  // names nothing
    IsoRecord record;
    record.identifier.assign(reinterpret_cast<const char*>(r + kIdentifier), idLength);
    record.flags = r[kFlags];
    record.interleaved = r[kFileUnitSize] != 0;
    record.time = PackIsoTime(r + kRecordingTime);
    record.extent = ExtentOf(r, blockSize_);
    out.push_back(std::move(record));
  }
  return true;
}

std::vector<IsoRecord> IsoVolume::Directory(const IsoExtent& extent) {
  std::vector<IsoRecord> records;
  uint64_t end = extent.offset + extent.length;
  if (end < extent.offset || extent.length == 0) return records;
  // Room for the whole directory when it is small, as most are.
  size_t room = static_cast<size_t>(std::min<uint64_t>(
      kDirectoryChunk, (extent.length + extent.offset % kSectorBytes + kSectorBytes - 1) /
                           kSectorBytes * kSectorBytes));
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[room]);
  for (uint64_t at = extent.offset; at < end;) {
    // A chunk of whole sectors of the volume, the first one entered where the extent starts.
    uint64_t chunkEnd = std::min(end, (at / kSectorBytes) * kSectorBytes + room);
    size_t wanted = static_cast<size_t>(chunkEnd - at);
    int64_t got = ReadDirectoryBytes(at, chunk.get(), wanted);
    if (got <= 0) break;
    size_t held = static_cast<size_t>(got);
    for (size_t done = 0; done < held;) {
      uint64_t here = at + done;
      size_t piece =
          static_cast<size_t>(std::min<uint64_t>(held - done, kSectorBytes - here % kSectorBytes));
      if (!TakeRecords(chunk.get() + done, piece, records)) return records;
      done += piece;
    }
    if (held < wanted) break;
    at = chunkEnd;
  }
  return records;
}

}  // namespace vls::platform
