/*
 * Loads, checks and saves three picture formats held as raw bytes: bitmaps, metafiles in two
 * header layouts, and icon directories. Each TGraphic subclass supplies ReadImage, which pulls
 * exactly one image's bytes from a stream after checking each declared length against what the
 * stream still holds, and Parse, which checks the bytes' structure and fills the cached size
 * fields. TGraphic::LoadFromStream runs the two in that order and stores the bytes only once both
 * succeed. TPicture owns one graphic at a time, sniffs the stream's first bytes to pick its class,
 * and forwards the graphic's change notifications to its own OnChange.
 */
#include "rtl/Graphics.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace vcl {

namespace {

constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr uint32_t EmfHeaderType = 1;
constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
// Byte sizes of the fixed headers. ReadImage reads these before it knows a total length, and Parse
// refuses images too short to hold them.
constexpr size_t BmpFileHeaderSize = 14;
constexpr size_t PlaceableHeaderSize = 22;
constexpr size_t WmfHeaderSize = 18;
constexpr size_t EmfHeaderSize = 88;
constexpr size_t IconDirSize = 6;
constexpr size_t IconEntrySize = 16;
// A larger picture is taken for damaged input rather than allocated.
constexpr uint64_t MaxImageBytes = uint64_t{1} << 31;

// Little-endian field readers: the byte at P is the least significant, so bytes 0x34 0x12 give
// 0x1234. The caller must keep 2 or 4 bytes in range.
uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) {
  return static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
         (static_cast<uint32_t>(P[2]) << 16) | (static_cast<uint32_t>(P[3]) << 24);
}
// Signed views reinterpret the same bits, so 0xFFFF reads as -1.
int16_t I16(const uint8_t* P) { return static_cast<int16_t>(U16(P)); }
int32_t I32(const uint8_t* P) { return static_cast<int32_t>(U32(P)); }

// Little-endian writers into an already sized vector. They never grow it, so At+1 or At+3 must
// already be in range.
void Put16(std::vector<uint8_t>& B, size_t At, uint16_t V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}
void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
}

// Rows are padded to a multiple of 4 bytes. Width 5 at 24 bits is 120 bits, and (120+31)/32*4
// gives 16 bytes.
uint64_t RowBytes(uint64_t Width, uint64_t BitCount) { return (Width * BitCount + 31) / 32 * 4; }

// The only pixel depths Parse and SetSize accept.
bool ValidBitCount(uint16_t Bits) {
  return Bits == 1 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 24 || Bits == 32;
}

// Converts a length in units per inch to pixels at 96 per inch. It drops the sign, rounds to
// nearest and clamps to INT32_MAX, and a non-positive PerInch yields 0. For example, 1440 units at
// 1440 per inch gives (138240+720)/1440 = 96.
int32_t ScaleTo96(int64_t Units, int64_t PerInch) {
  if (PerInch <= 0) return 0;
  int64_t v = (std::llabs(Units) * 96 + PerInch / 2) / PerInch;
  return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

}  // namespace

// --- TGraphic ---------------------------------------------------------------

void TGraphic::LoadFromStream(TStream& Stream) {
  // The start position is kept so that a failed read or parse puts the stream back before the
  // exception continues.
  const int64_t start = Stream.Position();
  std::vector<uint8_t> image;
  try {
    ReadImage(Stream, image);
    Parse(image);
  } catch (...) {
    Stream.Seek(start, soBeginning);
    throw;
  }
  // State is replaced only after Parse succeeded, so a failed load keeps the previous bytes and
  // cached fields.
  SetImage(std::move(image));
  Changed();
  // Changed sets FModified and fires OnChange; the flag is then cleared because the content now
  // matches its source.
  FModified = false;
}

// Writes the stored bytes unchanged; an empty graphic writes nothing.
void TGraphic::SaveToStream(TStream& Stream) {
  if (!FImage.empty()) Stream.WriteBuffer(FImage.data(), static_cast<int64_t>(FImage.size()));
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

// FModified is cleared only when SaveToStream returns, so a throwing write leaves it set.
void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
  FModified = false;
}

