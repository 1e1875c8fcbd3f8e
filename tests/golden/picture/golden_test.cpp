// Golden tests of the picture loader over the peer suites in the shared test data (read in
// place), and the manifest of every decoded file.
//
// The manifest (manifest.tsv beside this file) holds one line per file: path, size, outcome
// (ok, ok+mask when some pixels are transparent, or refused with the reason) and a hash of the
// decoded pixels composed over transparent. The test regenerates it and fails on any change;
// after a deliberate change, refresh it with
//   NUBIKA_UPDATE_MANIFEST=1 build/<dir>/tests/golden/picture/picture_golden_test
//       --gtest_filter="Manifest.*"
// and review the difference with `git diff`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden_util.h"
#include "platform/picture/picture.h"

namespace nubika::picture::golden {
namespace {

namespace fs = std::filesystem;

const std::string kData = NUBIKA_TESTDATA_DIR;
const std::string kManifest = std::string(NUBIKA_SOURCE_DIR) + "/tests/golden/picture/manifest.tsv";

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave just the helper and the test would run on without its files. The do-while makes it a
// single statement that takes a semicolon.
#define REQUIRE_TESTDATA()                                                     \
  do {                                                                         \
    if (!fs::is_directory(kData)) GTEST_SKIP() << "no test data at " << kData; \
  } while (false)

// The path is relative to the test data folder. A file that can't be read comes back as an error
// of the same Result type that a refused picture gives, so callers check ok() once for both.
Result<DecodedImage> DecodeFile(const std::string& relative) {
  auto bytes = ReadFile(kData + "/" + relative);
  if (!bytes) return Error{ErrorCode::NotFound, "cannot read the test file"};
  return DecodePicture(*bytes);
}

// Empty fields in the middle are kept, but getline adds none after a trailing separator: "a,,b"
// gives three parts, "a,b," gives two, and an empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// The carriage return is trimmed too, since getline leaves it on lines that end in CR LF. A string
// of blanks becomes empty: the first erase removes everything, and in the second npos + 1 wraps to
// 0, which is a valid position in an empty string.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r"));
  s.erase(s.find_last_not_of(" \t\r") + 1);
  return s;
}

// Every file below the folder with one of the extensions, relative to the test data, sorted.
std::vector<std::string> FilesUnder(const std::string& folder,
                                    const std::vector<std::string>& extensions) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::recursive_directory_iterator(kData + "/" + folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    // The extension is lowered before the search, so ".JPG" is found as ".jpg"; callers must
    // therefore pass lower-case extensions with their dot.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
    // Paths relative to the test data can go straight into DecodeFile, and they keep the manifest
    // independent of where the data lies.
    files.push_back(fs::relative(entry.path(), kData).string());
  }
  // Directory iteration has no defined order, and the manifest is compared as text, so the order
  // must be fixed here.
  std::sort(files.begin(), files.end());
  return files;
}

// ---- bmpsuite ---------------------------------------------------------------------------

struct BmpReference {
  // Path below the bmpsuite folder; its first part, such as "g/", tells the group.
  std::string file;
  // Alternative PNGs, of which one match is enough; empty when the map has "-" in that column.
  std::vector<std::string> references;
};

// Reads the tab-separated map from BMP files to reference PNGs. A line with "g/a.bmp" and
// "x.png|y.png" gives one entry with two references; lines with fewer than two fields are passed
// over.
std::vector<BmpReference> BmpReferences() {
  std::vector<BmpReference> out;
  std::ifstream in(kData + "/bmpsuite/reference-map.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto fields = Split(line, '\t');
    if (fields.size() < 2) continue;
    BmpReference ref{fields[0], {}};
    if (fields[1] != "-") ref.references = Split(fields[1], '|');
    out.push_back(ref);
  }
  return out;
}

