// Pictures that come from outside the game: decoded from a file's bytes, refused when they are not
// pictures or are too large, and rounded for the avatar frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/PictureDecode.h"
#include "social/PngWriter.h"

namespace {

std::vector<uint8_t> Gradient(int w, int h) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), {uint8_t(x * 10), uint8_t(y * 20), 200});
  return rgb;
}

TEST(Pictures, ADecodedPngKeepsItsSizeAndPixels) {
  const std::string png = social::EncodePng(12, 7, Gradient(12, 7));
  std::string why;
  eng::TextureRef t = eng::DecodePicture(png, "pic", &why);
  ASSERT_TRUE(t) << why;
  EXPECT_EQ(t->name, "pic");
  ASSERT_EQ(t->width, 12);
  ASSERT_EQ(t->height, 7);
  const uint8_t* p = t->at(5, 3);
  EXPECT_EQ(p[0], 50);
  EXPECT_EQ(p[1], 60);
  EXPECT_EQ(p[2], 200);
  EXPECT_EQ(p[3], 255);
}

TEST(Pictures, BytesThatAreNoPictureOrTooLargeAreRefused) {
  const std::string png = social::EncodePng(40, 30, Gradient(40, 30));
  struct Case {
    const char* what;
    std::string bytes;
    int maxSide;
  } cases[] = {
      {"empty", "", 2048},
      {"text", "<html>not found</html>", 2048},
      {"cut short", png.substr(0, png.size() / 2), 2048},
      {"too wide", png, 32},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(eng::DecodePicture(c.bytes, "pic", &why, c.maxSide), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(Pictures, RoundingClearsTheCornersAndKeepsTheMiddle) {
  eng::Texture t("square", 20, 20);
  for (auto& b : t.rgba) b = 255;
  const uint64_t before = t.version;
  eng::RoundPicture(t);
  EXPECT_EQ(t.at(0, 0)[3], 0);
  EXPECT_EQ(t.at(19, 19)[3], 0);
  EXPECT_EQ(t.at(10, 10)[3], 255);
  EXPECT_GT(t.at(0, 10)[3], 240);  // the circle touches the middles of the edges
  EXPECT_EQ(t.at(3, 3)[0], 255);   // colours stay; only the cover changes
  EXPECT_GT(t.version, before);    // drawn again
}

}  // namespace