// Only an object of exactly the same dynamic type is copied here; a sibling or base type goes to
// TPersistent::Assign. The bytes are copied and parsed again, so this object's cached fields come
// from its own copy.
void TGraphic::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TGraphic*>(Source);
  if (other == nullptr || typeid(*other) != typeid(*this)) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning to itself does nothing and fires no change.
  if (other == this) return;
  std::vector<uint8_t> image = other->FImage;
  Parse(image);
  SetImage(std::move(image));
  Changed();
}

void TGraphic::SetImage(std::vector<uint8_t> Image) { FImage = std::move(Image); }

void TGraphic::Changed() {
  FModified = true;
  if (OnChange) OnChange(this);
}

// Reads exactly Count bytes or throws EInvalidGraphic. The loop covers streams that return fewer
// bytes than asked for, and a zero or negative return counts as truncated input.
void TGraphic::ReadExact(TStream& Stream, uint8_t* Buffer, uint64_t Count) {
  // Checked before anything is allocated for a length read from the input.
  const int64_t left = Stream.Size() - Stream.Position();
  if (left < 0 || static_cast<uint64_t>(left) < Count) throw EInvalidGraphic(InvalidMessage());
  uint64_t done = 0;
  while (done < Count) {
    int64_t n = Stream.Read(Buffer + done, static_cast<int64_t>(Count - done));
    if (n <= 0) throw EInvalidGraphic(InvalidMessage());
    done += static_cast<uint64_t>(n);
  }
}

// --- TBitmap ----------------------------------------------------------------

uint32_t TBitmap::RowStride() const { return static_cast<uint32_t>(RowBytes(FWidth, FBitCount)); }

// The total length is the 32-bit field at offset 2 of the 14-byte file header. The header is read
// first, then the vector is sized from that field and the rest is read in after the copied header.
void TBitmap::ReadImage(TStream& Stream, std::vector<uint8_t>& Image) {
  uint8_t header[BmpFileHeaderSize];
  ReadExact(Stream, header, sizeof header);
  const uint32_t fileSize = U32(header + 2);
  // At least 12 more bytes are required so that the smallest info header fits, and MaxImageBytes
  // caps the allocation.
  if (header[0] != 'B' || header[1] != 'M' || fileSize < BmpFileHeaderSize + 12 || fileSize > MaxImageBytes)
    throw EInvalidGraphic(InvalidMessage());
  // This check runs before resize, so a declared size larger than the stream never allocates
  // memory.
  const int64_t left = Stream.Size() - Stream.Position();
  if (left < 0 || static_cast<uint64_t>(left) < fileSize - BmpFileHeaderSize)
    throw EInvalidGraphic(InvalidMessage());
  Image.resize(fileSize);
  std::memcpy(Image.data(), header, sizeof header);
  ReadExact(Stream, Image.data() + sizeof header, fileSize - sizeof header);
}

