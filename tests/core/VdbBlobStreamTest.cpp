// Blob streams and their manager, and the statement's copies between blob
// columns and streams, byte arrays and pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VdbSqlTestStatement.h"
#include "core/VdbBase.h"
#include "rtl/Graphics.h"
#include "rtl/Streams.h"
#include "rtl/Variants.h"

namespace {

using vcl::Variant;
using vdbtest::TMemoryBlobStream;
using vdbtest::TMemorySession;
using vdbtest::TMemorySQL;

using vdbtest::FrameError;

// Copies DataSize bytes from Buffer into a string, so values with zero bytes compare whole. A
// stream without a buffer gives "".
std::string Content(vdb::TVantorBlobStream& Stream) {
  return Stream.Buffer() == nullptr ? std::string()
                                    : std::string(reinterpret_cast<const char*>(Stream.Buffer()), Stream.DataSize());
}

// A fresh stream is empty but not null. Clear makes it null, and a write makes it modified and not
// null. Truncate frees the buffer and leaves the stream modified and null. After Clear, a
// zero-length write leaves it null and unmodified.
TEST(BlobStreamTest, StatesOfAFreshClearedWrittenAndTruncatedStream) {
  TMemoryBlobStream Stream(nullptr, "DOC");
  EXPECT_EQ(Stream.GetBlobSize(), 0);
  EXPECT_FALSE(Stream.IsNull());
  EXPECT_FALSE(Stream.Modified());

  Stream.Clear();
  EXPECT_TRUE(Stream.IsNull());

  EXPECT_EQ(Stream.Write("0123456789", 10), 10);
  EXPECT_EQ(Stream.DataSize(), 10);
  EXPECT_EQ(Stream.Position(), 10);
  EXPECT_TRUE(Stream.Modified());
  EXPECT_FALSE(Stream.IsNull());
  // Seek answers the new position: the end is 10, 4 back is 6, and from the start it is 3.
  EXPECT_EQ(Stream.Seek(0, vcl::soEnd), 10);
  EXPECT_EQ(Stream.Seek(-4, vcl::soCurrent), 6);
  EXPECT_EQ(Stream.Seek(3, vcl::soBeginning), 3);

  Stream.Truncate();
  EXPECT_EQ(Stream.DataSize(), 0);
  EXPECT_EQ(Stream.Buffer(), nullptr);
  EXPECT_TRUE(Stream.Modified());
  EXPECT_TRUE(Stream.IsNull());
  EXPECT_EQ(Stream.GetBlobSize(), 0);

  Stream.Clear();
  EXPECT_EQ(Stream.Write("", 0), 0);
  EXPECT_TRUE(Stream.IsNull());
  EXPECT_FALSE(Stream.Modified());
}

TEST(BlobStreamTest, WritesLandAtThePositionAndNeverOutsideTheValue) {
  struct Step {
    int64_t SeekTo;  // from the beginning
    const char* Data;
    int64_t Written;
    std::string After;
  };
  // Each step seeks from the beginning and writes. The value keeps its size inside, grows across
  // or past the end, and is untouched when the position is negative.
  const Step Steps[] = {
      {0, "abcdef", 6, "abcdef"},
      {2, "XY", 2, "abXYef"},                               // inside: the value keeps its size
      {4, "1234", 4, "abXY1234"},                           // across the end
      {10, "zz", 2, std::string("abXY1234\0\0zz", 12)},     // past the end: the gap is zero bytes
      {-3, "no", 0, std::string("abXY1234\0\0zz", 12)},     // before the start: nothing
  };
  TMemoryBlobStream Stream(nullptr, "DOC");
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.Data);
    Stream.Seek(S.SeekTo, vcl::soBeginning);
    EXPECT_EQ(Stream.Write(S.Data, static_cast<int64_t>(std::strlen(S.Data))), S.Written);
    EXPECT_EQ(Content(Stream), S.After);
    EXPECT_EQ(Stream.DataSize(), static_cast<int32_t>(S.After.size()));
  }
  // Read serves what was written.
  std::string Back(12, '?');
  Stream.Seek(0, vcl::soBeginning);
  EXPECT_EQ(Stream.Read(Back.data(), 12), 12);
  EXPECT_EQ(Back, std::string("abXY1234\0\0zz", 12));

  // The value's own bytes written again, inside it and past its end (the
  // block grows and moves under them).
  Stream.Seek(1, vcl::soBeginning);
  // The source lies in the stream's own buffer. Writing bytes 2 to 5 ("XY12") at position 1 gives
  // "aXY12234", followed by two zeros and "zz".
  EXPECT_EQ(Stream.Write(Stream.Buffer() + 2, 4), 4);
  const std::string Once("aXY12234\0\0zz", 12);
  EXPECT_EQ(Content(Stream), Once);
  Stream.Seek(12, vcl::soBeginning);
  // Copying all 12 bytes to the end doubles the value to 24 bytes while the buffer grows.
  EXPECT_EQ(Stream.Write(Stream.Buffer(), 12), 12);
  EXPECT_EQ(Content(Stream), Once + Once);
  Stream.Seek(30, vcl::soBeginning);
  // Position 30 is 6 past the 24-byte end, so 6 zero bytes come before the 20 bytes copied from
  // offset 1.
  EXPECT_EQ(Stream.Write(Stream.Buffer() + 1, 20), 20);
  EXPECT_EQ(Content(Stream), Once + Once + std::string(6, '\0') + (Once + Once).substr(1, 20));
}

