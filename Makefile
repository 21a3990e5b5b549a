# Thin wrapper over the CMake presets; `make test` is what CI runs.
PRESET ?= release
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test test-asan test-tsan demo demo-pg install docs bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET)

test-asan:
	$(MAKE) test PRESET=asan

test-tsan:
	$(MAKE) test PRESET=tsan

demo: build
	@bash scripts/demo.sh build/$(PRESET)

# The same tour against a temporary PostgreSQL cluster (scripts/demo-pg.sh).
demo-pg: build
	@bash scripts/demo-pg.sh build/$(PRESET)

install: build
	cmake --install build/$(PRESET) --prefix $(or $(PREFIX),/usr/local)

# Reference documentation from the public headers, when doxygen is installed
# (it is not among the packages every build needs).
docs:
	@if command -v doxygen >/dev/null 2>&1; then doxygen docs/Doxyfile && echo "docs: build/docs/html/index.html"; \
	else echo "docs: doxygen is not installed (apt-get install doxygen)" >&2; exit 1; fi

bench: deps
	@bash scripts/install-bench-peers.sh
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	$(if $(SCALE),VDB_BENCH_SCALE=$(SCALE)) bash scripts/bench.sh build/bench

# Builds the libFuzzer targets with clang (preset fuzz) and runs each for
# FUZZ_SECONDS; fails on any crash, leak or sanitizer report.
fuzz: deps
	@bash scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS) $(JOBS)

clean:
	rm -rf build