// Checks a complete bitmap and caches its width, row count, depth, compression and pixel offset.
// An empty vector resets all of them to zero. The fields are written only at the end, so a throw
// leaves the old values.
void TBitmap::Parse(const std::vector<uint8_t>& Image) {
  if (Image.empty()) {
    FWidth = FHeight = 0;
    FBitCount = 0;
    FCompression = 0;
    FPixelOffset = 0;
    return;
  }
  const std::string bad = InvalidMessage();
  const uint64_t size = Image.size();
  // The stored file size must equal the vector length exactly.
  if (size < BmpFileHeaderSize + 12 || Image[0] != 'B' || Image[1] != 'M' || U32(&Image[2]) != size)
    throw EInvalidGraphic(bad);
  const uint8_t* p = Image.data();
  const uint32_t offset = U32(p + 10);
  const uint32_t infoSize = U32(p + 14);
  int64_t width, height;
  uint16_t planes, bits;
  uint32_t compression = 0, colorsUsed = 0;
  // A 12-byte info header holds unsigned 16-bit width and height and no compression or colour
  // count. Larger headers, of at least 40 bytes, hold signed 32-bit values.
  bool core = infoSize == 12;
  if (core) {
    width = U16(p + 18);
    height = U16(p + 20);
    planes = U16(p + 22);
    bits = U16(p + 24);
  } else {
    // The whole info header must lie inside the image before its fields are read.
    if (infoSize < 40 || BmpFileHeaderSize + uint64_t{infoSize} > size) throw EInvalidGraphic(bad);
    width = I32(p + 18);
    height = I32(p + 22);
    planes = U16(p + 26);
    bits = U16(p + 28);
    compression = U32(p + 30);
    colorsUsed = U32(p + 46);
  }
  // A negative height means the rows are stored top-down; INT32_MIN is refused because its
  // negation overflows. Code 1 is allowed only with 8 bits, code 2 only with 4 bits, and code 3
  // only with 16 or 32.
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN || !ValidBitCount(bits) ||
      compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
      (compression == 3 && bits != 16 && bits != 32))
    throw EInvalidGraphic(bad);
  // Header, optional colour masks and colour table all lie before the pixels.
  uint64_t tableEntries = 0;
  // Depths of 8 or less always have a colour table: colorsUsed entries, or 2^bits when colorsUsed
  // is 0. For example, 4 bits with colorsUsed 0 gives 16 entries.
  if (bits <= 8) {
    const uint64_t most = uint64_t{1} << bits;
    if (colorsUsed > most) throw EInvalidGraphic(bad);
    tableEntries = colorsUsed != 0 ? colorsUsed : most;
  } else if (!core) {
    tableEntries = colorsUsed;
  }
  // Core headers use 3-byte table entries, the others 4. A 40-byte header at 8 bits with 256
  // colours gives 14+40+1024 = 1078, the lowest valid pixel offset.
  uint64_t before = BmpFileHeaderSize + infoSize + tableEntries * (core ? 3 : 4);
  // With code 3 and a 40-byte header, three 4-byte masks follow the header.
  if (compression == 3 && infoSize == 40) before += 12;
  if (offset < before || offset > size) throw EInvalidGraphic(bad);
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  // Uncompressed and code-3 pixel data must fit after the offset; run-length data (codes 1 and 2)
  // is not sized here. For example, width 10 at 24 bits needs 32 bytes a row, so 5 rows need 160
  // bytes.
  if ((compression == 0 || compression == 3) &&
      RowBytes(static_cast<uint64_t>(width), bits) * rows > size - offset)
    throw EInvalidGraphic(bad);
  FWidth = static_cast<int32_t>(width);
  // FHeight holds the absolute row count, so the fields do not record top-down order.
  FHeight = static_cast<int32_t>(rows);
  FBitCount = bits;
  FCompression = compression;
  FPixelOffset = offset;
}

// Builds a blank uncompressed bitmap with a 40-byte info header; 16 bits is refused. Depths up to
// 8 get a full grey-ramp table, and the zeroed pixels all show black.
void TBitmap::SetSize(int32_t NewWidth, int32_t NewHeight, uint16_t NewBitCount) {
  if (NewWidth <= 0 || NewHeight <= 0 || !ValidBitCount(NewBitCount) || NewBitCount == 16)
    throw EInvalidGraphic(InvalidMessage());
  const uint64_t table = NewBitCount <= 8 ? (uint64_t{1} << NewBitCount) : 0;
  // For example, 8 bits gives a pixel offset of 14+40+256*4 = 1078.
  const uint64_t offset = BmpFileHeaderSize + 40 + table * 4;
  const uint64_t pixels = RowBytes(static_cast<uint64_t>(NewWidth), NewBitCount) * static_cast<uint64_t>(NewHeight);
  // The 64-bit total is capped before allocating, so a huge width times height throws instead.
  if (offset + pixels > MaxImageBytes) throw EInvalidGraphic(InvalidMessage());
  std::vector<uint8_t> image(offset + pixels, 0);
  image[0] = 'B';
  image[1] = 'M';
  Put32(image, 2, static_cast<uint32_t>(image.size()));
  Put32(image, 10, static_cast<uint32_t>(offset));
  Put32(image, 14, 40);
  Put32(image, 18, static_cast<uint32_t>(NewWidth));
  Put32(image, 22, static_cast<uint32_t>(NewHeight));
  Put16(image, 26, 1);
  Put16(image, 28, NewBitCount);
  // Offset 34 holds the pixel byte count; offsets 38 and 42 hold the resolution.
  Put32(image, 34, static_cast<uint32_t>(pixels));
  Put32(image, 38, 3780);  // 96 dpi in pixels per metre
  Put32(image, 42, 3780);
  for (uint64_t i = 0; i < table; ++i) {
    // The grey ramp runs from 0 to 255 across the table; 1 bit gives 0 and 255. The table has at
    // least 2 entries here, so the divisor is never 0. The fourth byte of each entry stays 0.
    const auto grey = static_cast<uint8_t>(i * 255 / (table - 1));
    const size_t at = BmpFileHeaderSize + 40 + static_cast<size_t>(i) * 4;
    image[at] = image[at + 1] = image[at + 2] = grey;
  }
  // Parse derives the cached fields from the new bytes, the same path a load takes.
  Parse(image);
  SetImage(std::move(image));
  Changed();
}

