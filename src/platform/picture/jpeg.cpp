#include "platform/picture/jpeg.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <type_traits>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/checked.h"
#include "platform/picture/byte_reader.h"
#include "platform/picture/image_limits.h"

namespace nubika::picture {
namespace {

// libjpeg-turbo may not use more than this for its own buffers (a progressive picture at the
// size limit keeps all its coefficients); past it, it fails instead of growing.
constexpr long kMaxLibjpegMemory = 1L << 30;
// More scans than this is no real picture but a way to make decoding take forever.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool input_ended;  // the data ended early; what follows is libjpeg-turbo's filler
};

// Everything one decode shares with libjpeg-turbo. It is trivially destructible, so a longjmp
// out of the library skips no destructor.
struct JpegJob {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  jpeg_progress_mgr progress;
  bool created;
  std::uint8_t* pixels;  // top-down rows of 4 bytes per pixel
  std::size_t stride;
  JDIMENSION rows_done;
};
static_assert(std::is_trivially_destructible_v<JpegJob>);

[[noreturn]] void OnFatalError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(error->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0) {
    ++error->pub.num_warnings;
    if (error->pub.msg_code == JWRN_JPEG_EOF) error->input_ended = true;
  }
}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    cinfo->err->msg_code = JERR_BAD_SCAN_SCRIPT;
    OnFatalError(cinfo);
  }
}

enum class Stage { Header, Start, Rows };

// The one place that calls into libjpeg-turbo where it may longjmp. Returns false when the
// library reported a fatal error. Its locals are trivially destructible.
bool RunLibjpeg(JpegJob& job, Stage stage, std::span<const std::uint8_t> bytes) {
  if (setjmp(job.error.jump)) return false;
  switch (stage) {
    case Stage::Header:
      jpeg_create_decompress(&job.cinfo);
      job.created = true;
      job.cinfo.progress = &job.progress;
      job.cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
      jpeg_mem_src(&job.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
      jpeg_save_markers(&job.cinfo, JPEG_APP0 + 1, 0xFFFF);
      return jpeg_read_header(&job.cinfo, TRUE) == JPEG_HEADER_OK;
    case Stage::Start:
      return jpeg_start_decompress(&job.cinfo) == TRUE;
    case Stage::Rows:
      // A sequential picture whose data ends stops at the rows that had data; a progressive
      // one has read all its data before the first row, and every row shows what it got.
      if (jpeg_has_multiple_scans(&job.cinfo)) job.error.input_ended = false;
      while (job.cinfo.output_scanline < job.cinfo.output_height && !job.error.input_ended) {
        JSAMPROW rows[4];
        const JDIMENSION first = job.cinfo.output_scanline;
        JDIMENSION n = 0;
        for (; n < 4 && first + n < job.cinfo.output_height; ++n)
          rows[n] = job.pixels + job.stride * (first + n);
        if (jpeg_read_scanlines(&job.cinfo, rows, n) == 0) break;
        job.rows_done = job.cinfo.output_scanline;
      }
      return true;
  }
  return false;
}

// Owns a JpegJob: destroys the decompressor however the decode ends.
class JobHolder {
 public:
  JobHolder() {
    std::memset(&job_, 0, sizeof job_);
    job_.cinfo.err = jpeg_std_error(&job_.error.pub);
    job_.error.pub.error_exit = OnFatalError;
    job_.error.pub.emit_message = OnMessage;
    job_.progress.progress_monitor = OnProgress;
  }
  ~JobHolder() {
    if (job_.created) jpeg_destroy_decompress(&job_.cinfo);
  }
  JobHolder(const JobHolder&) = delete;
  JobHolder& operator=(const JobHolder&) = delete;
  JpegJob& job() { return job_; }

 private:
  JpegJob job_;
};

Orientation FindOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const Orientation o = ExifOrientation({m->data, m->data_length});
    if (o != Orientation::Normal) return o;
  }
  return Orientation::Normal;
}

Result<JpegHeader> ReadHeader(JpegJob& job, std::span<const std::uint8_t> bytes) {
  if (!LooksLikeJpeg(bytes)) return Error{ErrorCode::Malformed, "not a JPEG file"};
  if (!RunLibjpeg(job, Stage::Header, bytes))
    return Error{ErrorCode::Malformed, "JPEG header is damaged"};
  JpegHeader header;
  header.components = job.cinfo.num_components;
  header.orientation = FindOrientation(job.cinfo);
  const std::int64_t w = job.cinfo.image_width;
  const std::int64_t h = job.cinfo.image_height;
  NUBIKA_TRY_STATUS(CheckPictureSize(w, h));
  header.width = static_cast<std::int32_t>(SwapsAxes(header.orientation) ? h : w);
  header.height = static_cast<std::int32_t>(SwapsAxes(header.orientation) ? w : h);
  return header;
}

