#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace social {

// An 8-bit RGB PNG of `rgb` (width * height * 3 bytes, rows top to bottom). The pixels go into
// stored (uncompressed) deflate blocks: pictures are small and the service needs no zlib.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace social