// Points into the stored bytes at the parsed pixel offset, or returns null when Empty() reports no
// image.
uint8_t* TBitmap::Pixels() {
  if (Empty()) return nullptr;
  return MutableImage().data() + FPixelOffset;
}

// --- TMetafile --------------------------------------------------------------

void TMetafile::ReadImage(TStream& Stream, std::vector<uint8_t>& Image) {
  // The first four bytes pick the layout. For PlaceableKey, the 22-byte preamble and 18-byte
  // header are read, and the total is the preamble plus twice the 32-bit word count at header
  // offset 6. For EmfHeaderType, the 88-byte header is read, the signature at offset 40 is
  // checked, and the total comes from offset 48.
  uint8_t head[4];
  ReadExact(Stream, head, sizeof head);
  uint64_t total;
  std::vector<uint8_t> start(head, head + sizeof head);
  if (U32(head) == PlaceableKey) {
    start.resize(PlaceableHeaderSize + WmfHeaderSize);
    ReadExact(Stream, start.data() + 4, start.size() - 4);
    total = PlaceableHeaderSize + uint64_t{U32(&start[PlaceableHeaderSize + 6])} * 2;
  } else if (U32(head) == EmfHeaderType) {
    start.resize(EmfHeaderSize);
    ReadExact(Stream, start.data() + 4, start.size() - 4);
    if (U32(&start[40]) != EmfSignature) throw EInvalidGraphic(InvalidMessage());
    total = U32(&start[48]);
  } else {
    throw EInvalidGraphic(InvalidMessage());
  }
  // The total must cover the bytes already read and stay under the cap, and the stream must still
  // hold the rest before the vector grows.
  if (total < start.size() || total > MaxImageBytes) throw EInvalidGraphic(InvalidMessage());
  const int64_t left = Stream.Size() - Stream.Position();
  if (left < 0 || static_cast<uint64_t>(left) < total - start.size()) throw EInvalidGraphic(InvalidMessage());
  Image = std::move(start);
  const size_t have = Image.size();
  Image.resize(total);
  ReadExact(Stream, Image.data() + have, total - have);
}

