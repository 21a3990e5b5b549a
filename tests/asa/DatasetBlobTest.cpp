// Blob fields of TAsaDataset over real rows: the per-record cache and what
// it saves in client-library calls, NULL values, seeking and reading at the
// ends, pictures and files, a large value, values written while editing
// (pending in the statement's blob stream), transliteration and the filter
// state.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AsaSqlFixture.h"
#include "asa/VdbAsaDS.h"
#include "db/DB.h"
#include "rtl/Graphics.h"

namespace asatest {
namespace {

using vdb::TVantorDatasetBlobStream;

// A dataset whose statement logs its library calls.
class TLoggingDataset : public vdb::TAsaDataset {
 public:
  explicit TLoggingDataset(vcl::TComponent* AOwner) : TAsaDataset(AOwner) { CreateStatement(); }

 protected:
  std::unique_ptr<vdb::TVantorSQL> CreateVantorSQL() override {
    auto SQL = std::make_unique<TLoggingSQL>(nullptr);
    SQL->SetWantExceptions(false);
    return SQL;
  }
};

std::string Text(size_t Length, char Seed) {
  std::string S(Length, ' ');
  for (size_t I = 0; I < Length; ++I) S[I] = static_cast<char>('a' + (I * 7 + static_cast<size_t>(Seed)) % 26);
  return S;
}

std::string Bytes(size_t Length) {
  std::string S(Length, '\0');
  for (size_t I = 0; I < Length; ++I) S[I] = static_cast<char>(I * 13 + I / 977);
  return S;
}

std::string Contents(vcl::TMemoryStream& M) {
  return std::string(reinterpret_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

std::string ReadAll(vcl::TStream& S, size_t Chunk = 1000) {
  std::string Result;
  std::vector<char> Buffer(Chunk);
  for (int64_t N; (N = S.Read(Buffer.data(), static_cast<int64_t>(Chunk))) > 0;)
    Result.append(Buffer.data(), static_cast<size_t>(N));
  return Result;
}

class DatasetBlobTest : public AsaConnectedTest {
 protected:
  void SetUp() override {
    AsaConnectedTest::SetUp();
    // The demo's products table.
    Run("create table products (product_id integer not null primary key, name varchar(40) not null, "
        "price numeric(10,2) not null, stock integer not null default 0, description long varchar, "
        "picture long binary)");
    for (int I = 1; I <= 6; ++I)
      Run("insert into products (product_id, name, price, description) values (" + std::to_string(I) +
          ", 'p" + std::to_string(I) + "', 1.5, '" + Description(I) + "')");
    Run("insert into products (product_id, name, price) values (7, 'bare', 2)");
    vcl::TBitmap Bitmap;
    Bitmap.SetSize(5, 3);
    for (int I = 0; I < 5 * 3 * 3; ++I) Bitmap.Pixels()[I] = static_cast<uint8_t>(I * 5);
    vcl::TMemoryStream M;
    Bitmap.SaveToStream(M);
    Picture = Contents(M);
    Store(1, Picture);
  }
  void TearDown() override {
    Datasets.clear();
    AsaConnectedTest::TearDown();
  }

  // Longer than a piece of the client library, so each read costs calls.
  static std::string Description(int Id) { return Text(40000 + static_cast<size_t>(Id), static_cast<char>(Id)); }

  // Writes Value into the picture of product Id.
  void Store(int Id, const std::string& Value) {
    auto& W = NewSQL();
    ASSERT_TRUE(W.OpenWrite("select product_id, picture from products where product_id = " + std::to_string(Id), {}));
    vcl::TMemoryStream Source;
    Source.Write(Value.data(), static_cast<int64_t>(Value.size()));
    W.StreamToBlob("picture", &Source);
    ASSERT_TRUE(W.Modify());
    W.Close();
  }

  TLoggingDataset& NewDataset(const std::string& SQL) {
    Datasets.push_back(std::make_unique<TLoggingDataset>(nullptr));
    TLoggingDataset& D = *Datasets.back();
    D.SetSession(Session.get());
    D.SQL()->SetText(SQL);
    return D;
  }

  static std::unique_ptr<TVantorDatasetBlobStream> Open(vcl::TDataSet& D, const char* Name,
                                                         vcl::TBlobStreamMode Mode = vcl::bmRead) {
    std::unique_ptr<vcl::TStream> S = D.CreateBlobStream(D.FieldByName(Name), Mode);
    return std::unique_ptr<TVantorDatasetBlobStream>(static_cast<TVantorDatasetBlobStream*>(S.release()));
  }

  std::string Picture;
  std::vector<std::unique_ptr<TLoggingDataset>> Datasets;
};

// A value read once is served from the record's cache while the record stays
// in its buffer: moving within a ring of three buffers keeps it, reusing the
// buffer for another row drops it.
TEST_F(DatasetBlobTest, ACompleteReadIsCachedWhileTheRecordStaysInItsBuffer) {
  auto& D = NewDataset("select product_id, description from products order by product_id");
  D.Open();
  vcl::TDataSource Source(nullptr);
  Source.SetDataSet(&D);
  vcl::TDataLink Ring;
  Ring.SetDataSource(&Source);
  Ring.SetBufferCount(3);
  vcl::TField* Description = D.FieldByName("description");
  EXPECT_EQ("TMemoField", Description->ClassName());

  Log().Reset();
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));
  const int FirstRead = Log().Count("dbpp_get_data");
  EXPECT_GT(FirstRead, 0);
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));
  EXPECT_EQ(Log().Count("dbpp_get_data"), FirstRead) << "the second read comes from the cache";
  EXPECT_TRUE(Open(D, "description")->Cached());