// Streams register with the manager given to their constructor, and BlobByName matches names in
// any case. ClearBlobs empties the values but keeps the streams. Deleting a stream unregisters it,
// and RemoveBlob detaches a stream without deleting it.
TEST(BlobStreamTest, ManagerOwnsItsStreamsAndFindsThemByName) {
  vdb::TVantorBlobManager Manager(nullptr);
  auto* Doc = new TMemoryBlobStream(&Manager, "Doc");
  auto* Pic = new TMemoryBlobStream(&Manager, "PICTURE");
  EXPECT_EQ(Manager.Count(), 2);
  EXPECT_EQ(Doc->Manager(), &Manager);
  EXPECT_EQ(Manager.BlobByName("doc"), Doc);
  EXPECT_EQ(Manager.BlobByName("Picture"), Pic);
  EXPECT_EQ(Manager.GetBlob(1), Pic);
  EXPECT_EQ(FrameError([&] { Manager.BlobByName("Other"); }), "Field \"Other\" is not a blob");
  EXPECT_THROW(Manager.GetBlob(2), vcl::EListError);

  Doc->Write("abc", 3);
  Pic->Write("xyz", 3);
  Manager.ClearBlobs();
  EXPECT_EQ(Manager.Count(), 2);
  EXPECT_TRUE(Doc->IsNull());
  EXPECT_FALSE(Pic->Modified());

  delete Doc;  // a stream freed by someone else leaves the manager
  EXPECT_EQ(Manager.Count(), 1);
  EXPECT_EQ(Manager.GetBlob(0), Pic);

  // Taken owns Pic, so once RemoveBlob detaches it the stream is still freed at the end of the
  // test.
  auto Taken = std::unique_ptr<vdb::TVantorBlobStream>(Pic);
  Manager.RemoveBlob(Pic);
  EXPECT_EQ(Pic->Manager(), nullptr);
  EXPECT_EQ(Manager.Count(), 0);

  new TMemoryBlobStream(&Manager, "A");
  new TMemoryBlobStream(&Manager, "B");
  // Clear leaves no stream registered. The two streams made with new have no other holder.
  Manager.Clear();
  EXPECT_EQ(Manager.Count(), 0);
}

// A writable cursor on one row with a memo, a blob and an integer column.
class SqlBlobTest : public ::testing::Test {
 protected:
  // The single row has id 1, a fetched memo and a null IMG, and it is opened writable so every
  // test may change it.
  void SetUp() override {
    SQL->SetSession(Session.get());
    SQL->Columns = {{"ID", vdb::vtInteger, 0}, {"DOC", vdb::vtMemo, 0}, {"IMG", vdb::vtBlob, 0}};
    SQL->Rows = {{Variant(1), Variant("fetched text"), vcl::Null()}};
    ASSERT_TRUE(SQL->OpenWrite("select * from t", {}));
  }

  // Session is declared before SQL, so it is destroyed after the statement that refers to it.
  std::unique_ptr<TMemorySession> Session = std::make_unique<TMemorySession>();
  std::unique_ptr<TMemorySQL> SQL = std::make_unique<TMemorySQL>();
};

