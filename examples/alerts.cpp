// Alerts between two processes: this program subscribes to "orders" with
// TAsaAlert, starts a second copy of itself that posts a message on its own
// connection, and waits for the message with a deadline.
//   alerts DATABASE-FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "asa/VdbAsa.h"
#include "asa/alerts/VdbAlert.h"
#include "rtl/Threads.h"

namespace {

std::unique_ptr<vdb::TAsaSession> Connect(const char* File) {
  auto S = std::make_unique<vdb::TAsaSession>(nullptr);
  S->SetLibraryFile("dblib7.dll");
  S->SetServerType(vdb::stServer);
  S->SetLoginDatabase(File);
  S->SetLoginUser("DBA");
  S->SetLoginPassword("SQL");
  S->Open();
  return S;
}

// The second process: one message, then exit.
int Send(const char* File) {
  auto Session = Connect(File);
  vdb::TAsaAlert Alert(nullptr);
  Alert.SetSession(Session.get());
  Alert.Send("orders", "order 1001 placed", 1001);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "send") return Send(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: alerts DATABASE-FILE\n");
    return 2;
  }
  try {
    auto Session = Connect(argv[1]);
    vdb::TAsaAlert Alert(nullptr);
    Alert.SetSession(Session.get());
    // Names separated by ";"; the worker opens a connection of its own.
    Alert.SetMessageNames("orders");
    bool Got = false;
    // OnReceive runs in the main thread, inside CheckSynchronize below.
    Alert.SetOnReceive([&](vcl::TObject*, const std::string& Name, const std::string& Msg, int32_t Param) {
      std::printf("received %s: %s (%d)\n", Name.c_str(), Msg.c_str(), Param);
      Got = true;
    });
    Alert.Start();
    // A message posted before the subscription holds would not be kept for
    // it: wait until it does, then start the sender.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Alert.Subscribed() && std::chrono::steady_clock::now() < Deadline) vcl::CheckSynchronize(10);
    const pid_t Child = fork();
    if (Child == 0) {
      execl("/proc/self/exe", argv[0], "send", argv[1], static_cast<char*>(nullptr));
      _exit(127);
    }
    while (!Got && std::chrono::steady_clock::now() < Deadline) vcl::CheckSynchronize(10);
    int Status = 0;
    waitpid(Child, &Status, 0);
    Alert.Stop();
    if (!Got || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      std::fprintf(stderr, "alerts: no message arrived\n");
      return 1;
    }
  } catch (const vcl::Exception& E) {
    std::fprintf(stderr, "alerts: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