  D.Next();
  D.Next();
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(3));  // the statement moves to row 3
  D.Prior();
  D.Prior();
  ASSERT_EQ(D.FieldByName("product_id")->AsInteger(), 1);
  Log().Reset();
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));
  EXPECT_EQ(Log().Total(), 0) << "still in its buffer: neither fetched nor read again";

  for (int I = 0; I < 3; ++I) D.Next();
  D.First();
  EXPECT_FALSE(Open(D, "description")->Cached()) << "the buffer was reused and the row fetched again";
  Log().Reset();
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));
  EXPECT_GT(Log().Count("dbpp_get_data"), 0);

  // Partial reads and reads that skip leave the cache empty; a size query
  // before reading does not.
  D.Next();
  {
    auto S = Open(D, "description");
    char Half[20000];
    EXPECT_EQ(S->Read(Half, sizeof Half), 20000);
  }
  {
    auto S = Open(D, "description");
    S->Seek(10, vcl::soBeginning);
    ReadAll(*S);
    EXPECT_FALSE(S->Cached());
  }
  EXPECT_FALSE(Open(D, "description")->Cached());
  {
    auto S = Open(D, "description");
    EXPECT_EQ(S->Size(), 40002);
    EXPECT_EQ(ReadAll(*S, 7777), DatasetBlobTest::Description(2));
    EXPECT_TRUE(S->Cached());
    char Byte;
    EXPECT_EQ(S->Read(&Byte, 1), 0);
  }
  EXPECT_TRUE(Open(D, "description")->Cached());
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(2));
}

// NULL values read empty and are cached as such; positions at and past both
// ends read nothing, cached or not.
TEST_F(DatasetBlobTest, NullValuesAndTheEndsOfAValue) {
  auto& D = NewDataset("select product_id, picture, description from products where product_id in (2, 7) "
                       "order by product_id");
  D.Open();
  vcl::TField* Picture = D.FieldByName("picture");
  EXPECT_EQ("TBlobField", Picture->ClassName());
  EXPECT_TRUE(Picture->IsNull());
  EXPECT_EQ(Picture->AsString(), "");
  EXPECT_TRUE(vcl::VarIsNull(Picture->AsVariant()));
  {
    auto S = Open(D, "picture");
    EXPECT_TRUE(S->Cached());
    EXPECT_TRUE(S->GetIsNull());
    char Byte;
    EXPECT_EQ(S->Read(&Byte, 1), 0);
    EXPECT_EQ(S->Seek(0, vcl::soEnd), 0);
    EXPECT_EQ(S->Size(), 0);
  }
  D.Last();
  EXPECT_TRUE(D.FieldByName("description")->IsNull());
  EXPECT_EQ(D.FieldByName("description")->AsString(), "");
  D.First();

  const std::string Value = Description(2);
  for (bool Cached : {false, true}) {
    SCOPED_TRACE(Cached ? "cached" : "uncached");
    if (Cached) D.FieldByName("description")->AsString();
    auto S = Open(D, "description");
    ASSERT_EQ(S->Cached(), Cached);
    char Buffer[8] = {};
    struct Case {
      int64_t Offset;
      vcl::TSeekOrigin Origin;
      int64_t Position;
      int64_t Read;  // of 8 bytes
    } const Cases[] = {
        {0, vcl::soBeginning, 0, 8},      {0, vcl::soEnd, 40002, 0},   {-3, vcl::soEnd, 39999, 3},
        {10, vcl::soEnd, 40012, 0},       {-1, vcl::soBeginning, -1, 0}, {39998, vcl::soBeginning, 39998, 4},
    };
    for (const Case& C : Cases) {
      EXPECT_EQ(S->Seek(C.Offset, C.Origin), C.Position) << C.Offset;
      EXPECT_EQ(S->Read(Buffer, 8), C.Read) << C.Offset;
      if (C.Read > 0) {
        EXPECT_EQ(std::string(Buffer, static_cast<size_t>(C.Read)),
                  Value.substr(static_cast<size_t>(C.Position), static_cast<size_t>(C.Read)));
      }
    }
    EXPECT_EQ(S->Read(Buffer, 0), 0);
    EXPECT_EQ(S->Read(Buffer, -1), 0);
  }
}