// Checks one of the two layouts and converts its extent to pixels at 96 per inch. An empty vector
// resets the fields.
void TMetafile::Parse(const std::vector<uint8_t>& Image) {
  if (Image.empty()) {
    FWidth = FHeight = 0;
    FEnhanced = false;
    return;
  }
  const std::string bad = InvalidMessage();
  const uint8_t* p = Image.data();
  const uint64_t size = Image.size();
  if (size >= PlaceableHeaderSize + WmfHeaderSize && U32(p) == PlaceableKey) {
    uint16_t sum = 0;
    // The checksum is the XOR of the first ten 16-bit words, which must equal the word at offset
    // 20.
    for (size_t i = 0; i < 10; ++i) sum ^= U16(p + 2 * i);
    const uint16_t inch = U16(p + 14);
    const uint8_t* wmf = p + PlaceableHeaderSize;
    const uint16_t type = U16(wmf), headerWords = U16(wmf + 2), version = U16(wmf + 4);
    const uint64_t words = U32(wmf + 6);
    // The header must give type 1 or 2, a 9-word header length and one of two versions. Its word
    // count must make up the whole vector exactly.
    if (sum != U16(p + 20) || inch == 0 || (type != 1 && type != 2) || headerWords != 9 ||
        (version != 0x0100 && version != 0x0300) || PlaceableHeaderSize + words * 2 != size)
      throw EInvalidGraphic(bad);
    // The bounding-box corners are signed 16-bit values, and the width is right minus left in
    // `inch` units per inch. For example, 0 to 2880 at 1440 gives (276480+720)/1440 = 192.
    FWidth = ScaleTo96(int64_t{I16(p + 10)} - I16(p + 6), inch);
    FHeight = ScaleTo96(int64_t{I16(p + 12)} - I16(p + 8), inch);
    FEnhanced = false;
    return;
  }
  if (size >= EmfHeaderSize && U32(p) == EmfHeaderType && U32(p + 40) == EmfSignature) {
    const uint32_t headerSize = U32(p + 4);
    // The size field at offset 48 must match the vector exactly and be a multiple of 4.
    if (headerSize < EmfHeaderSize || headerSize > size || U32(p + 48) != size || size % 4 != 0)
      throw EInvalidGraphic(bad);
    // The frame is in hundredths of a millimetre.
    FWidth = ScaleTo96(int64_t{I32(p + 32)} - I32(p + 24), 2540);
    // The height is converted the same way: with 2540 units per inch, a span of 5080 gives 192
    // pixels.
    FHeight = ScaleTo96(int64_t{I32(p + 36)} - I32(p + 28), 2540);
    FEnhanced = true;
    return;
  }
  throw EInvalidGraphic(bad);
}

// --- TIcon ------------------------------------------------------------------

void TIcon::ReadImage(TStream& Stream, std::vector<uint8_t>& Image) {
  // Reads the 6-byte directory head and all 16-byte entries. It then reads up to the furthest end
  // of any entry's data, which is the offset at entry byte 12 plus the size at entry byte 8. The
  // first word must be 0, the second 1, and the entry count non-zero.
  uint8_t dir[IconDirSize];
  ReadExact(Stream, dir, sizeof dir);
  const uint16_t count = U16(dir + 4);
  if (U16(dir) != 0 || U16(dir + 2) != 1 || count == 0) throw EInvalidGraphic(InvalidMessage());
  std::vector<uint8_t> image(dir, dir + sizeof dir);
  image.resize(IconDirSize + IconEntrySize * count);
  ReadExact(Stream, image.data() + IconDirSize, image.size() - IconDirSize);
  uint64_t end = image.size();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = image.data() + IconDirSize + IconEntrySize * i;
    const uint64_t bytes = U32(e + 8), offset = U32(e + 12);
    // Entry data must not be empty and must not start inside the directory.
    if (bytes == 0 || offset < image.size()) throw EInvalidGraphic(InvalidMessage());
    end = std::max(end, offset + bytes);
  }
  // The furthest end is capped before the remaining bytes are allocated.
  if (end > MaxImageBytes) throw EInvalidGraphic(InvalidMessage());
  const int64_t left = Stream.Size() - Stream.Position();
  if (left < 0 || static_cast<uint64_t>(left) < end - image.size()) throw EInvalidGraphic(InvalidMessage());
  // The rest is read into a block of its own: growing the vector in place
  // trips g++ 12's false -Wstringop-overflow at -O3.
  std::vector<uint8_t> rest(static_cast<size_t>(end - image.size()));
  ReadExact(Stream, rest.data(), rest.size());
  image.insert(image.end(), rest.begin(), rest.end());
  Image = std::move(image);
}

// Width and height come from the first entry only; FCount is the entry count.
void TIcon::Parse(const std::vector<uint8_t>& Image) {
  if (Image.empty()) {
    FWidth = FHeight = FCount = 0;
    return;
  }
  const std::string bad = InvalidMessage();
  const uint8_t* p = Image.data();
  if (Image.size() < IconDirSize + IconEntrySize || U16(p) != 0 || U16(p + 2) != 1) throw EInvalidGraphic(bad);
  const uint16_t count = U16(p + 4);
  const uint64_t dirEnd = IconDirSize + uint64_t{IconEntrySize} * count;
  if (count == 0 || dirEnd > Image.size()) throw EInvalidGraphic(bad);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + IconDirSize + IconEntrySize * i;
    const uint64_t bytes = U32(e + 8), offset = U32(e + 12);
    // Every entry's data must lie after the directory and inside the vector.
    if (bytes == 0 || offset < dirEnd || offset + bytes > Image.size()) throw EInvalidGraphic(bad);
  }
  // A stored size of 0 means 256.
  FWidth = p[IconDirSize] == 0 ? 256 : p[IconDirSize];
  FHeight = p[IconDirSize + 1] == 0 ? 256 : p[IconDirSize + 1];
  FCount = count;
}

