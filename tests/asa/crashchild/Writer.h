// What every writer a crash test kills shares: its arguments, its session
// and the report of each commit on the report pipe.
//
//   <writer> <library> <database> <first number> <report fd>
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "asa/VdbAsa.h"

namespace crashwriter {

// Writes Last (8 bytes) to the report pipe; a parent that is gone ends the
// writer.
inline void Report(int Fd, int64_t Last) {
  const char* P = reinterpret_cast<const char*>(&Last);
  size_t Left = sizeof Last;
  while (Left > 0) {
    ssize_t N = write(Fd, P, Left);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) std::exit(3);
    P += N;
    Left -= static_cast<size_t>(N);
  }
}

// Connects as DBA to the database with the library of the arguments and runs
// Write with the session, the first number and the report descriptor.
// Answers the exit code.
inline int Main(int argc, char** argv, const std::function<void(vdb::TAsaSession&, int64_t, int)>& Write) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s library database first-number report-fd\n", argv[0]);
    return 2;
  }
  try {
    vdb::TAsaSession S(nullptr);
    S.SetLibraryFile(argv[1]);
    S.SetServerType(vdb::stServer);
    S.SetLoginDatabase(argv[2]);
    S.SetLoginUser("DBA");
    S.SetLoginPassword("SQL");
    S.SetWantExceptions(true);
    S.Open();
    Write(S, std::strtoll(argv[3], nullptr, 10), std::atoi(argv[4]));
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", argv[0], E.what());
    return 1;
  }
}

}  // namespace crashwriter