TEST_F(SqlBlobTest, StreamsKnowTheirColumn) {
  vdb::TVantorBlobStream* Img = SQL->BlobManager()->BlobByName("img");
  EXPECT_EQ(Img->GetFieldNo(), 2);
  // GetFieldNo is the position of the column named like the stream. A stream with no manager, or
  // named after no column, answers -1.
  EXPECT_EQ(Img->GetFieldExtType(), 100 + vdb::vtBlob);
  TMemoryBlobStream Loose(nullptr, "IMG");
  EXPECT_EQ(Loose.GetFieldNo(), -1);
  EXPECT_EQ(Loose.GetFieldExtType(), -1);
  TMemoryBlobStream Stray(SQL->BlobManager(), "GONE");
  EXPECT_EQ(Stray.GetFieldNo(), -1);
}

TEST_F(SqlBlobTest, StreamToBlobCopiesTheWholeSourceAndMarksTheColumn) {
  vcl::TStringStream Source("new content");
  // The source is copied from its beginning, so all 11 bytes arrive although its position is 4.
  Source.Seek(4, vcl::soBeginning);  // copied from the beginning regardless
  SQL->StreamToBlob("IMG", &Source);
  EXPECT_FALSE(SQL->IsFieldNull("IMG"));
  EXPECT_TRUE(SQL->IsFieldDirty("IMG"));
  EXPECT_EQ(Content(*SQL->BlobManager()->BlobByName("IMG")), "new content");

  vcl::TMemoryStream Target;
  Target.Write("previous longer content", 23);
  // The 23-byte target is cut to the 11 bytes of the blob and rewound to 0.
  Target.Seek(0, vcl::soBeginning);  // a reused target, rewound: the old tail goes
  SQL->BlobToStream(2, &Target);
  EXPECT_EQ(Target.Size(), 11);
  EXPECT_EQ(Target.Position(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Target.Memory()), 11), "new content");
}

// Reading a blob needs no writable cursor, and it leaves the column clean.
TEST_F(SqlBlobTest, BlobToStreamReadsTheFetchedValueAlsoOnReadOnlyCursors) {
  ASSERT_TRUE(SQL->OpenRead("select * from t", {}));
  vcl::TStringStream Target;
  SQL->BlobToStream("doc", &Target);
  EXPECT_EQ(Target.DataString(), "fetched text");
  EXPECT_EQ(Target.Position(), 0);
  EXPECT_FALSE(SQL->IsFieldDirty("DOC"));
}

