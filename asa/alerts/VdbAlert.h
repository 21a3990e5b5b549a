// Server alerts: TAsaAlert receives the short messages other connections
// post through the server's alert procedures, on a worker thread with a
// connection of its own, and hands each to the main thread as an event.
#pragma once

#include "asa/alerts/VdbAlert.Exception.h"
#include "asa/alerts/VdbAlert.Alert.h"
#include "asa/alerts/VdbAlert.Thread.h"

namespace vdb::VdbAlert {

// Registers TAsaAlert for form files and on the palette page "VantorDB";
// idempotent. Every TAsaAlert calls it when it is created.
void Register();

}  // namespace vdb::VdbAlert
