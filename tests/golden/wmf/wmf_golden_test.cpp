// Golden tests of the metafile player against renderings made by other players.
//
// The references frame a picture differently from the decoder: both the Windows rendering of
// drawing.wmf (made through the conversion to an enhanced metafile) and the libwmf renderings
// fit the extent of what the records draw into the box, while the decoder shows the metafile's
// own window. The pictures are therefore compared with Framing::DrawnBounds at the reference's
// size; the sizes are compared with the decoder's own natural size.
//
// Measure: the mean absolute difference per channel (0..255) over all pixels, unpainted pixels
// counted as white, as the references have a white background.
//
// The manifest (manifest.tsv beside this file) records, for every metafile of the suites, the
// natural size, the outcome and a hash of the decoded picture. The test writes the current one to
// the temporary folder and fails when it differs from the committed one; run with
// NUBIKA_UPDATE_MANIFEST=1 to write it into the source tree, and review the change with git diff.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture/wmf/player.h"
#include "platform/picture/wmf/wmf.h"

namespace nubika::picture {
namespace {

namespace fs = std::filesystem;

const fs::path kData = NUBIKA_TESTDATA_DIR;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgb {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;  // red, green, blue
};

// Reads a PNG as 8-bit RGB over white.
bool ReadPng(const fs::path& path, Rgb& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<std::int32_t>(image.width);
  out.height = static_cast<std::int32_t>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  png_color white{255, 255, 255};
  const bool ok = png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The decoded picture over white, as the references show it.
Rgb OverWhite(const DecodedImage& d) {
  Rgb out;
  out.width = d.colour.width();
  out.height = d.colour.height();
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (std::int32_t y = 0; y < out.height; ++y)
    for (std::int32_t x = 0; x < out.width; ++x) {
      const bool clear = !d.mask.empty() && d.mask.RawAt(x, y) != 0;
      const std::uint32_t v = clear ? 0xFFFFFF : d.colour.PixelValueAt(x, y);
      std::uint8_t* p = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3];
      p[0] = static_cast<std::uint8_t>(v >> 16);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v);
    }
  return out;
}

double MeanDifference(const Rgb& a, const Rgb& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

// Each channel averaged over the 5 × 5 square around every pixel (clamped at the borders), so
// that edges one or two pixels apart, which approximate references place differently, count
// little while areas of wrong colour still count fully.
Rgb Blurred(const Rgb& in) {
  Rgb out = in;
  const int r = 2;
  for (std::int32_t y = 0; y < in.height; ++y)
    for (std::int32_t x = 0; x < in.width; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, n = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            const std::int32_t sx = std::clamp(x + dx, 0, in.width - 1);
            const std::int32_t sy = std::clamp(y + dy, 0, in.height - 1);
            sum += in.pixels[(static_cast<std::size_t>(sy) * in.width + sx) * 3 + c];
            ++n;
          }
        out.pixels[(static_cast<std::size_t>(y) * in.width + x) * 3 + c] =
            static_cast<std::uint8_t>((sum + n / 2) / n);
      }
  return out;
}

void WritePpm(const Rgb& image, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 " << image.width << " " << image.height << " 255\n";
  out.write(reinterpret_cast<const char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
}

struct GoldenCase {
  const char* wmf;        // below the test data folder
  const char* reference;  // PNG below the test data folder
  double dpi;             // at which the reference was made
  bool fitted;            // the reference may be shrunk to fit a 768 × 512 box
  double tolerance;       // mean difference allowed
  bool blur;              // compare after a 5 × 5 box blur (approximate references)
  const char* why;        // why the tolerance is what it is
};

// libwmf draws its own substitute fonts (URW) and frames a picture by its own idea of the drawn
// extent, so text-heavy pictures differ more than pure drawings. Where a tolerance is looser, the
// reason is given with it.
constexpr double kDrawing = 10;
constexpr double kText = 16;

const GoldenCase kCases[] = {
    // Windows frames the converted picture one row lower than the drawn extent; the remaining
    // difference is that row along the circles' edges.
    {"pillow/Tests/images/drawing.wmf", "pillow/Tests/images/drawing_wmf_ref.png", 72, false, 3.0,
     false, "Windows rendering, 72 dpi"},
    {"pillow/Tests/images/drawing.wmf", "pillow/Tests/images/drawing_wmf_ref_144.png", 144, false,
     3.8, false, "Windows rendering, 144 dpi"},
    {"libwmf/examples/2doorvan.wmf", "libwmf-renderings/libwmf/examples/2doorvan.png", 72, true, 24,
     true, "libwmf leaves the tyres (filled ellipses drawn over a saved state) white"},
    {"libwmf/examples/Eg.wmf", "libwmf-renderings/libwmf/examples/Eg.png", 72, true, 24, true,
     "the title's text cell reaches above the background, so the drawn extent starts higher"},
    {"libwmf/examples/anim0002.wmf", "libwmf-renderings/libwmf/examples/anim0002.png", 72, true,
     kDrawing, true, "drawing"},
    {"libwmf/examples/ant.wmf", "libwmf-renderings/libwmf/examples/ant.png", 72, true, kDrawing,
     true, "drawing"},
    {"libwmf/examples/arrow01.wmf", "libwmf-renderings/libwmf/examples/arrow01.png", 72, true,
     kDrawing, true, "drawing"},
    {"libwmf/examples/cell.wmf", "libwmf-renderings/libwmf/examples/cell.png", 72, true, kText,
     true, "text"},
    {"libwmf/examples/fjftest.wmf", "libwmf-renderings/libwmf/examples/fjftest.png", 72, true, 16,
     true,
     "libwmf loses the brush of the ellipse after a brush slot is reused, and sweeps the pie the "
     "wrong way"},
    {"libwmf/examples/formula1.wmf", "libwmf-renderings/libwmf/examples/formula1.png", 72, true, 24,
     true, "symbol-font brackets and libwmf's font sizes"},
    {"libwmf/examples/formula2.wmf", "libwmf-renderings/libwmf/examples/formula2.png", 72, true,
     kText, true, "text"},
    {"libwmf/examples/formula3.wmf", "libwmf-renderings/libwmf/examples/formula3.png", 72, true, 24,
     true, "symbol-font brackets and libwmf's font sizes"},
    {"libwmf/examples/formula4.wmf", "libwmf-renderings/libwmf/examples/formula4.png", 72, true, 20,
     true, "symbol-font brackets and libwmf's font sizes"},
    {"libwmf/examples/fulltest.wmf", "libwmf-renderings/libwmf/examples/fulltest.png", 72, true, 36,
     true,
     "libwmf drops the underline and italic styles and measures the title smaller, so its drawn "
     "extent and with it the whole frame differ"},
    {"libwmf/examples/p0000001.wmf", "libwmf-renderings/libwmf/examples/p0000001.png", 72, true, 18,
     true, "small text with libwmf's fonts"},
    {"libwmf/examples/p0000016.wmf", "libwmf-renderings/libwmf/examples/p0000016.png", 72, true, 18,
     true, "small text with libwmf's fonts"},
    {"libwmf/examples/sample.wmf", "libwmf-renderings/libwmf/examples/sample.png", 72, true,
     kDrawing, true, "drawing"},
    {"libwmf/examples/sample2.wmf", "libwmf-renderings/libwmf/examples/sample2.png", 72, true,
     kDrawing, true, "drawing"},
    {"libwmf/examples/text.wmf", "libwmf-renderings/libwmf/examples/text.png", 72, true, 30, true,
     "libwmf ignores the character extra of the last line and picks other faces for the names"},
    {"libwmf/from-0.2.2-history/examples/bitblt.wmf",
     "libwmf-renderings/libwmf/from-0.2.2-history/examples/bitblt.png", 72, true, 64, true,
     "libwmf copies every bit-block transfer as if its raster operation were a plain copy; the "
     "file is a table of raster operations, so nearly every cell differs"},
    {"libwmf/from-0.2.2-history/rogues/test11.wmf",
     "libwmf-renderings/libwmf/from-0.2.2-history/rogues/test11.png", 72, true, kDrawing, true,
     "photographs"},
    {"libwmf/from-0.2.2-history/test.wmf", "libwmf-renderings/libwmf/from-0.2.2-history/test.png",
     72, true, kDrawing, true, "drawing"},
    {"imagemagick6-perlmagick/PerlMagick/t/wmf/clock.wmf",
     "libwmf-renderings/imagemagick6-perlmagick/PerlMagick/t/wmf/clock.png", 72, true, kDrawing,
     true, "drawing"},
    {"imagemagick6-perlmagick/PerlMagick/t/wmf/wizard.wmf",
     "libwmf-renderings/imagemagick6-perlmagick/PerlMagick/t/wmf/wizard.png", 72, true, kDrawing,
     true, "drawing"},
};

class WmfGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(WmfGolden, MatchesReference) {
  const GoldenCase& c = GetParam();
  const auto bytes = ReadFile(kData / c.wmf);
  ASSERT_FALSE(bytes.empty()) << c.wmf;
  Rgb reference;
  ASSERT_TRUE(ReadPng(kData / c.reference, reference)) << c.reference;

  auto natural = wmf::MeasureWmf(bytes, c.dpi);
  ASSERT_TRUE(natural.ok()) << natural.error().message;
  if (!c.fitted) {
    EXPECT_EQ(natural->width, reference.width) << c.wmf;
    EXPECT_EQ(natural->height, reference.height) << c.wmf;
  } else if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 &&
             bytes[3] == 0x9A) {
    // libwmf shows a placeable metafile at its box (truncating to whole pixels) and shrinks it
    // to fit 768 × 512, keeping the aspect ratio.
    const double fit = std::min({1.0, 768.0 / natural->width, 512.0 / natural->height});
    EXPECT_NEAR(natural->width * fit, reference.width, 1.5) << c.wmf;
    EXPECT_NEAR(natural->height * fit, reference.height, 1.5) << c.wmf;
  }
  // A plain metafile has no box: the decoder shows its window extent, libwmf the extent of what
  // it draws, so their sizes are not compared.

  auto drawn =
      wmf::RenderWmf(bytes, {reference.width, reference.height}, wmf::Framing::DrawnBounds);
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  const Rgb mine = OverWhite(drawn.value());
  const double difference =
      c.blur ? MeanDifference(Blurred(mine), Blurred(reference)) : MeanDifference(mine, reference);
  if (const char* dir = std::getenv("NUBIKA_WMF_GOLDEN_OUT")) {
    WritePpm(mine, fs::path(dir) / (fs::path(c.reference).stem().string() + ".ppm"));
  }
  std::printf("%s: %dx%d mean difference %.2f (tolerance %.1f)\n", c.wmf, reference.width,
              reference.height, difference, c.tolerance);
  EXPECT_LE(difference, c.tolerance) << c.wmf << " (" << c.why << ")";
}

std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) {
  std::string name = fs::path(info.param.reference).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Suites, WmfGolden, testing::ValuesIn(kCases), CaseName);

