// The consumer library's parts that need no driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbx/DriverRegistry.h"
#include "dbx/DriverLibrary.h"
#include "dbx/EDbxError.h"
#include "dbx/ErrorText.h"
#include "dbx/TInterfacedObject.h"
#include "dbx/TRef.h"
#include "dbx/TraceSink.h"

namespace {

// Each reserved result code maps to its own fixed text; any other code, such as 77, falls back to
// a generic text that ends with the number itself.
TEST(ResultTextTest, ReservedCodesHaveTheInterfacesTexts) {
  struct Case {
    dbx::SQLResult Code;
    const char* Text;
  } Cases[] = {
      {dbx::dbxNotSupported, "dbExpress Error: Operation Not Supported"},
      {dbx::dbxOutOfRange, "dbExpress Error: Column Or Parameter Number Out Of Range"},
      {dbx::dbxEOF, "dbExpress Error: No More Rows"},
      {dbx::dbxNoMoreResults, "dbExpress Error: No More Result Sets"},
      {77, "dbExpress Error: Unknown Error Code 77"},
  };
  for (const Case& C : Cases) EXPECT_EQ(dbx::ResultText(C.Code), C.Text);
}

// Counts its own destruction.
class TCounted : public dbx::TInterfacedObject<dbx::IInterface> {
 public:
  // Holds a reference to the caller's counter, so the counter must outlive the object; the
  // destructor bumps it once, and that is how the test sees the last release.
  explicit TCounted(int& Destroyed) : FDestroyed(Destroyed) {}
  ~TCounted() override { ++FDestroyed; }

 private:
  int& FDestroyed;
};

// Traced count: A takes 1, copy B makes 2, converting C makes 3, moving B into D keeps 3, the
// manual AddRef makes 4, Adopt takes it without adding, Detach keeps 4, and Release drops it to 3.
// Leaving the scope releases A, C and D to 0, so the object is destroyed exactly once.
TEST(RefTest, CountsCopiesAdoptsOutReferencesAndFreesOnTheLast) {
  int Destroyed = 0;
  auto* Raw = new TCounted(Destroyed);
  {
    dbx::TRef<TCounted> A(Raw);
    EXPECT_EQ(Raw->RefCount(), 1u);
    dbx::TRef<TCounted> B = A;
    EXPECT_EQ(Raw->RefCount(), 2u);
    dbx::TRef<dbx::IInterface> C(B);
    EXPECT_EQ(Raw->RefCount(), 3u);
    dbx::TRef<TCounted> D(std::move(B));
    EXPECT_EQ(Raw->RefCount(), 3u);
    Raw->AddRef();  // as an out parameter hands it over
    auto E = dbx::TRef<TCounted>::Adopt(Raw);
    EXPECT_EQ(Raw->RefCount(), 4u);
    TCounted* Detached = E.Detach();
    EXPECT_EQ(Raw->RefCount(), 4u);
    Detached->Release();
  }
  EXPECT_EQ(Destroyed, 1);
}

// Clears the out pointer and reports dbxNotCreated, so a load that reaches this entry must raise
// with that code.
dbx::SQLResult FailingEntry(const char*, const char*, dbx::ISQLDriver** Driver) {
  *Driver = nullptr;
  return dbx::dbxNotCreated;
}
// Has the same signature but a different address; unregistering with it must not remove a
// registration made with FailingEntry.
dbx::SQLResult OtherEntry(const char*, const char*, dbx::ISQLDriver**) { return dbx::dbxNotCreated; }

TEST(DriverRegistryTest, ARegistrationEndsWithItsOwnerAndTheLoaderAsksItFirst) {
  {
    // The registration lives only as long as this object; once it is destroyed, the lookup below
    // returns nullptr.
    dbx::TStaticDriverRegistration Scoped("getSQLDriverScoped", &FailingEntry);
    EXPECT_EQ(dbx::FindStaticDriver("getSQLDriverScoped"), &FailingEntry);
    // The file does not exist: only the registry can have answered.
    try {
      // The static registry is consulted before the file is opened, so the raised code and message
      // come from FailingEntry.
      dbx::TDriverLibrary::Load("nosuch.so", "getSQLDriverScoped", "dblib7.dll");
      ADD_FAILURE() << "loaded";
    } catch (const dbx::EDbxError& E) {
      EXPECT_EQ(E.Code(), dbx::dbxNotCreated);
      EXPECT_STREQ(E.what(), "The driver entry point getSQLDriverScoped failed with code 1");
    }
  }
  EXPECT_EQ(dbx::FindStaticDriver("getSQLDriverScoped"), nullptr);
  // Unregistering another entry point leaves the registration alone.
  dbx::RegisterStaticDriver("getSQLDriverScoped", &FailingEntry);
  dbx::UnregisterStaticDriver("getSQLDriverScoped", &OtherEntry);
  EXPECT_EQ(dbx::FindStaticDriver("getSQLDriverScoped"), &FailingEntry);
  dbx::UnregisterStaticDriver("getSQLDriverScoped", &FailingEntry);
  EXPECT_EQ(dbx::FindStaticDriver("getSQLDriverScoped"), nullptr);
}

// Zeroes the record, then copies at most the message field's size; text that fills the field
// leaves no terminator in it.
dbx::TSQLTraceDesc Record(const std::string& Text, int32_t ClientData) {
  dbx::TSQLTraceDesc D;
  std::memset(&D, 0, sizeof D);
  std::memcpy(D.Message, Text.data(), std::min(Text.size(), sizeof D.Message));
  D.ClientData = ClientData;
  return D;
}

TEST(TraceSinkTest, EachSinkGetsTheRecordsOfItsClientValue) {
  std::vector<std::string> A, B;
  auto SinkB = std::make_unique<dbx::TTraceSink>([&](const std::string& M) { B.push_back(M); });
  dbx::TTraceSink SinkA([&](const std::string& M) { A.push_back(M); });
  // Callback is static and routes each record by its ClientData, so the two sinks need distinct
  // values.
  ASSERT_NE(SinkA.ClientData(), SinkB->ClientData());

  auto R = Record("to a", SinkA.ClientData());
  dbx::TTraceSink::Callback(dbx::cbTrace, &R);
  R = Record("to b", SinkB->ClientData());
  dbx::TTraceSink::Callback(dbx::cbTrace, &R);
  // Another call type, or a record without its terminator: nothing read
  // beyond the message field.
  dbx::TTraceSink::Callback(dbx::cbTrace + 1, &R);
  R = Record(std::string(2000, 'x'), SinkA.ClientData());
  dbx::TTraceSink::Callback(dbx::cbTrace, &R);
  // A sink that is gone receives nothing.
  const int32_t Gone = SinkB->ClientData();
  // Destroying the sink stops its value from being routed; the record sent to Gone afterwards
  // reaches no vector.
  SinkB.reset();
  R = Record("to nobody", Gone);
  dbx::TTraceSink::Callback(dbx::cbTrace, &R);

  ASSERT_EQ(A.size(), 2u);
  EXPECT_EQ(A[0], "to a");
  // The 2000-character record was cut to the field's size, and the sink reads no further than the
  // field, so it receives one field's length of 'x'.
  EXPECT_EQ(A[1], std::string(1024, 'x'));
  EXPECT_EQ(B, std::vector<std::string>{"to b"});
}

}  // namespace
