/*
 * Loads a painted picture from a cache file, or paints it and stores the result. Painted derives a
 * path from the name and size and a key that also covers the recipe and the build's stamp; Read
 * accepts a file only if its header, length and checksum all agree. Any failure to read leads to
 * painting, and a failure to write only loses the stored copy, so the caller gets its picture
 * either way.
 */
#include "platform/render/PaintCache.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/Log.h"

// A hash of the painting code, from the build: a change to how pictures are painted re-keys them all.
#ifndef KELVARA_ART_STAMP
#define KELVARA_ART_STAMP "unstamped"
#endif

namespace eng::paint_cache {

namespace {

namespace fs = std::filesystem;

std::string g_folder;

constexpr char kMagic[8] = {'K', 'V', 'P', 'I', 'C', '0', '0', '1'};

// Written to disk as it lies in memory: 8 + 4 + 4 + 8 + 8 = 32 bytes with no padding, which the
// assert holds fixed. Numbers are in the machine's own byte order.
struct Header {
  char magic[8];
  uint32_t width, height;
  uint64_t key;
  uint64_t sum;  // of the pixels
};
static_assert(sizeof(Header) == 32);

// FNV-1a; passing an earlier result as h continues that hash, which is how Key chains its parts.
uint64_t Fnv(std::string_view s, uint64_t h = 0xcbf29ce484222325ull) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t Key(const std::string& name, int w, int h, std::string_view recipe) {
  uint64_t k = Fnv(name);
  k = Fnv(std::to_string(w) + "x" + std::to_string(h), k);
  k = Fnv(recipe, k);
  return Fnv(KELVARA_ART_STAMP, k);
}

// A checksum of the pixels eight bytes at a time: a torn or edited file shows.
uint64_t Sum(const std::vector<uint8_t>& px) {
  // Starting from the length makes buffers of different sizes begin from different states.
  uint64_t h = 0x9e3779b97f4a7c15ull ^ px.size();
  size_t n = px.size() / 8;
  for (size_t i = 0; i < n; ++i) {
    uint64_t w;
    std::memcpy(&w, px.data() + i * 8, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  // The last one to seven bytes that do not fill a word; a 1 x 1 picture has four bytes and is
  // summed entirely here.
  for (size_t i = n * 8; i < px.size(); ++i) h = (h ^ px[i]) * 0x100000001b3ull;
  return h;
}

bool Read(const std::string& path, uint64_t key, Texture& t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Header hd{};
  if (!in.read(reinterpret_cast<char*>(&hd), sizeof hd)) return false;
  if (std::memcmp(hd.magic, kMagic, sizeof kMagic) != 0 || hd.key != key ||
      hd.width != static_cast<uint32_t>(t.width) || hd.height != static_cast<uint32_t>(t.height))
    return false;
  // Reads straight into the caller's texture, so a short or damaged file can leave stray pixels
  // there; Painted zeroes them before painting.
  if (!in.read(reinterpret_cast<char*>(t.rgba.data()), static_cast<std::streamsize>(t.rgba.size())))
    return false;
  if (in.peek() != std::char_traits<char>::eof()) return false;  // longer than the picture
  return Sum(t.rgba) == hd.sum;
}

void Write(const std::string& path, uint64_t key, const Texture& t) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // Written aside and renamed over: another start reading meanwhile sees the old file or the new.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    Header hd{};
    std::memcpy(hd.magic, kMagic, sizeof kMagic);
    hd.width = static_cast<uint32_t>(t.width);
    hd.height = static_cast<uint32_t>(t.height);
    hd.key = key;
    hd.sum = Sum(t.rgba);
    out.write(reinterpret_cast<const char*>(&hd), sizeof hd);
    out.write(reinterpret_cast<const char*>(t.rgba.data()), static_cast<std::streamsize>(t.rgba.size()));
    // Flushing before the rename brings out write errors such as a full disk while the old file is
    // still in place.
    if (!out.flush()) {
      out.close();
      fs::remove(tmp, ec);
      return;
    }
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    Log::Warn("picture cache: cannot store ", path, ": ", ec.message());
    fs::remove(tmp, ec);
  }
}

}  // namespace

void SetFolder(std::string folder) { g_folder = std::move(folder); }

std::string Folder() {
  if (!g_folder.empty()) return g_folder;
  if (const char* own = std::getenv("KELVARA_CACHE_DIR"); own && *own) return own;
  // A relative XDG_CACHE_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return (fs::path(xdg) / "kelvara").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".cache" / "kelvara").string();
  return {};
}

std::string FileFor(const std::string& name, int w, int h) {
  std::string folder = Folder();
  if (folder.empty()) return {};
  // The key is not part of the file name, so a changed recipe replaces the old file instead of
  // adding another. A "board" of 64 x 32 goes to board-64x32.pic.
  return (fs::path(folder) / (name + "-" + std::to_string(w) + "x" + std::to_string(h) + ".pic")).string();
}

TextureRef Painted(const std::string& name, int w, int h, std::string_view recipe,
                   const std::function<void(Texture&)>& paint) {
  auto t = std::make_shared<Texture>(name, w, h);
  std::string path = FileFor(name, w, h);
  uint64_t key = Key(name, w, h, recipe);
  if (!path.empty() && Read(path, key, *t)) return t;
  std::fill(t->rgba.begin(), t->rgba.end(), 0);
  paint(*t);
  if (!path.empty()) Write(path, key, *t);
  return t;
}

}  // namespace eng::paint_cache
