// The built-in and demo pictures: the committed files are exactly what the generator makes, the
// program embeds the committed bytes, and the generator's own GIF and WMF writers produce files
// that the picture loader reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/embedded.h"
#include "canvas.h"
#include "pictures.h"
#include "platform/picture/picture.h"
#include "writers.h"

namespace nubika::assets {
namespace {

namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path AssetsFolder() {
  return fs::path(NUBIKA_SOURCE_DIR) / "assets";
}

TEST(Assets, CommittedFilesMatchTheGenerator) {
  const fs::path out = fs::path(testing::TempDir()) / "nubika-assets-check";
  fs::remove_all(out);
  const std::string command = std::string(NUBIKA_ASSET_GENERATOR) + " '" + out.string() + "' all";
  ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
  int compared = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), out);
    const Bytes committed = ReadFile(AssetsFolder() / relative);
    EXPECT_FALSE(committed.empty()) << relative << " is not committed in assets/";
    EXPECT_TRUE(committed == ReadFile(entry.path()))
        << relative << " differs from the generator's output: run nubika-assets assets";
    ++compared;
  }
  EXPECT_GE(compared, 10);
  fs::remove_all(out);
}

TEST(Assets, EmbeddedFilesAreTheCommittedOnes) {
  for (const char* name : {"hole_mask.bmp", "preview.jpg"}) {
    const std::span<const std::uint8_t> embedded = EmbeddedAsset(name);
    const Bytes committed = ReadFile(AssetsFolder() / name);
    ASSERT_FALSE(embedded.empty()) << name;
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()))
        << name;
  }
  EXPECT_TRUE(EmbeddedAsset("no such file").empty());
}

TEST(Assets, HoleMaskIsAnInscribedDiscWithOneBlackRunPerRow) {
  Result<picture::Picture> mask = picture::PictureFromBytes(EmbeddedAsset("hole_mask.bmp"));
  ASSERT_TRUE(mask);
  ASSERT_EQ(mask->width(), 170);
  ASSERT_EQ(mask->height(), 170);
  const raster::Bitmap& pixels = mask->image().colour;
  int black = 0;
  for (int y = 0; y < 170; ++y) {
    int runs = 0;
    bool previous = false;
    for (int x = 0; x < 170; ++x) {
      const raster::Colour c = pixels.GetPixel(x, y);
      ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << x << "," << y;
      const bool isBlack = c == 0;
      black += isBlack;
      if (isBlack && !previous) ++runs;
      previous = isBlack;
      // Symmetric about both axes, like a disc.
      EXPECT_EQ(isBlack, pixels.GetPixel(169 - x, y) == 0);
      EXPECT_EQ(isBlack, pixels.GetPixel(x, 169 - y) == 0);
    }
    // The outermost rows may miss the disc; every other row crosses it once.
    EXPECT_EQ(runs, (y == 0 || y == 169) ? runs : 1) << "row " << y;
    EXPECT_LE(runs, 1) << "row " << y;
  }
  // The smallest disc of at least 22412 pixels (the count of the classic mask); the symmetric
  // steps of a pixel disc make it a few more.
  EXPECT_GE(black, 22412);
  EXPECT_LE(black, 22412 + 8);
  EXPECT_EQ(pixels.GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(pixels.GetPixel(85, 1), 0u);  // the disc reaches out to the square's edges
  EXPECT_EQ(pixels.GetPixel(1, 85), 0u);
}

TEST(Assets, EveryDemoPictureLoadsAtTheSizeInItsName) {
  int pictures = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(AssetsFolder() / "demo")) {
    const std::string stem = entry.path().stem().string();
    const std::size_t x = stem.rfind('x'), underscore = stem.rfind('_');
    ASSERT_NE(x, std::string::npos);
    const int width = std::stoi(stem.substr(underscore + 1, x - underscore - 1));
    const int height = std::stoi(stem.substr(x + 1));
    Result<picture::Picture> loaded = picture::LoadPicture(entry.path());
    ASSERT_TRUE(loaded) << entry.path();
    EXPECT_EQ(loaded->width(), width) << entry.path();
    EXPECT_EQ(loaded->height(), height) << entry.path();
    ++pictures;
  }
  EXPECT_GE(pictures, 8);
}

// Long stretches of one colour and stretches of noise fill the code table several times, so the
// encoder's code widening and table resets are all exercised.
TEST(Assets, GifWriterRoundTripsThroughTheLoader) {
  IndexedCanvas canvas(317, 211);
  Lcg random(99);
  for (int i = 0; i < 256; ++i)
    canvas.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                   static_cast<std::uint8_t>(255 - i),
                                                   static_cast<std::uint8_t>(i * 7)};
  for (std::size_t i = 0; i < canvas.indexes.size(); ++i) {
    const bool noisy = (i / 5000) % 2 == 1;
    canvas.indexes[i] = noisy ? static_cast<std::uint8_t>(random.Next() * 256)
                              : static_cast<std::uint8_t>((i / 900) % 3);
  }
  const Bytes gif = WriteGif(canvas);
  Result<picture::Picture> loaded = picture::PictureFromBytes(gif);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->width(), 317);
  ASSERT_EQ(loaded->height(), 211);
  int wrong = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      const Rgb p = canvas.palette[canvas.indexes[std::size_t(y) * canvas.width + x]];
      wrong += loaded->image().colour.GetPixel(x, y) != raster::Rgb(p.r, p.g, p.b);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Assets, WmfWriterShapesLandWhereTheyWereDrawn) {
  WmfWriter wmf(200, 100);
  wmf.NoPen();
  wmf.Brush({255, 0, 0});
  wmf.Rectangle(0, 0, 200, 100);
  wmf.Brush({0, 0, 255});
  wmf.Ellipse(20, 20, 80, 80);
  wmf.Brush({0, 255, 0});
  wmf.Polygon({{120, 10}, {190, 10}, {190, 90}});
  Result<picture::Picture> loaded = picture::PictureFromBytes(wmf.Finish());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->width(), 200);
  ASSERT_EQ(loaded->height(), 100);
  const raster::Bitmap& px = loaded->image().colour;
  EXPECT_EQ(px.GetPixel(5, 95), raster::Rgb(255, 0, 0));
  EXPECT_EQ(px.GetPixel(50, 50), raster::Rgb(0, 0, 255));
  EXPECT_EQ(px.GetPixel(180, 20), raster::Rgb(0, 255, 0));
  EXPECT_EQ(px.GetPixel(130, 80), raster::Rgb(255, 0, 0));  // below the triangle's diagonal
}

}  // namespace
}  // namespace nubika::assets
