/*
 * Builds a complete PNG in memory from raw RGB rows. EncodePng prefixes each row with a filter
 * byte, wraps the rows in a zlib stream of stored blocks, and passes header, stream and end marker
 * to Chunk, which adds lengths and checksums. The CRC table is built on first use and then shared
 * read-only.
 */
#include "social/PngWriter.h"

#include <algorithm>
#include <array>

namespace social {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Big-endian, as PNG and the zlib checksum need: 524 becomes 00 00 02 0c.
void Put32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone, while the CRC covers the type and the data. `type` must have
// at least four characters.
void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  // Inverting on entry and exit lets calls be chained: passing the CRC of one piece as `crc`
  // continues it over the next.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = CrcTable()[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  // Each row starts with filter type 0 (none).
  const size_t stride = static_cast<size_t>(width) * 3;
  std::string raw;
  raw.reserve((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    // `rgb` must hold stride * height bytes; its size is not checked here.
    raw.append(reinterpret_cast<const char*>(rgb.data()) + y * stride, stride);
  }

  std::string z = "\x78\x01";  // deflate, 32 KiB window, no dictionary
  size_t pos = 0;
  do {
    // A stored block's length field has 16 bits, hence the 65535 limit. A 512 x 512 picture has
    // 786944 raw bytes: twelve full blocks and one of 524. The do-while still writes a final block
    // when there are no rows.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xff);
    z += static_cast<char>(n >> 8);
    // The length is followed by its complement, both low byte first: 524 gives 0c 02 f3 fd.
    z += static_cast<char>(~n & 0xff);
    z += static_cast<char>((~n >> 8) & 0xff);
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw rows, not the block headers.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

  std::string ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr += "\x08\x02";            // 8 bits, RGB
  ihdr += std::string(3, '\0');  // deflate, adaptive filtering, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace social
