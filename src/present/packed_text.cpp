/*
 * Unpacks an LZSS block and cuts the result into pages and lines. ForEachPageByte drives a fresh
 * LzssReader from the block's start, counting end marks until the wanted page; the line and print
 * functions rest on it and drop its result, so a block cut short still yields what came before the
 * cut.
 */
#include "present/packed_text.h"

namespace vls {

LzssReader::LzssReader(const PackedText& text) : text_(text) {
  // The last 18 bytes stay zero. References may reach bytes not yet written, so the packer has to
  // start from the same ring.
  for (int i = 0; i < kRingSize - kLongestMatch; ++i) ring_[i] = ' ';
}

int LzssReader::NextInput() {
  if (in_ >= text_.size) return -1;
  return text_.bytes[in_++];
}

int LzssReader::Next() {
  if (copyLeft_ == 0) {
    flags_ >>= 1;
    // The ones in bits 8 to 15 count the items: after eight shifts bit 8 is clear and the next
    // flag byte is due.
    if ((flags_ & 0x100) == 0) {
      int flagByte = NextInput();
      if (flagByte < 0) return -1;
      flags_ = static_cast<unsigned>(flagByte) | 0xFF00;
    }
    if (flags_ & 1) {
      int literal = NextInput();
      if (literal < 0) return -1;
      ring_[writeAt_] = static_cast<uint8_t>(literal);
      writeAt_ = (writeAt_ + 1) % kRingSize;
      return literal;
    }
    int a = NextInput();
    int b = NextInput();
    if (a < 0 || b < 0) return -1;
    // The bytes 0xFA 0xF7 give position 250 + 16 * 240 = 4090 and length 7 + 3 = 10.
    copyFrom_ = a + 16 * (b & 0xF0);
    copyLeft_ = (b & 0x0F) + kMatchThreshold + 1;
  }
  // One byte of a reference; the source may run past the ring's end and into what this very
  // reference has just written.
  uint8_t c = ring_[copyFrom_];
  copyFrom_ = (copyFrom_ + 1) % kRingSize;
  --copyLeft_;
  ring_[writeAt_] = c;
  writeAt_ = (writeAt_ + 1) % kRingSize;
  return c;
}

bool ForEachPageByte(const PackedText& text, int page, const std::function<void(uint8_t)>& byte) {
  LzssReader reader(text);
  int current = 1;
  for (int c = reader.Next(); c >= 0; c = reader.Next()) {
    if (c == kPageEnd) {
      if (current == page) return true;
      ++current;
    } else if (current == page) {
      byte(static_cast<uint8_t>(c));
    }
  }
  return false;
}

void ForEachPageLine(const PackedText& text, int page,
                     const std::function<void(const std::string&)>& line) {
  std::string buffer;
  ForEachPageByte(text, page, [&](uint8_t c) {
    if (c != '\n') {
      buffer += static_cast<char>(c);
      return;
    }
    if (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
    line(buffer);
    buffer.clear();
  });
  // This is reached for a page the block lacks too, which yields one empty line.
  line(buffer);
}

void PrintPackedPage(platform::Console& console, const PackedText& text, int page) {
  ForEachPageByte(text, page, [&](uint8_t c) {
    if (c == '\n') {
      console.EndLine();
    } else if (c != '\r') {
      console.Write(static_cast<char>(c));
    }
  });
}

}  // namespace vls