// A picture goes to a file byte for byte and loads into the rtl's picture;
// a 10 MB value is read whole.
TEST_F(DatasetBlobTest, PicturesFilesAndALargeValue) {
  const std::string Large = Bytes(10 * 1024 * 1024);
  Store(3, Large);
  auto& D = NewDataset("select product_id, picture from products where product_id in (1, 3) order by product_id");
  D.Open();
  auto* Field = dynamic_cast<vcl::TBlobField*>(D.FieldByName("picture"));
  ASSERT_NE(Field, nullptr);
  const std::string File = Dir + "picture.bmp";
  Field->SaveToFile(File);
  std::ifstream In(File, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(In), {}) == Picture);
  vcl::TMemoryStream Tail;
  Tail.Write("ab", 2);
  Field->SaveToStream(Tail);
  EXPECT_TRUE(Contents(Tail) == "ab" + Picture) << "appended at the stream's position";
  vcl::TMemoryStream M;
  Field->SaveToStream(M);
  M.SetPosition(0);
  vcl::TPicture Loaded;
  Loaded.LoadFromStream(M);
  EXPECT_EQ(Loaded.Width(), 5);
  EXPECT_EQ(Loaded.Height(), 3);

  D.Next();
  vcl::TMemoryStream Whole;
  Field->SaveToStream(Whole);
  ASSERT_EQ(Whole.Size(), static_cast<int64_t>(Large.size()));
  EXPECT_TRUE(Contents(Whole) == Large);
  EXPECT_TRUE(Open(D, "picture")->Cached());
  EXPECT_TRUE(Field->AsString() == Large);
}

// What is written through a stream while editing is what the field reads;
// it waits in the statement's blob stream. Writing needs the edit state and
// a writable field; a filter callback cannot open a blob at all.
TEST_F(DatasetBlobTest, WritesWhileEditingAndTheirRefusals) {
  auto& D = NewDataset("select product_id, description, picture from products where product_id in (1, 7) "
                       "order by product_id");
  D.SetReadOnly(false);
  D.Open();
  vcl::TField* Description = D.FieldByName("description");
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));
  EXPECT_THROW(Description->SetAsString("x"), vcl::EDatabaseError) << "not editing";
  EXPECT_EQ(Description->AsString(), DatasetBlobTest::Description(1));

  D.Edit();
  Description->SetAsString("new text");
  EXPECT_EQ(Description->AsString(), "new text");
  EXPECT_FALSE(Description->IsNull());
  EXPECT_TRUE(static_cast<vcl::TBlobField*>(Description)->Modified());
  vdb::TVantorBlobStream* Pending = D.Statement()->BlobManager()->BlobByName("description");
  EXPECT_TRUE(Pending->Modified());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Pending->Buffer()), 8), "new text");

  auto* Picture = static_cast<vcl::TBlobField*>(D.FieldByName("picture"));
  const std::string File = Dir + "in.bin";
  {
    std::ofstream Out(File, std::ios::binary);
    Out << "\x01\x02\x03";
  }
  Picture->LoadFromFile(File);
  EXPECT_EQ(Picture->AsString(), "\x01\x02\x03");
  {
    // A write stream empties the value at once, and closing it unwritten
    // still marks the field changed.
    auto S = Open(D, "picture", vcl::bmWrite);
    EXPECT_TRUE(S->GetIsNull());
  }
  EXPECT_TRUE(Picture->IsNull());
  EXPECT_EQ(Picture->AsString(), "");
  D.Cancel();

  Description->SetReadOnly(true);
  D.Edit();
  EXPECT_THROW(Open(D, "description", vcl::bmReadWrite), vcl::EDatabaseError);
  D.Cancel();
  Description->SetReadOnly(false);

  D.Close();
  std::string Message;
  D.SetOnFilterRecord([&](vcl::TDataSet* DataSet, bool& Accept) {
    try {
      DataSet->FieldByName("description")->AsString();
    } catch (const vcl::EDatabaseError& E) {
      Message = E.Message();
    }
    Accept = true;
  });
  D.SetFiltered(true);
  D.Open();
  EXPECT_NE(Message.find("Cannot access field 'description' in a filter"), std::string::npos) << Message;
}

// A memo with transliteration crosses code pages through the session when
// OEMConvert is on: written as OEM text, read back as ANSI text.
TEST_F(DatasetBlobTest, MemoTextIsTransliterated) {
  Run("update products set description = '\x82t\x82' where product_id = 5");
  Session->SetOEMConvert(true);
  auto& D = NewDataset("select product_id, description from products where product_id = 5");
  D.SetReadOnly(false);
  D.Open();
  vcl::TField* Description = D.FieldByName("description");
  EXPECT_EQ(Description->AsString(), "\xE9t\xE9");
  D.Edit();
  Description->SetAsString("caf\xE9");
  vdb::TVantorBlobStream* Pending = D.Statement()->BlobManager()->BlobByName("description");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Pending->Buffer()), 4), "caf\x82");
  EXPECT_EQ(Description->AsString(), "caf\xE9");
  D.Cancel();
  Description->SetTransliterate(false);
  EXPECT_EQ(Description->AsString(), "\x82t\x82");
  Session->SetOEMConvert(false);
}

}  // namespace
}  // namespace asatest