// A file passes when its closest reference has no difference at all, so the smallest difference
// over the alternatives is what counts.
TEST(BmpSuite, EveryGoodFileEqualsItsReference) {
  REQUIRE_TESTDATA();
  int passed = 0;
  for (const auto& ref : BmpReferences()) {
    if (ref.file.rfind("g/", 0) != 0) continue;
    SCOPED_TRACE(ref.file);
    auto image = DecodeFile("bmpsuite/" + ref.file);
    ASSERT_TRUE(image.ok()) << image.error().message;
    const Rgba got = ToRgba(*image);
    // 256 lies above the largest possible channel difference of 255. It remains when there is no
    // reference or none has the right size, and the check below then fails.
    int best = 256;
    for (const auto& png : ref.references) {
      auto want = ReadPng(kData + "/bmpsuite/" + png);
      ASSERT_TRUE(want.has_value()) << png;
      const int diff = MaxDifference(got, *want);
      // MaxDifference returns -1 for different sizes; taken into the minimum, that would hide an
      // exact match by another reference.
      if (diff >= 0) best = std::min(best, diff);
    }
    EXPECT_EQ(best, 0) << "no reference matches exactly";
    passed += best == 0;
  }
  std::printf("bmpsuite g/: %d files equal to a reference\n", passed);
}

// Both outcomes are accepted for these files; the test asks that the call returns and that a
// decoded picture isn't empty in width.
TEST(BmpSuite, QuestionableFilesDecodeOrAreRefused) {
  REQUIRE_TESTDATA();
  for (const auto& file : FilesUnder("bmpsuite/q", {".bmp"})) {
    auto image = DecodeFile(file);
    if (image.ok()) {
      EXPECT_GT(image->colour.width(), 0) << file;
    }
  }
}

TEST(BmpSuite, EveryBadFileIsRefused) {
  REQUIRE_TESTDATA();
  for (const auto& file : FilesUnder("bmpsuite/b", {".bmp"})) {
    auto image = DecodeFile(file);
    EXPECT_FALSE(image.ok()) << file << " decoded to " << image->colour.width() << "x"
                             << image->colour.height();
  }
}

// ---- jpeg-decoder -----------------------------------------------------------------------

TEST(JpegDecoderSuite, ReferencePairsWithinThreePerChannel) {
  // Compares JPEG files with the PNG of the same name beside them, leaving out the names in
  // disabled.list. A difference of up to 3 is allowed, as JPEG decoders may round differently in
  // the inverse transform and colour conversion.
  REQUIRE_TESTDATA();
  const std::string root = "jpeg-decoder/tests/reftest/images/";
  std::vector<std::string> disabled;
  {
    std::ifstream in(kData + "/" + root + "disabled.list");
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (!line.empty() && line[0] != '#') disabled.push_back(line);
    }
  }
  int passed = 0, compared = 0, worst = 0;
  for (const auto& file : FilesUnder(root, {".jpg"})) {
    // The entries of disabled.list are relative to the images folder, so the same prefix is cut
    // off before the lookup.
    const std::string name = file.substr(kData.empty() ? 0 : root.size());
    if (std::find(disabled.begin(), disabled.end(), name) != disabled.end()) continue;
    // Cutting four characters removes ".jpg", the one extension asked for above.
    const std::string png = kData + "/" + file.substr(0, file.size() - 4) + ".png";
    if (!fs::exists(png)) continue;
    SCOPED_TRACE(file);
    ++compared;
    auto image = DecodeFile(file);
    ASSERT_TRUE(image.ok()) << image.error().message;
    auto want = ReadPng(png);
    ASSERT_TRUE(want.has_value());
    const int diff = MaxDifference(ToRgba(*image), *want);
    // The lower bound needs its own check, because the -1 for different sizes would pass the upper
    // one.
    EXPECT_GE(diff, 0) << "size differs";
    EXPECT_LE(diff, 3);
    passed += diff >= 0 && diff <= 3;
    worst = std::max(worst, diff);
  }
  std::printf("jpeg-decoder reftest: %d of %d pairs within 3 (largest difference %d)\n", passed,
              compared, worst);
}