TEST_F(SqlBlobTest, BlobOperationsCheckInTheirOrder) {
  vcl::TStringStream Stream("x");
  vcl::TPicture Picture;
  struct Case {
    const char* Name;
    bool ReadOnly;
    std::function<void()> Run;
    std::string Message;
  };
  // Read-only is checked before a missing stream or picture, and both before the column lookup and
  // its blob check. Writing calls run on a writable cursor, and reading calls run on a read-only
  // one.
  const std::vector<Case> Cases = {
      {"read-only before the missing stream", true, [&] { SQL->StreamToBlob("IMG", nullptr); },
       vdb::VDB_ERR_CURS_READ_ONLY},
      {"read-only before the missing picture", true,
       [&] { SQL->GraphicToBlob("IMG", nullptr, vdb::gtBitmap); }, vdb::VDB_ERR_CURS_READ_ONLY},
      {"missing stream", false, [&] { SQL->StreamToBlob("IMG", nullptr); }, vdb::VDB_ERR_BLOB_STREAM_INVALID},
      {"missing target stream", true, [&] { SQL->BlobToStream("IMG", nullptr); }, vdb::VDB_ERR_BLOB_STREAM_INVALID},
      {"missing picture", false, [&] { SQL->GraphicToBlob("IMG", nullptr, vdb::gtIcon); },
       vdb::VDB_ERR_BLOB_PICTURE_INVALID},
      {"missing target picture", true, [&] { SQL->BlobToGraphic("IMG", nullptr, vdb::gtIcon); },
       vdb::VDB_ERR_BLOB_PICTURE_INVALID},
      {"unknown column", false, [&] { SQL->StreamToBlob("NOPE", &Stream); }, "Field \"NOPE\" not found"},
      {"unknown position", true, [&] { SQL->BlobToStream(7, &Stream); }, "Field \"7\" not found"},
      {"not a blob", false, [&] { SQL->StreamToBlob("ID", &Stream); }, "Field \"ID\" is not a blob"},
      {"not a blob to picture", true, [&] { SQL->BlobToGraphic(0, &Picture, vdb::gtBitmap); },
       "Field \"ID\" is not a blob"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case reopens the cursor, so the previous case's error or mode does not carry over.
    if (C.ReadOnly) {
      ASSERT_TRUE(SQL->OpenRead("select * from t", {}));
    } else {
      ASSERT_TRUE(SQL->OpenWrite("select * from t", {}));
    }
    EXPECT_EQ(FrameError(C.Run), C.Message);
    // The same message is also left as the session's last error.
    EXPECT_EQ(Session->LastError(), C.Message);
  }
}

// A 3 by 2 24-bit bitmap with one pixel byte set is stored as exactly its image bytes, and it
// reads back with the same size and bytes.
TEST_F(SqlBlobTest, PicturesGoThroughTheBlobInTheNamedFormat) {
  vcl::TPicture Source;
  Source.Bitmap()->SetSize(3, 2, 24);
  Source.Bitmap()->Pixels()[0] = 0x7F;
  SQL->GraphicToBlob("IMG", &Source, vdb::gtBitmap);
  EXPECT_FALSE(SQL->IsFieldNull("IMG"));
  EXPECT_EQ(SQL->BlobManager()->BlobByName("IMG")->DataSize(),
            static_cast<int32_t>(Source.Bitmap()->Image().size()));

  vcl::TPicture Back;
  SQL->BlobToGraphic("IMG", &Back, vdb::gtBitmap);
  ASSERT_NE(dynamic_cast<vcl::TBitmap*>(Back.Graphic()), nullptr);
  EXPECT_EQ(Back.Width(), 3);
  EXPECT_EQ(Back.Height(), 2);
  EXPECT_EQ(Back.Bitmap()->Image(), Source.Bitmap()->Image());

  // The caller names the format; a bitmap is no icon.
  vcl::TPicture Wrong;
  EXPECT_THROW(SQL->BlobToGraphic("IMG", &Wrong, vdb::gtIcon), vcl::EInvalidGraphic);
}

TEST(BlobConversionTest, BytesToVariantsAndText) {
  // A length of 0 or below gives Null rather than an empty array.
  EXPECT_TRUE(vcl::VarIsNull(vdb::TVantorSQL::StrToVarByte("abc", 0)));
  EXPECT_TRUE(vcl::VarIsNull(vdb::TVantorSQL::StrToVarByte("abc", -1)));
  // Length 3 keeps the embedded zero, as an array indexed 0 to 2.
  const Variant Bytes = vdb::TVantorSQL::StrToVarByte("a\0c", 3);
  EXPECT_EQ(vcl::VarType(Bytes), vcl::varArray | vcl::varByte);
  EXPECT_EQ(vcl::VarArrayLowBound(Bytes, 1), 0);
  EXPECT_EQ(vcl::VarArrayHighBound(Bytes, 1), 2);
  EXPECT_EQ(Bytes.GetElement(1), Variant(static_cast<unsigned char>(0)));

  // A missing stream and an empty one both give Null and "".
  EXPECT_TRUE(vcl::VarIsNull(vdb::TVantorSQL::StreamToVarByte(nullptr)));
  EXPECT_EQ(vdb::TVantorSQL::StreamToStr(nullptr), "");
  vcl::TMemoryStream Stream;
  EXPECT_TRUE(vcl::VarIsNull(vdb::TVantorSQL::StreamToVarByte(&Stream)));
  EXPECT_EQ(vdb::TVantorSQL::StreamToStr(&Stream), "");
  Stream.Write("x\0yz", 4);
  // Both conversions take the whole content, all 4 bytes, although the position is 2.
  Stream.Seek(2, vcl::soBeginning);  // the whole content, whatever the position
  EXPECT_EQ(vdb::TVantorSQL::StreamToStr(&Stream), std::string("x\0yz", 4));
  EXPECT_EQ(vdb::TVantorSQL::StreamToVarByte(&Stream), vcl::VarArrayFromBytes("x\0yz", 4));
}

}  // namespace
