/*
 * Checks the vcl stream classes against one shared contract, then against the behaviour of each
 * kind. The fixture gives every test a fresh directory under the system temporary directory and
 * deletes it afterwards, so file streams have a place to write. CheckStreamContract drives a
 * memory, a string and a file stream through the same writes, seeks, reads and resizes, and each
 * step relies on the position the step before left. The other tests cover CopyFrom, memory-stream
 * file round trips, writes whose source is the stream's own buffer, negative positions, file open
 * modes with their error texts, and string-stream text access.
 */
#include "rtl/Streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A private directory under the system's temporary directory, removed at the end.
class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must sit in a writable
    // buffer; the non-const data() of std::string gives one.
    std::string Template = (std::filesystem::temp_directory_path() / "vdb-streams-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Dir = Template;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::string PathOf(const std::string& Name) { return (Dir / Name).string(); }
  std::filesystem::path Dir;
};

std::string Slurp(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  // Binary mode keeps zero bytes. A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The same contract for every concrete stream.
void CheckStreamContract(vcl::TStream& S) {
  SCOPED_TRACE(S.ClassName());
  S.WriteBuffer("hello world", 11);
  EXPECT_EQ(S.Position(), 11);
  EXPECT_EQ(S.Size(), 11);
  // With 11 bytes, five back from the end is offset 6, where "world" starts.
  EXPECT_EQ(S.Seek(-5, vcl::soEnd), 6);
  char Buf[16] = {};
  // Only the 5 bytes that are left come back. Buf was zeroed first, so the result stays
  // terminated.
  EXPECT_EQ(S.Read(Buf, 100), 5);
  EXPECT_STREQ(Buf, "world");
  EXPECT_EQ(S.Read(Buf, 1), 0);
  // Read answers 0 at the end, but ReadBuffer insists on the full count and raises.
  EXPECT_THROW(S.ReadBuffer(Buf, 1), vcl::EReadError);
  // The reads left the position at 11, and six back is offset 5, the space.
  EXPECT_EQ(S.Seek(-6, vcl::soCurrent), 5);
  S.WriteBuffer("_", 1);  // overwrites without truncating
  S.SetPosition(0);
  std::memset(Buf, 0, sizeof Buf);
  S.ReadBuffer(Buf, 11);
  EXPECT_STREQ(Buf, "hello_world");
  // Writing past the end leaves a zero-filled gap.
  S.Seek(int64_t{2}, vcl::soEnd);
  // Position 13 is two past the end at 11, so this write grows the size to 14 and leaves bytes 11
  // and 12 zero.
  S.WriteBuffer("!", 1);
  EXPECT_EQ(S.Size(), 14);
  S.SetPosition(11);
  S.ReadBuffer(Buf, 3);
  EXPECT_EQ(std::string(Buf, 3), std::string("\0\0!", 3));
  // Shrinking to 5 pulls the position, which was 14 after the write, back to the new end.
  S.SetSize(5);
  EXPECT_EQ(S.Size(), 5);
  EXPECT_EQ(S.Position(), 5);
  // Growing again zero-fills offsets 5 to 7; the old bytes do not come back.
  S.SetSize(8);
  S.SetPosition(0);
  S.ReadBuffer(Buf, 8);
  EXPECT_EQ(std::string(Buf, 8), std::string("hello\0\0\0", 8));
  // Positions beyond 32 bits are representable.
  EXPECT_EQ(S.Seek(int64_t{5} << 32, vcl::soBeginning), int64_t{5} << 32);
  // The seek to 5 << 32 wrote nothing, so the stream is still 8 bytes. A zero-length read moves
  // nothing and answers 0.
  S.SetPosition(0);
  EXPECT_EQ(S.Read(Buf, 0), 0);
}

TEST_F(StreamsTest, EveryStreamKeepsTheSameContract) {
  vcl::TMemoryStream M;
  CheckStreamContract(M);
  vcl::TStringStream T;
  CheckStreamContract(T);
  vcl::TFileStream F(PathOf("contract.bin"), vcl::fmCreate);
  CheckStreamContract(F);
}

TEST_F(StreamsTest, CopyFromCopiesCountOrTheWholeSource) {
  std::string Data(200000, '\0');
  // Multiplying the index by 7 and truncating to char makes neighbouring bytes differ, so any
  // offset slip shows up in memcmp.
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<char>(i * 7);
  vcl::TStringStream Text(Data);
  vcl::TMemoryStream Memory;  // copied from where its bytes lie
  Memory.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  for (vcl::TStream* Source : {static_cast<vcl::TStream*>(&Text), static_cast<vcl::TStream*>(&Memory)}) {
    SCOPED_TRACE(Source->ClassName());
    Source->SetPosition(1000);
    vcl::TMemoryStream Part;
    // Part receives bytes 1000 to 70999, and the source moves on by exactly the count.
    EXPECT_EQ(Part.CopyFrom(*Source, 70000), 70000);
    EXPECT_EQ(Source->Position(), 71000);
    ASSERT_EQ(Part.Size(), 70000);
    EXPECT_EQ(std::memcmp(Part.Memory(), Data.data() + 1000, 70000), 0);

    vcl::TMemoryStream Whole;  // count 0 rewinds the source first
    // The source was at 71000, yet all 200000 bytes arrive.
    EXPECT_EQ(Whole.CopyFrom(*Source, 0), 200000);
    EXPECT_EQ(Source->Position(), 200000);
    ASSERT_EQ(Whole.Size(), 200000);
    EXPECT_EQ(std::memcmp(Whole.Memory(), Data.data(), Data.size()), 0);

    // A source that runs short: the whole pieces before it are written, the
    // source is read to its end, then the copy raises.
    Source->SetPosition(100);
    vcl::TMemoryStream Short;
    // From 100 only 199900 bytes remain, 50 short. The copy moves 65536-byte pieces: three full
    // pieces (196608 bytes) fit, but the fourth needs 3342 bytes and only 3292 are left.
    EXPECT_THROW(Short.CopyFrom(*Source, 199950), vcl::EReadError);
    EXPECT_EQ(Short.Size(), 3 * 65536);
    EXPECT_EQ(std::memcmp(Short.Memory(), Data.data() + 100, 3 * 65536), 0);
    EXPECT_EQ(Source->Position(), 200000);
  }
}

TEST_F(StreamsTest, MemoryStreamFileRoundTripAndClear) {
  vcl::TMemoryStream M;
  // Ten thousand 4-byte ints make the 40000 bytes checked below.
  for (int i = 0; i < 10000; ++i) M.WriteBuffer(&i, sizeof i);
  EXPECT_EQ(M.Size(), 40000);
  M.SaveToFile(PathOf("m.bin"));
  EXPECT_EQ(std::filesystem::file_size(PathOf("m.bin")), 40000u);

  vcl::TMemoryStream L;
  L.WriteBuffer("junk", 4);
  // The load replaces the 4 junk bytes instead of appending to them, and it rewinds.
  L.LoadFromFile(PathOf("m.bin"));
  EXPECT_EQ(L.Position(), 0);
  ASSERT_EQ(L.Size(), 40000);
  EXPECT_EQ(std::memcmp(L.Memory(), M.Memory(), 40000), 0);

  // A failed load leaves the old content in place.
  EXPECT_THROW(L.LoadFromFile(PathOf("missing.bin")), vcl::EFOpenError);
  EXPECT_EQ(L.Size(), 40000);

  vcl::TStringStream Copy;
  L.SaveToStream(Copy);
  EXPECT_EQ(Copy.Size(), 40000);
  // Clear drops the content and resets the position as well.
  L.Clear();
  EXPECT_EQ(L.Size(), 0);
  EXPECT_EQ(L.Position(), 0);
}

TEST_F(StreamsTest, MemoryStreamWritesFromItsOwnMemory) {
  vcl::TMemoryStream M;
  M.WriteBuffer("abcd", 4);
  // Each round appends the buffer to itself, doubling the size to 4 << 12 bytes after 12 rounds.
  // The source pointer lies inside the buffer being grown, so the content checked below depends on
  // those bytes being read correctly across the reallocation.
  for (int i = 0; i < 12; ++i) M.WriteBuffer(M.Memory(), M.Size());  // forces reallocation
  ASSERT_EQ(M.Size(), 4 << 12);
  // Offset 4 << 11 starts the copy made in the last round, and that copy begins with the original
  // "abcd".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(M.Memory()) + (4 << 11), 8), "abcdabcd");
}

TEST_F(StreamsTest, NegativePositionTransfersNothing) {
  vcl::TMemoryStream M;
  M.WriteBuffer("abc", 3);
  // A seek before the start is accepted: 3 - 10 gives -7.
  EXPECT_EQ(M.Seek(-10, vcl::soCurrent), -7);
  char C;
  EXPECT_EQ(M.Read(&C, 1), 0);
  // At a negative position both transfers move nothing and report 0. WriteBuffer needs the full
  // count, so it raises.
  EXPECT_EQ(M.Write("x", 1), 0);
  EXPECT_THROW(M.WriteBuffer("x", 1), vcl::EWriteError);
  // A negative size is refused and the 3 bytes survive.
  EXPECT_THROW(M.SetSize(-1), vcl::EStreamError);
  EXPECT_EQ(M.Size(), 3);
}

TEST_F(StreamsTest, FileStreamModes) {
  std::string File = PathOf("modes.txt");
  {
    vcl::TFileStream Create(File, vcl::fmCreate | vcl::fmShareExclusive);
    Create.WriteBuffer("0123456789", 10);
    EXPECT_EQ(Create.FileName(), File);
  }
  {
    vcl::TFileStream Read(File, vcl::fmOpenRead | vcl::fmShareDenyNone);
    EXPECT_EQ(Read.Size(), 10);
    // A read-only stream refuses writes.
    EXPECT_THROW(Read.WriteBuffer("x", 1), vcl::EWriteError);
  }
  {
    // fmOpenWrite keeps the existing bytes, so writing "ab" at offset 2 changes only those two. A
    // Read on this write-only stream returns 0.
    vcl::TFileStream Write(File, vcl::fmOpenWrite);
    Write.SetPosition(2);
    Write.WriteBuffer("ab", 2);
    char C;
    Write.SetPosition(0);
    EXPECT_EQ(Write.Read(&C, 1), 0);
  }
  EXPECT_EQ(Slurp(File), "01ab456789");
  {
    vcl::TFileStream Both(File, vcl::fmOpenReadWrite | vcl::fmShareDenyWrite);
    Both.Seek(0, vcl::soEnd);
    Both.WriteBuffer("!", 1);
    // The append makes 11 bytes, and SetSize cuts the file on disk down to 4.
    Both.SetSize(4);
  }
  EXPECT_EQ(Slurp(File), "01ab");
  {
    vcl::TFileStream Again(File, vcl::fmCreate);  // truncates
  }
  EXPECT_EQ(std::filesystem::file_size(File), 0u);
}

TEST_F(StreamsTest, FileStreamFailuresNameTheFileAndTheReason) {
  // Create records which of the two exception types a case expects.
  struct Case { std::string File; uint16_t Mode; std::string Message; bool Create; };
  std::filesystem::create_directory(Dir / "sub");
  std::vector<Case> Cases{
      {PathOf("none.txt"), vcl::fmOpenRead,
       "Cannot open file \"" + PathOf("none.txt") + "\". No such file or directory", false},
      {PathOf("sub"), vcl::fmOpenRead,
       "Cannot open file \"" + PathOf("sub") + "\". Is a directory", false},
      {PathOf("no/dir/x.txt"), vcl::fmCreate,
       "Cannot create file \"" + PathOf("no/dir/x.txt") + "\". No such file or directory", true},
  };
  for (auto& C : Cases) {
    try {
      // Construction is expected to raise; reaching the next line means it did not.
      vcl::TFileStream F(C.File, C.Mode);
      ADD_FAILURE() << C.File;
    } catch (const vcl::EFCreateError& E) {
      // The handler that catches a case is checked against Create. The message holds the quoted
      // path followed by the system's error text.
      EXPECT_TRUE(C.Create);
      EXPECT_EQ(E.Message(), C.Message);
    } catch (const vcl::EFOpenError& E) {
      EXPECT_FALSE(C.Create);
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(StreamsTest, StringStreamReadsAndWritesText) {
  vcl::TStringStream S("name=value");
  EXPECT_EQ(S.ReadString(4), "name");
  // Asking for more than is left returns the 6 remaining bytes; at the end the result is an empty
  // string.
  EXPECT_EQ(S.ReadString(100), "=value");
  EXPECT_EQ(S.ReadString(1), "");
  S.SetPosition(5);
  // Writing at 5 overwrites the 5 bytes of "value" and appends the sixth.
  S.WriteString("VALUE!");
  EXPECT_EQ(S.DataString(), "name=VALUE!");
}

}  // namespace