// CMYK as 4 bytes per pixel, in place, to Display32. Adobe applications store the inks inverted
// (0 is full ink), and say so with their APP14 marker.
void CmykToDisplay(std::uint8_t* row, std::int32_t width, bool inverted) {
  for (std::int32_t x = 0; x < width; ++x, row += 4) {
    unsigned c = row[0], m = row[1], y = row[2], k = row[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    const auto r = static_cast<std::uint8_t>((c * k + 127) / 255);
    const auto g = static_cast<std::uint8_t>((m * k + 127) / 255);
    const auto b = static_cast<std::uint8_t>((y * k + 127) / 255);
    row[0] = b, row[1] = g, row[2] = r, row[3] = 0;
  }
}

// Where upright pixel (x, y) comes from in the stored picture of stored_w × stored_h.
inline void SourceOf(Orientation o, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                     std::int32_t& sx, std::int32_t& sy) {
  switch (o) {
    case Orientation::Normal:
      sx = x, sy = y;
      break;
    case Orientation::MirrorHorizontal:
      sx = w - 1 - x, sy = y;
      break;
    case Orientation::Rotate180:
      sx = w - 1 - x, sy = h - 1 - y;
      break;
    case Orientation::MirrorVertical:
      sx = x, sy = h - 1 - y;
      break;
    case Orientation::Transpose:
      sx = y, sy = x;
      break;
    case Orientation::Rotate90:
      sx = y, sy = h - 1 - x;
      break;
    case Orientation::Transverse:
      sx = w - 1 - y, sy = h - 1 - x;
      break;
    case Orientation::Rotate270:
      sx = w - 1 - y, sy = x;
      break;
  }
}

}  // namespace

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<JpegHeader> ReadJpegHeader(std::span<const std::uint8_t> bytes) {
  JobHolder holder;
  return ReadHeader(holder.job(), bytes);
}

Result<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes) {
  JobHolder holder;
  JpegJob& job = holder.job();
  NUBIKA_TRY(const JpegHeader header, ReadHeader(job, bytes));

  const bool cmyk =
      job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
  if (job.cinfo.num_components != 1 && job.cinfo.num_components != 3 && !cmyk)
    return Error{ErrorCode::Unsupported, "JPEG colour space not supported"};
  job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  if (!RunLibjpeg(job, Stage::Start, bytes))
    return Error{ErrorCode::Malformed, "JPEG data is damaged"};

  const auto stored_w = static_cast<std::int32_t>(job.cinfo.output_width);
  const auto stored_h = static_cast<std::int32_t>(job.cinfo.output_height);
  if (job.cinfo.output_components != 4)
    return Error{ErrorCode::Unsupported, "JPEG output format not supported"};
  NUBIKA_TRY(raster::Bitmap stored,
             raster::Bitmap::Create(raster::PixelFormat::Display32, stored_w, stored_h));
  job.pixels = stored.pixels();
  job.stride = static_cast<std::size_t>(stored.stride());
  const bool finished = RunLibjpeg(job, Stage::Rows, bytes);
  const std::int32_t rows = static_cast<std::int32_t>(job.rows_done);
  if (rows == 0) return Error{ErrorCode::Malformed, "JPEG data is damaged"};
  (void)finished;  // a fatal error after some rows keeps those rows

  if (cmyk)
    for (std::int32_t y = 0; y < rows; ++y)
      CmykToDisplay(stored.Row(y), stored_w, job.cinfo.saw_Adobe_marker);

  DecodedImage image;
  const bool partial = rows < stored_h;
  if (header.orientation == Orientation::Normal) {
    image.colour = std::move(stored);
  } else {
    NUBIKA_TRY(image.colour,
               raster::Bitmap::Create(raster::PixelFormat::Display32, header.width, header.height));
    const auto* src = reinterpret_cast<const std::uint32_t*>(stored.pixels());
    const std::size_t src_pitch = job.stride / 4;
    for (std::int32_t y = 0; y < header.height; ++y) {
      auto* dst = reinterpret_cast<std::uint32_t*>(image.colour.Row(y));
      for (std::int32_t x = 0; x < header.width; ++x) {
        std::int32_t sx = 0, sy = 0;
        SourceOf(header.orientation, x, y, stored_w, stored_h, sx, sy);
        dst[x] = src[static_cast<std::size_t>(sy) * src_pitch + sx];
      }
    }
  }
  if (partial) {
    NUBIKA_TRY(image.mask,
               raster::Bitmap::Create(raster::PixelFormat::Dib1, header.width, header.height));
    for (std::int32_t y = 0; y < header.height; ++y)
      for (std::int32_t x = 0; x < header.width; ++x) {
        std::int32_t sx = 0, sy = 0;
        SourceOf(header.orientation, x, y, stored_w, stored_h, sx, sy);
        if (sy >= rows) image.mask.Row(y)[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
  }
  return image;
}

}  // namespace nubika::picture
