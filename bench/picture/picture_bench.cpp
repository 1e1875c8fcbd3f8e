// Decode time of the picture loader on generated inputs: a 24-megapixel JPEG, a 4000 × 3000 BMP,
// and two GIFs (2000 × 2000 photo-like, and 640 × 480 random noise, the worst case for LZW),
// each also decoded by giflib in the same run for comparison. Every benchmark reports pixels per
// second. The inputs are made in memory when the program starts; nothing is read from disk.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/bench
//   build/bench/bench/picture/picture_bench
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <jpeglib.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "gif_writer.h"
#include "platform/picture/bmp.h"
#include "platform/picture/gif.h"
#include "platform/picture/jpeg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth, photo-like field of 0..255 with some grain: gradients, soft blobs and noise.
std::uint8_t PhotoValue(int x, int y, int w, int h, int channel, std::mt19937& rng) {
  // The base stays within 0.05 and 0.95 (0.5 plus or minus 0.25 and 0.2) and the grain adds at
  // most 4/255, so the clamp is a guard for changed factors. One random number is drawn per call,
  // which makes the order of calls part of the picture: looping over x and y in another order
  // gives other bytes from the same seed.
  const double u = double(x) / w, v = double(y) / h;
  const double base = 0.5 + 0.25 * std::sin(6.0 * u + channel) * std::cos(4.0 * v - channel) +
                      0.2 * std::sin(17.0 * u * v + 2.0 * channel);
  const double grain = (int(rng() % 9) - 4) / 255.0;
  return static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 1.0) * 255.0);
}

// Compresses the photo field row by row with libjpeg. The fixed seed gives the same pixels on
// every run, so timings from different runs compare.
Bytes MakeJpeg(int w, int h) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  // The error handler has to be in place before jpeg_create_compress, which already reports
  // through it.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so they come after the input format and before the
  // quality, which they would otherwise overwrite.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::mt19937 rng(1);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  // jpeg_write_scanlines advances next_scanline, and that alone moves this loop on.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = PhotoValue(x, y, w, h, c, rng);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last data and sets buffer and size to their final values, so the copy
  // below must come after it. The buffer comes from malloc inside libjpeg and belongs to the
  // caller, hence std::free.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Builds an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte info header, then the pixels
// from offset 54. Header fields not written here stay 0, which for the compression field means
// plain pixels.
Bytes MakeBmp24(int w, int h) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3) & ~3 =
  // 16, while 4000 needs 12000 and gets no padding.
  const std::uint32_t stride = (std::uint32_t(w) * 3 + 3) & ~3u;
  const std::uint32_t pixels = stride * std::uint32_t(h);
  Bytes b(54 + pixels, 0);
  // BMP numbers are little-endian, so the low byte goes first whatever the host's byte order is.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = std::uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, 54 + pixels);
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(w));
  // A positive height means that rows are stored from the bottom up, so y = 0 of the field is the
  // lowest line of the picture.
  put32(22, std::uint32_t(h));
  b[26] = 1, b[28] = 24;
  put32(34, pixels);
  std::mt19937 rng(2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        b[54 + std::size_t(y) * stride + x * 3 + c] = PhotoValue(x, y, w, h, c, rng);
  return b;
}