std::uint64_t Fnv1a(std::uint64_t hash, const std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    hash = (hash ^ data[i]) * 0x100000001B3ull;
  return hash;
}

// One line per metafile of the suites: path, natural size, outcome, hash of the picture over
// white together with its mask.
std::string ManifestLine(const fs::path& file) {
  const auto bytes = ReadFile(file);
  std::ostringstream line;
  line << fs::relative(file, kData).generic_string() << '\t';
  auto decoded = DecodeWmf(bytes);
  if (!decoded) {
    line << "-\terror: " << decoded.error().message << "\t-";
    return line.str();
  }
  const Rgb rgb = OverWhite(decoded.value());
  std::uint64_t hash = Fnv1a(0xCBF29CE484222325ull, rgb.pixels.data(), rgb.pixels.size());
  hash = Fnv1a(hash, decoded->mask.pixels(), decoded->mask.size_bytes());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  line << rgb.width << 'x' << rgb.height << "\tok\t" << hex;
  return line.str();
}

TEST(WmfManifest, MatchesTheCommittedManifest) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kData))
    if (entry.is_regular_file() && entry.path().extension() == ".wmf")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::string manifest = "# file\tsize\toutcome\thash\n";
  for (const fs::path& f : files)
    manifest += ManifestLine(f) + "\n";

  const fs::path committed = fs::path(NUBIKA_SOURCE_DIR) / "tests/golden/wmf/manifest.tsv";
  if (std::getenv("NUBIKA_UPDATE_MANIFEST")) {
    std::ofstream(committed, std::ios::binary) << manifest;
    GTEST_SKIP() << "manifest written to " << committed;
  }
  const fs::path fresh = fs::temp_directory_path() / "nubika_wmf_manifest.tsv";
  std::ofstream(fresh, std::ios::binary) << manifest;
  std::ifstream in(committed, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (manifest == expected) return;
  // Name the lines that changed rather than printing both manifests.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto now = lines(manifest), before = lines(expected);
  std::vector<std::string> gone, added;
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                      std::back_inserter(gone));
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                      std::back_inserter(added));
  std::string report;
  for (const auto& l : gone)
    report += "  - " + l + "\n";
  for (const auto& l : added)
    report += "  + " + l + "\n";
  ADD_FAILURE() << "the decoder's results changed:\n"
                << report << "the new manifest is " << fresh
                << " (NUBIKA_UPDATE_MANIFEST=1 writes it into the source tree)";
}

}  // namespace
}  // namespace nubika::picture