// --- TPicture ---------------------------------------------------------------

TPicture::~TPicture() = default;

// Takes ownership and destroys the previous graphic. It hooks the new graphic's OnChange to this
// picture's Changed, and fires Changed even when Value is null.
void TPicture::Replace(std::unique_ptr<TGraphic> Value) {
  FGraphic = std::move(Value);
  if (FGraphic) FGraphic->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Stores a copy made with NewEmpty and Assign, so the caller keeps its own object. Passing the
// graphic already held does nothing.
void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == nullptr) {
    Replace(nullptr);
    return;
  }
  if (Value == FGraphic.get()) return;
  std::unique_ptr<TGraphic> copy = Value->NewEmpty();
  copy->Assign(Value);
  Replace(std::move(copy));
}

// A graphic of another class is discarded and replaced by an empty bitmap, firing Changed;
// Metafile and Icon below work the same way.
TBitmap* TPicture::Bitmap() {
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Replace(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(FGraphic.get());
}

TMetafile* TPicture::Metafile() {
  if (!dynamic_cast<TMetafile*>(FGraphic.get())) Replace(std::make_unique<TMetafile>());
  return static_cast<TMetafile*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  if (!dynamic_cast<TIcon*>(FGraphic.get())) Replace(std::make_unique<TIcon>());
  return static_cast<TIcon*>(FGraphic.get());
}

// Null clears the picture; another picture or a graphic is copied through SetGraphic; anything
// else goes to TPersistent::Assign.
void TPicture::Assign(TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (auto* picture = dynamic_cast<TPicture*>(Source)) {
    if (picture != this) SetGraphic(picture->Graphic());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

// Copies into Dest only when Dest is a graphic whose dynamic type matches the held graphic
// exactly.
void TPicture::AssignTo(TPersistent* Dest) {
  const TGraphic* Mine = FGraphic.get();
  if (Mine && dynamic_cast<TGraphic*>(Dest) != nullptr && typeid(*Dest) == typeid(*Mine)) {
    Dest->Assign(FGraphic.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

// Peeks at up to 44 bytes, rewinds, and picks the class from the leading bytes: 'BM' for a bitmap,
// PlaceableKey or a full enhanced header for a metafile, and words 0 then 1 for an icon. The 44
// bytes reach the signature at offset 40. The chosen graphic then reads from the original start.
void TPicture::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t head[44] = {};
  int64_t got = 0;
  while (got < static_cast<int64_t>(sizeof head)) {
    int64_t n = Stream.Read(head + got, static_cast<int64_t>(sizeof head) - got);
    // A short stream stops the peek early. `got` then limits which checks may run, and the zeroed
    // buffer gives no stale bytes.
    if (n <= 0) break;
    got += n;
  }
  Stream.Seek(start, soBeginning);
  std::unique_ptr<TGraphic> graphic;
  if (got >= 2 && head[0] == 'B' && head[1] == 'M')
    graphic = std::make_unique<TBitmap>();
  else if (got >= 4 && (U32(head) == PlaceableKey || (got >= 44 && U32(head) == EmfHeaderType && U32(head + 40) == EmfSignature)))
    graphic = std::make_unique<TMetafile>();
  else if (got >= 6 && U16(head) == 0 && U16(head + 2) == 1)
    graphic = std::make_unique<TIcon>();
  else
    throw EInvalidGraphic("Unknown picture format");
  // If this throws, Replace is not reached and the current graphic stays.
  graphic->LoadFromStream(Stream);
  graphic->SetModified(false);
  Replace(std::move(graphic));
}

void TPicture::SaveToStream(TStream& Stream) {
  if (FGraphic) FGraphic->SaveToStream(Stream);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TPicture::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

}  // namespace vcl