// Makes a one-image GIF with 256 palette entries, of either random indices or a quantised photo
// field.
Bytes MakeGif(int w, int h, bool noise) {
  nubika::picture::testing::GifImage gif;
  gif.width = w;
  gif.height = h;
  gif.pixels.resize(std::size_t(w) * h);
  std::mt19937 rng(3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t v;
      if (noise) {
        // Neighbouring random bytes seldom repeat a string, so LZW finds little to merge and emits
        // many short codes.
        v = std::uint8_t(rng());
      } else {
        // A 6 × 7 × 6 colour cube index from the photo field, as a quantiser would produce.
        const int r = PhotoValue(x, y, w, h, 0, rng) * 6 / 256;
        const int g = PhotoValue(x, y, w, h, 1, rng) * 7 / 256;
        const int b = PhotoValue(x, y, w, h, 2, rng) * 6 / 256;
        // The channels scale to 0..5, 0..6 and 0..5, so the largest index is (5 * 7 + 6) * 6 + 5 =
        // 251, which fits the 256 entries.
        v = std::uint8_t((r * 7 + g) * 6 + b);
      }
      gif.pixels[std::size_t(y) * w + x] = v;
    }
  for (int i = 0; i < 256; ++i)
    gif.palette.insert(gif.palette.end(),
                       {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
  return nubika::picture::testing::WriteGif(gif);
}

// Built on the first call and kept. The benchmark library may enter a benchmark function several
// times while it looks for an iteration count, and the input is fetched before the timed loop, so
// its making is not measured.
const Bytes& Jpeg24Mp() {
  static const Bytes bytes = MakeJpeg(6000, 4000);
  return bytes;
}
const Bytes& Bmp4000x3000() {
  static const Bytes bytes = MakeBmp24(4000, 3000);
  return bytes;
}
const Bytes& GifPhoto() {
  static const Bytes bytes = MakeGif(2000, 2000, false);
  return bytes;
}
const Bytes& GifNoise() {
  static const Bytes bytes = MakeGif(640, 480, true);
  return bytes;
}

void ReportPixels(benchmark::State& state, std::int64_t pixels, std::size_t file_bytes) {
  // This kind of counter multiplies the value by the iterations and divides by the elapsed time,
  // so pixels must be the count for one decode, not a running total.
  state.counters["pixels/s"] =
      benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_bytes"] = double(file_bytes);
}

// Times one decoder over one input. Freeing the decoded image falls inside the loop too, so it
// counts as part of the decode.
template <typename Decode>
void RunOurs(benchmark::State& state, const Bytes& bytes, Decode decode) {
  std::int64_t pixels = 0;
  for (auto _ : state) {
    auto image = decode(std::span<const std::uint8_t>(bytes));
    // After SkipWithError the loop must be left at once; returning also leaves out the counters of
    // a failed case.
    if (!image.ok()) {
      state.SkipWithError(image.error().message);
      return;
    }
    pixels = std::int64_t{image->colour.width()} * image->colour.height();
    benchmark::DoNotOptimize(image->colour.pixels());
  }
  ReportPixels(state, pixels, bytes.size());
}

void BM_Jpeg24Megapixels(benchmark::State& state) {
  RunOurs(state, Jpeg24Mp(), nubika::picture::DecodeJpeg);
}
void BM_Bmp4000x3000(benchmark::State& state) {
  RunOurs(state, Bmp4000x3000(), nubika::picture::DecodeBmp);
}
void BM_GifPhoto2000_Ours(benchmark::State& state) {
  RunOurs(state, GifPhoto(), nubika::picture::DecodeGif);
}
void BM_GifNoise640x480_Ours(benchmark::State& state) {
  RunOurs(state, GifNoise(), nubika::picture::DecodeGif);
}

// giflib reading from memory, the first image line by line into one buffer.
struct MemoryInput {
  // The read position stays between 0 and the size, since ReadMemory never advances by more than
  // what is left.
  const Bytes* bytes;
  std::size_t pos;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  // Clipped to the remaining bytes; a count below n tells giflib that the input has ended.
  const std::size_t take = std::min<std::size_t>(std::size_t(n), in->bytes->size() - in->pos);
  std::memcpy(out, in->bytes->data() + in->pos, take);
  in->pos += take;
  return int(take);
}

void RunGiflib(benchmark::State& state, const Bytes& bytes) {
  std::int64_t pixels = 0;
  for (auto _ : state) {
    // A new input for each iteration starts again at byte 0. giflib keeps its address as UserData,
    // so it has to outlive the DGifCloseFile call.
    MemoryInput input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
    if (!gif) {
      state.SkipWithError("giflib cannot open the GIF");
      return;
    }
    GifRecordType type;
    bool done = false;
    while (!done && DGifGetRecordType(gif, &type) == GIF_OK) {
      if (type == EXTENSION_RECORD_TYPE) {
        int code;
        GifByteType* ext;
        DGifGetExtension(gif, &code, &ext);
        // An extension is a chain of sub-blocks that must be read to its end, where ext becomes
        // null, before the next record can be found.
        while (ext)
          DGifGetExtensionNext(gif, &ext);
      } else if (type == IMAGE_DESC_RECORD_TYPE) {
        DGifGetImageDesc(gif);
        const int w = gif->Image.Width, h = gif->Image.Height;
        // Allocated inside the loop, so the output buffer's cost is timed here as well. The lines
        // hold palette indices; turning them into colours is not part of giflib's time.
        std::vector<GifPixelType> image(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
          DGifGetLine(gif, image.data() + std::size_t(y) * w, w);
        pixels = std::int64_t{w} * h;
        benchmark::DoNotOptimize(image.data());
        done = true;
      } else {
        break;
      }
    }
    DGifCloseFile(gif, &error);
  }
  ReportPixels(state, pixels, bytes.size());
}

void BM_GifPhoto2000_Giflib(benchmark::State& state) {
  RunGiflib(state, GifPhoto());
}
void BM_GifNoise640x480_Giflib(benchmark::State& state) {
  RunGiflib(state, GifNoise());
}

BENCHMARK(BM_Jpeg24Megapixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp4000x3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifPhoto2000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifPhoto2000_Giflib)->Unit(benchmark::kMillisecond);
// Both decoders of one input report in the same unit, so their rows can be read side by side.
BENCHMARK(BM_GifNoise640x480_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifNoise640x480_Giflib)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
