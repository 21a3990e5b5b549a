/*
 * Implements byte streams over three backings: a growable byte vector, a POSIX file descriptor and
 * a std::string. TStream supplies the shared layer: ReadBuffer and WriteBuffer turn short
 * transfers into exceptions, Size derives the length by seeking, and CopyFrom moves data between
 * any two streams, reading a memory source in place. Each subclass provides Read, Write, Seek and
 * SetSize. The memory and string streams keep their own position and let it lie past the end, so a
 * later Write fills the gap with zeros. The file stream leaves its position to the descriptor.
 */
#include "rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vcl {

namespace {

// CopyFrom's transfer unit.
constexpr int64_t kCopyBufferSize = 64 * 1024;

// Maps a seek request to an absolute position, e.g. Offset -4 from soEnd on a 10-byte stream gives
// 6. No range check is made, so the result may be negative or past the end.
int64_t SeekTarget(int64_t Offset, TSeekOrigin Origin, int64_t Position, int64_t Size) {
  switch (Origin) {
    case soBeginning: return Offset;
    case soCurrent: return Position + Offset;
    case soEnd: return Size + Offset;
  }
  // An Origin outside the three cases leaves the position unchanged.
  return Position;
}

std::string SystemErrorText(int Code) {
  char Buffer[256];
  // GNU strerror_r may return a static string instead of filling Buffer.
  const char* Text = strerror_r(Code, Buffer, sizeof Buffer);
  return Text;
}

}  // namespace

// --- TStream ---------------------------------------------------------------

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // A zero Count succeeds without calling Read; any shorter result, including 0 at end of data,
  // raises EReadError.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// Finds the length by seeking to the end and back, so it depends on Seek returning the new
// absolute position; the caller's position is restored.
int64_t TStream::Size() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

// Base behaviour for streams that cannot be resized; the message names the concrete class through
// ClassName.
void TStream::SetSize(int64_t) {
  throw EStreamError(ClassName() + " does not support changing its size");
}

// Copies Count bytes from Source's current position and returns Count; a Count of 0 instead
// rewinds Source and copies all of it.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  int64_t Result = Count;
  // A memory stream's pieces are written from where they lie instead of
  // through a buffer: the same writes in the same pieces, one copy less.
  if (auto* Memory = dynamic_cast<TMemoryStream*>(&Source); Memory != nullptr && Memory != this) {
    // Each piece is at most 64 KiB, the same unit the buffered loop uses, so the destination sees
    // identical writes either way.
    while (Count > 0) {
      const int64_t N = std::min(Count, kCopyBufferSize);
      const int64_t Pos = Memory->Position();
      // A short piece goes the buffered way, which raises as it always did.
      if (Pos < 0 || Memory->Size() - Pos < N) break;
      // The source position advances before the write, as a buffered read would have moved it.
      Memory->SetPosition(Pos + N);
      WriteBuffer(Memory->Memory() + Pos, N);
      Count -= N;
    }
    // If a short piece stopped the loop, the remainder continues through the buffer from the
    // current source position.
    if (Count == 0) return Result;
  }
  // Every byte is written by a read before it is used.
  const auto BufferSize = static_cast<size_t>(std::clamp<int64_t>(Count, 0, kCopyBufferSize)) + 1;
  auto Buffer = std::make_unique_for_overwrite<uint8_t[]>(BufferSize);
  while (Count > 0) {
    int64_t N = std::min(Count, kCopyBufferSize);
    // ReadBuffer raises if Source ends early; bytes already written to this stream stay written.
    Source.ReadBuffer(Buffer.get(), N);
    WriteBuffer(Buffer.get(), N);
    Count -= N;
  }
  return Result;
}

