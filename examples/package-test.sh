#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the query example
# out of tree against it, once through the CMake package and once through
# pkg-config; each program then runs against a new database with the
# installed client library found through PATH.
#   package-test.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VCL_MUTEX_DIR=$tmp
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

# Nothing of the build or source tree may be needed from here on.
for f in include/vantordb/asa/VdbAsa.h include/vantordb/rtl/Variants.h include/vantordb/vdb_esql.h \
         lib/libvdb_asa.a lib/cmake/VantorDB/VantorDBConfig.cmake lib/pkgconfig/vantordb.pc \
         bin/vdbsql bin/vdbinit bin/vdbx bin/dblib7.dll bin/libdbexpvdb.so share/man/man1/vdbsql.1; do
  [ -e "$prefix/$f" ] || { echo "package-test: $f not installed" >&2; exit 1; }
done
if ls "$prefix/include/vantordb/asa/VdbAsa.Adapters.h" >/dev/null 2>&1; then
  echo "package-test: an internal header was installed" >&2
  exit 1
fi

run() {
  "$prefix/bin/vdbinit" -hc min "$tmp/$1.db" >/dev/null
  (cd "$tmp" && PATH="$prefix/bin:$PATH" "$2" "$tmp/$1.db") >"$tmp/$1.out"
  grep -q "^1 Ada 2024-02-29 09:30:00 first visit$" "$tmp/$1.out" || {
    cat "$tmp/$1.out"
    echo "package-test: $1 printed the wrong rows" >&2
    exit 1
  }
}

mkdir "$tmp/cm"
cp "$src/query.cpp" "$tmp/cm/"
sed 's|\.\./query\.cpp|query.cpp|' "$src/package/CMakeLists.txt" >"$tmp/cm/CMakeLists.txt"
cmake -S "$tmp/cm" -B "$tmp/cm/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$tmp/cm.log"
cmake --build "$tmp/cm/build" >>"$tmp/cm.log"
run cmake "$tmp/cm/build/query"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
${CXX:-c++} -o "$tmp/query-pc" "$src/query.cpp" $(pkg-config --cflags --libs vantordb)
run pkgconfig "$tmp/query-pc"
echo "package-test: installed, built with CMake and pkg-config, ran"
