#!/usr/bin/env bash
# Installs the peer libraries the benchmark suite compares against (Qt 6 SQL
# with its SQLite driver, SOCI, SQLiteCpp), only those that are missing,
# through install-deps.sh as the fuzz build asks for clang. Nothing but the
# bench build uses them; the suite skips a peer that is absent.
set -euo pipefail
cd "$(dirname "$0")/.."

# SOCI's Debian headers are configured with Boost (fusion, date_time) but the
# package does not depend on it, hence libboost-dev.
bash scripts/install-deps.sh qt6-base-dev libqt6sql6-sqlite libsoci-dev libboost-dev libsqlitecpp-dev