// --- TMemoryStream ---------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // Reads up to Count bytes, fewer near the end; a negative or past-the-end position reads nothing
  // and leaves the position unchanged.
  int64_t Available = Size() - FPosition;
  if (FPosition < 0 || Count <= 0 || Available <= 0) return 0;
  int64_t N = std::min(Count, Available);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  // A negative position or a non-positive Count writes nothing and returns 0.
  if (FPosition < 0 || Count <= 0) return 0;
  int64_t End = FPosition + Count;
  // Writing past the end grows the block; any gap between the old end and FPosition becomes zero
  // bytes.
  if (End > Size()) {
    // Buffer may point into our own block, which the resize can move.
    auto* Source = static_cast<const uint8_t*>(Buffer);
    bool Inside = !FData.empty() && Source >= FData.data() && Source < FData.data() + FData.size();
    size_t SourceOffset = Inside ? static_cast<size_t>(Source - FData.data()) : 0;
    FData.resize(static_cast<size_t>(End));
    if (Inside) Buffer = FData.data() + SourceOffset;
  }
  // memmove rather than memcpy, because the source may overlap the destination inside the same
  // block.
  std::memmove(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Any position is accepted, including negative ones; Read and Write then do nothing until it is
  // moved back.
  FPosition = SeekTarget(Offset, Origin, FPosition, Size());
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(NewSize));
  // A shrink pulls a position past the new end back to it.
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  // Releases the block's capacity as well as its contents.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  // Reads into a separate vector and swaps it in only after ReadBuffer succeeds, so a failed read
  // leaves this stream's data and position untouched. A negative size counts as empty.
  std::vector<uint8_t> Data(static_cast<size_t>(std::max<int64_t>(Stream.Size(), 0)));
  Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  FData.swap(Data);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(File);
}

void TMemoryStream::SaveToStream(TStream& Stream) { Stream.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream File(FileName, fmCreate);
  SaveToStream(File);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // fmCreate takes precedence over the access bits: the file is created or truncated and opened
  // read-write, with permissions 0666 masked by the process umask.
  if ((Mode & fmCreate) == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + SystemErrorText(errno));
    return;
  }
  int Flags = O_CLOEXEC;
  // Only the low four bits choose access; any value other than fmOpenWrite and fmOpenReadWrite
  // opens read-only.
  switch (Mode & 0x000F) {
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    default: Flags |= O_RDONLY; break;
  }
  FHandle = ::open(FileName.c_str(), Flags);
  // errno is captured at once, before fstat or close can overwrite it.
  int Error = FHandle < 0 ? errno : 0;
  // POSIX lets a directory be opened for reading; as a file it is unusable.
  struct stat Info;
  if (FHandle >= 0 && ::fstat(FHandle, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    Error = EISDIR;
  }
  if (FHandle < 0)
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + SystemErrorText(Error));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// Loops until Count bytes are in, retrying calls interrupted by signals; end of file or an error
// ends it early, and the count so far is returned for ReadBuffer to judge.
int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* Bytes = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    ssize_t N = ::read(FHandle, Bytes + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* Bytes = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    ssize_t N = ::write(FHandle, Bytes + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // Returns lseek's result: the new offset, or -1 when the seek fails.
  int Whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  return static_cast<int64_t>(::lseek(FHandle, static_cast<off_t>(Offset), Whence));
}

void TFileStream::SetSize(int64_t NewSize) {
  // The position is taken before truncation so that one beyond the new end can be pulled back
  // afterwards.
  int64_t Pos = Position();
  // A negative size is reported as EINVAL without calling ftruncate.
  if (NewSize < 0 || ::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError("Cannot change the size of \"" + FFileName + "\". " +
                       SystemErrorText(NewSize < 0 ? EINVAL : errno));
  if (Pos > NewSize) Seek(NewSize, soBeginning);
}

// --- TStringStream ---------------------------------------------------------

int64_t TStringStream::Read(void* Buffer, int64_t Count) {
  int64_t Available = Size() - FPosition;
  if (FPosition < 0 || Count <= 0 || Available <= 0) return 0;
  int64_t N = std::min(Count, Available);
  std::memcpy(Buffer, FDataString.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

// Same rules as the memory stream's Write; a gap left by a position past the end fills with zero
// characters.
int64_t TStringStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  int64_t End = FPosition + Count;
  if (End > Size()) FDataString.resize(static_cast<size_t>(End));
  std::memcpy(FDataString.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(Offset, Origin, FPosition, Size());
  return FPosition;
}

void TStringStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FDataString.resize(static_cast<size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

// Like Read, but returns the bytes as a string; at or past the end the result is empty.
std::string TStringStream::ReadString(int64_t Count) {
  int64_t Available = Size() - FPosition;
  if (FPosition < 0 || Count <= 0 || Available <= 0) return {};
  int64_t N = std::min(Count, Available);
  std::string Result = FDataString.substr(static_cast<size_t>(FPosition), static_cast<size_t>(N));
  FPosition += N;
  return Result;
}

void TStringStream::WriteString(const std::string& AString) {
  Write(AString.data(), static_cast<int64_t>(AString.size()));
}

}  // namespace vcl