// No outcome is required for these damaged files. What the test proves is that decoding returns
// for each of them; a crash would end the test program before the counts are printed.
TEST(JpegDecoderSuite, CorruptFilesFailCleanlyOrDecodePartly) {
  REQUIRE_TESTDATA();
  int refused = 0, decoded = 0;
  for (const auto& file : FilesUnder("jpeg-decoder/tests/crashtest", {".jpg", ".jpeg"})) {
    auto image = DecodeFile(file);
    (image.ok() ? decoded : refused)++;
  }
  std::printf("jpeg-decoder crashtest: %d decoded (whole or partly), %d refused\n", decoded,
              refused);
}

// ---- exif-orientation-examples -----------------------------------------------------------

// Each file is its own lossy encoding of the upright picture, so the comparison allows a mean
// difference of 6 per channel; a wrongly turned or mirrored picture differs by far more (above
// 40 in these photos).
constexpr double kExifMeanTolerance = 6.0;

// The file with suffix 1 of each kind serves as the upright reference, and the files 0 to 8 are
// measured against it. That includes the reference itself, which gives a mean of 0, and makes 2 ×
// 9 = 18 comparisons.
TEST(ExifOrientation, EveryOrientationComesOutUpright) {
  REQUIRE_TESTDATA();
  int passed = 0;
  double worst = 0;
  for (const std::string kind : {"Landscape", "Portrait"}) {
    auto reference = DecodeFile("exif-orientation-examples/" + kind + "_1.jpg");
    ASSERT_TRUE(reference.ok());
    const Rgba want = ToRgba(*reference);
    for (int o = 0; o <= 8; ++o) {
      const std::string file =
          "exif-orientation-examples/" + kind + "_" + std::to_string(o) + ".jpg";
      SCOPED_TRACE(file);
      auto image = DecodeFile(file);
      ASSERT_TRUE(image.ok()) << image.error().message;
      const double mean = MeanDifference(ToRgba(*image), want);
      // Sizes are checked first, since the -1 that MeanDifference gives for different sizes is
      // also below the tolerance.
      EXPECT_GE(mean, 0) << "size differs";
      EXPECT_LE(mean, kExifMeanTolerance);
      passed += mean >= 0 && mean <= kExifMeanTolerance;
      worst = std::max(worst, mean);
    }
  }
  std::printf("exif-orientation-examples: %d of 18 upright (largest mean difference %.2f)\n",
              passed, worst);
}

// ---- pygif ------------------------------------------------------------------------------

std::map<std::string, std::map<std::string, std::string>> ReadConf(const std::string& path) {
  // The result maps section to key to value. Entries before the first header go under the empty
  // section name, and a repeated key keeps its last value.
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // For "[config]" the bracket is found at 7, so 6 characters from position 1 give "config".
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    // Only the first equals sign separates, so a value may contain more of them.
    const auto eq = line.find('=');
    if (eq != std::string::npos)
      sections[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return sections;
}

// TESTS lists the test names, and each has a .conf file. Its config section gives the input GIF,
// the size and the list of frames; the first frame's name is in turn a section whose "pixels"
// entry names the raw RGBA file to compare with.
TEST(PyGif, FirstFramesMatchWhereDefined) {
  REQUIRE_TESTDATA();
  const std::string root = kData + "/pygif/test-suite/";
  std::ifstream tests(root + "TESTS");
  std::string name;
  int passed = 0, compared = 0;
  while (std::getline(tests, name)) {
    name = Trim(name);
    if (name.empty()) continue;
    // The loader shows a GIF's first image. In these tests the first frame is built from
    // several images (tiles of more than 256 colours, or images shown without delay), so the
    // frame is no oracle for the first image.
    if (name == "images-combine" || name == "images-overlap" || name == "high-color" ||
        name == "dispose-restore-previous")
      continue;
    // The map can't be const: operator[] is used for the lookups and inserts an empty string for a
    // missing entry. A missing frames entry thus gives no parts, and the test is passed over
    // below.
    auto conf = ReadConf(root + name + ".conf");
    const auto frames = Split(conf["config"]["frames"], ',');
    if (frames.empty() || Trim(frames[0]).empty()) continue;
    SCOPED_TRACE(name);
    ++compared;
    auto image = DecodeFile("pygif/test-suite/" + conf["config"]["input"]);
    EXPECT_TRUE(image.ok()) << image.error().message;
    // A refused file is recorded as a failure, but the loop goes on so that the remaining names
    // are still compared.
    if (!image.ok()) continue;
    // std::stoi throws when the size is missing or no number, and GoogleTest reports the exception
    // as a failure of this test.
    const int width = std::stoi(conf["config"]["width"]);
    const int height = std::stoi(conf["config"]["height"]);
    auto want = ReadRawRgba(root + conf[Trim(frames[0])]["pixels"], width, height);
    ASSERT_TRUE(want.has_value());
    const int diff = MaxDifference(ToRgba(*image), *want);
    EXPECT_EQ(diff, 0) << FirstDifference(ToRgba(*image), *want);
    passed += diff == 0;
  }
  std::printf("pygif: %d of %d first frames equal\n", passed, compared);
}

// ---- pillow -----------------------------------------------------------------------------

const std::string kPillow = "pillow/Tests/images/";

// hopper.bmp is first held exactly to its PNG and then becomes the reference for the run-length
// files. Those may differ by a mean of 12 per channel, while the greyscale and the masked file
// must match their references exactly.
TEST(Pillow, BmpFilesMatchTheirOracles) {
  REQUIRE_TESTDATA();
  auto hopper = ReadPng(kData + "/" + kPillow + "hopper.png");
  ASSERT_TRUE(hopper.has_value());
  auto bmp = DecodeFile(kPillow + "hopper.bmp");
  ASSERT_TRUE(bmp.ok());
  EXPECT_EQ(MaxDifference(ToRgba(*bmp), *hopper), 0);
  for (const char* file : {"hopper_rle8.bmp", "hopper_rle8_row_overflow.bmp"}) {
    SCOPED_TRACE(file);
    auto image = DecodeFile(kPillow + file);
    ASSERT_TRUE(image.ok()) << image.error().message;
    const double mean = MeanDifference(ToRgba(*image), ToRgba(*bmp));
    EXPECT_GE(mean, 0);
    EXPECT_LE(mean, 12.0);
  }
  auto grey = DecodeFile(kPillow + "hopper_rle8_grayscale.bmp");
  ASSERT_TRUE(grey.ok());
  auto gradient = ReadPng(kData + "/" + kPillow + "bw_gradient.png");
  ASSERT_TRUE(gradient.has_value());
  EXPECT_EQ(MaxDifference(ToRgba(*grey), *gradient), 0)
      << FirstDifference(ToRgba(*grey), *gradient);
  auto xbgr = DecodeFile("bmpsuite/q/rgb32-xbgr.bmp");
  ASSERT_TRUE(xbgr.ok());
  // rgb32bf-rgba.bmp is left out: its masks put red in the low byte, and its pixels are those
  // of rgb32-xbgr.bmp, so by its own masks it is not the same picture (the oracle refers to an
  // older bmpsuite file that is not in the corpus).
  for (const char* file : {"rgb32bf-abgr.bmp"}) {
    auto image = DecodeFile(kPillow + file);
    ASSERT_TRUE(image.ok()) << file;
    EXPECT_EQ(MaxDifference(ToRgba(*image), ToRgba(*xbgr)), 0) << file;
  }
}

// hopper.jpg is the reference for its turned variants 2 to 8, which are separate JPEG files and so
// are compared by mean difference and not pixel by pixel.
TEST(Pillow, JpegFilesMatchTheirOracles) {
  REQUIRE_TESTDATA();
  auto hopper = DecodeFile(kPillow + "hopper.jpg");
  ASSERT_TRUE(hopper.ok());
  const Rgba upright = ToRgba(*hopper);
  for (int o = 2; o <= 8; ++o) {
    const std::string file = kPillow + "hopper_orientation_" + std::to_string(o) + ".jpg";
    auto image = DecodeFile(file);
    ASSERT_TRUE(image.ok()) << file;
    const double mean = MeanDifference(ToRgba(*image), upright);
    EXPECT_GE(mean, 0) << file;
    EXPECT_LE(mean, 17.0) << file;
  }
  auto rectangle = DecodeFile(kPillow + "orientation_rectangle.jpg");
  ASSERT_TRUE(rectangle.ok());
  // The expected size is the one after the orientation has been applied, 1 wide and 2 high.
  EXPECT_EQ(rectangle->colour.width(), 1);
  EXPECT_EQ(rectangle->colour.height(), 2);

  // Stored as inverted CMYK (YCCK): red at the top left, black at the bottom right.
  auto cmyk = DecodeFile(kPillow + "pil_sample_cmyk.jpg");
  ASSERT_TRUE(cmyk.ok());
  const Rgba c = ToRgba(*cmyk);
  const std::uint8_t* tl = c.At(0, 0);
  // The limits leave room for JPEG loss: a strong red with little green and blue here, and below a
  // channel sum under 120, which is an average below 40. Inverted ink values read the wrong way
  // round would fail them.
  EXPECT_GT(tl[0], 200);
  EXPECT_LT(tl[1], 60);
  EXPECT_LT(tl[2], 60);
  const std::uint8_t* br = c.At(c.width - 1, c.height - 1);
  EXPECT_LT(br[0] + br[1] + br[2], 3 * 40);

  // These files have odd headers or metadata, and here it is enough that they decode; their pixels
  // aren't compared in this test.
  for (const char* file :
       {"truncated_app14.jpg", "junk_jpeg_header.jpg", "jpeg_ff00_header.jpg",
        "hopper_16bit_qtables.jpg", "icc-after-SOF.jpg", "broken_exif_dpi.jpg", "invalid-exif.jpg",
        "multiple_exif.jpg", "exif-ifd-offset.jpg", "hopper_bad_exif.jpg", "app13.jpg",
        "flower.jpg", "pil_sample_rgb.jpg", "rgb.jpg"}) {
    auto image = DecodeFile(kPillow + file);
    EXPECT_TRUE(image.ok()) << file << ": " << (image.ok() ? "" : image.error().message);
  }
}

TEST(Pillow, GifFilesMatchTheirOracles) {
  REQUIRE_TESTDATA();
  auto hopper = DecodeFile(kPillow + "hopper.gif");
  ASSERT_TRUE(hopper.ok());
  EXPECT_EQ(hopper->colour.width(), 128);
  // The format is checked as well as the size, because the RawAt checks below look at stored pixel
  // values and not at colours.
  EXPECT_EQ(hopper->colour.format(), raster::PixelFormat::Dib8);
  auto zero_comment = DecodeFile(kPillow + "hopper_zero_comment_subblocks.gif");
  ASSERT_TRUE(zero_comment.ok());
  EXPECT_EQ(MaxDifference(ToRgba(*zero_comment), ToRgba(*hopper)), 0);

  auto first = DecodeFile(kPillow + "first_frame_transparency.gif");
  ASSERT_TRUE(first.ok());
  // ToRgba gives alpha 0 just where the mask bit is set, so this checks the mask.
  EXPECT_EQ(ToRgba(*first).At(0, 0)[3], 0) << "pixel (0, 0) is the transparent index";

  auto dispose = DecodeFile(kPillow + "transparent_dispose.gif");
  ASSERT_TRUE(dispose.ok());
  // The first three stored values must be 2, 1, 2. Comparing colours would not tell two palette
  // entries of the same colour apart.
  EXPECT_EQ(dispose->colour.RawAt(0, 0), 2u);
  EXPECT_EQ(dispose->colour.RawAt(1, 0), 1u);
  EXPECT_EQ(dispose->colour.RawAt(2, 0), 2u);

  EXPECT_TRUE(DecodeFile(kPillow + "issue_2811.gif").ok());
  EXPECT_FALSE(DecodeFile(kPillow + "zero_width.gif").ok());
  // Either refused or clipped to the 32 × 32 screen, never a huge allocation.
  auto bomb = DecodeFile(kPillow + "decompression_bomb.gif");
  if (bomb.ok()) {
    EXPECT_LE(bomb->colour.width() * bomb->colour.height(), 32 * 32);
  }
}

TEST(Pillow, MetafilesGoToTheMetafilePlayer) {
  REQUIRE_TESTDATA();
  auto bytes = ReadFile(kData + "/" + kPillow + "drawing.wmf");
  ASSERT_TRUE(bytes.has_value());
  // The format is told from the bytes alone; no file name is passed.
  EXPECT_EQ(SniffPictureFormat(*bytes), PictureFormat::Wmf);
  auto picture = PictureFromBytes(*bytes);
  // A build without the metafile player says so; with it, the picture comes back as a WMF.
  if (!picture.ok()) {
    // Unsupported is the one error accepted here. Any other code means that the file itself was
    // refused, and fails the test.
    EXPECT_EQ(picture.error().code, ErrorCode::Unsupported) << picture.error().message;
  } else {
    EXPECT_EQ(picture->format(), PictureFormat::Wmf);
    EXPECT_GT(picture->width(), 0);
  }
  // drawing.emf is an enhanced metafile, no WMF: refused by content.
  auto emf = ReadFile(kData + "/" + kPillow + "drawing.emf");
  ASSERT_TRUE(emf.has_value());
  EXPECT_FALSE(PictureFromBytes(*emf).ok());
}

// ---- manifest ---------------------------------------------------------------------------

std::string ManifestLine(const std::string& file) {
  // Both outcomes give four tab-separated fields. A refused file has "-" for size and hash and
  // carries the error message in the outcome, so a changed message also shows up as a change in
  // the manifest.
  auto image = DecodeFile(file);
  std::string line = file + "\t";
  if (!image.ok()) return line + "-\trefused: " + image.error().message + "\t-";
  const Rgba rgba = ToRgba(*image);
  return line + std::to_string(rgba.width) + "x" + std::to_string(rgba.height) + "\t" +
         (image->mask.empty() ? "ok" : "ok+mask") + "\t" + Hash(rgba);
}

// Builds the whole manifest in memory, then either writes it to the source tree or compares it
// with the committed one. The folder order and the sorted files make two runs over the same data
// give the same text.
TEST(Manifest, EveryDecodedFileMatchesTheManifest) {
  REQUIRE_TESTDATA();
  std::string text =
      "# file\tsize\toutcome\thash of the pixels over transparent (see golden_test.cpp)\n";
  for (const char* folder :
       {"bmpsuite", "exif-orientation-examples", "jpeg-decoder", "pillow", "pygif"})
    for (const auto& file : FilesUnder(folder, {".bmp", ".gif", ".jpg", ".jpeg"}))
      text += ManifestLine(file) + "\n";
  // The variable only has to be set; its value isn't looked at.
  if (std::getenv("NUBIKA_UPDATE_MANIFEST")) {
    std::ofstream(kManifest, std::ios::binary) << text;
    // Skipping ends the test here, so a run that wrote the manifest isn't reported as a passed
    // comparison.
    GTEST_SKIP() << "manifest written to " << kManifest;
  }
  // Read as raw bytes, as it was written in binary mode, so line ends are compared unchanged.
  auto committed = ReadFile(kManifest);
  ASSERT_TRUE(committed.has_value()) << "no manifest at " << kManifest;
  const std::string want(committed->begin(), committed->end());
  if (want == text) return;
  // Name the lines that changed.
  const auto a = Split(want, '\n'), b = Split(text, '\n');
  // Old lines are keyed by their path, the text before the first tab. A file whose result changed
  // is then shown with its old and new line together.
  std::map<std::string, std::string> old_lines;
  for (const auto& l : a)
    old_lines[l.substr(0, l.find('\t'))] = l;
  for (const auto& l : b) {
    const auto it = old_lines.find(l.substr(0, l.find('\t')));
    if (it == old_lines.end()) {
      ADD_FAILURE() << "new: " << l;
    } else if (it->second != l) {
      ADD_FAILURE() << "was: " << it->second << "\nnow: " << l;
    }
  }
  // A file that is gone has no line in the new text, so the loop above can't name it; the
  // differing line count reports it. If as many files came as went, the new ones have already
  // failed the test.
  if (a.size() != b.size())
    ADD_FAILURE() << "manifest has " << a.size() << " lines, now " << b.size();
}

}  // namespace
}  // namespace nubika::picture::golden
