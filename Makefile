# The commands a newcomer runs: `make demo` and `make test` (see README.md).

# What the demo needs, and nothing more: the compiler and the libraries its
# programs link (libpq's headers too: the server store's module is built with
# the programs, and the demo on a server loads it).
DEMO_PACKAGES := cmake g++ make pkg-config libncurses-dev libsqlite3-dev nlohmann-json3-dev \
                 libcsv-dev libpq-dev
# The demo on a server: a PostgreSQL server of its own.
SERVER_PACKAGES := postgresql
# The rest for the tests: GoogleTest and Google Benchmark, tmux for the
# screen tests, the failover pair, the network namespaces and their faults
# (iproute2, nftables), TLS certificates, and the package's tools
# (dpkg-buildflags and dpkg-shlibdeps, file, lintian, groff for the manual pages).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev tmux openssl \
                 postgresql-15-auto-failover pg-auto-failover-cli iproute2 nftables \
                 dpkg-dev file lintian groff-base
PACKAGES := $(DEMO_PACKAGES) $(SERVER_PACKAGES) $(TEST_PACKAGES)
# What the package's build needs beside the demo's compiler and libraries:
# dpkg-buildflags for Debian's flags and dpkg-shlibdeps for the packages'
# dependencies (dpkg-dev), and file, with which CPack finds the programs
# whose libraries dpkg-shlibdeps reads. No server, no failover engine and
# nothing of the tests: the package's tree is built without them.
DEB_PACKAGES := $(DEMO_PACKAGES) dpkg-dev file
# Only the fuzzers need clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Only the benchmarks need these: the sqlite3 command line (the anchors),
# strace (syncs counted), GNU time (peak memory) and jq (Google Benchmark's
# JSON read into README's tables).
BENCH_PACKAGES := sqlite3 strace time jq
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# What the demo runs: the suite's programs and the tool that makes its files.
DEMO_TARGETS := NA rmutil MN ST demo-setup

.PHONY: all deps demo-deps demo-pg-deps deb-deps fuzz-deps install-missing install-missing-locked build build-sanitize test soak bench fuzz demo-build demo demo-pg demo-reset install deb clean

all: build

# Installs the Debian packages that are missing, and only those. Two makes
# at once (make build and make build-sanitize, say) take turns at the
# package manager, each looking again for what is missing once it has its
# turn; another program that holds dpkg's lock is waited for (DPkg::Lock::Timeout).
APT_LOCK_WAIT := 600
deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(PACKAGES)"

demo-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(DEMO_PACKAGES)"

demo-pg-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(DEMO_PACKAGES) $(SERVER_PACKAGES)"

deb-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(DEB_PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(FUZZ_PACKAGES)"

.PHONY: bench-deps
bench-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(BENCH_PACKAGES)"

MISSING_PACKAGES = missing=""; \
	for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done

install-missing:
	@$(MISSING_PACKAGES); \
	if [ -n "$$missing" ]; then \
	  exec flock -w $(APT_LOCK_WAIT) /var/lock/na-install-missing.lock \
	    $(MAKE) --no-print-directory install-missing-locked WANTED="$(WANTED)"; \
	fi

install-missing-locked:
	@$(MISSING_PACKAGES); \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get -o DPkg::Lock::Timeout=$(APT_LOCK_WAIT) update && \
	  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=$(APT_LOCK_WAIT) install -y \
	    --no-install-recommends $$missing; \
	fi

# Warnings are errors in both builds, and so in CI.
build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNA_WERROR=ON -DNA_TESTS=ON -DNA_BENCHMARKS=ON
	cmake --build build -j$(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNA_SANITIZE=ON -DNA_WERROR=ON
	cmake --build build-sanitize -j$(JOBS)

test: build build-sanitize
	cd build && ctest --output-on-failure -j$(JOBS)
	cd build-sanitize && ctest --output-on-failure -j$(JOBS)

# The long runs: a million random keys through the whole program, then 6,000
# kills while confirming and 600,000 keys of two stations on one file.
soak: build
	RANDOM_OPERATOR_KEYS=350000 RANDOM_OPERATOR_SEEDS=3 build/bin/random_operator_test
	tests/reliability/long_run.sh build 6000 200000 3

# The benchmarks that README.md quotes, with their anchors, as markdown
# tables (bench/run_all.sh); run on a quiet machine.
bench: deps bench-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNA_WERROR=ON -DNA_BENCHMARKS=ON
	bench/run_all.sh build

# The fuzzers, ten minutes each; new inputs stay in build-fuzz/work.
fuzz: fuzz-deps deps
	fuzz/run.sh 600

# The demo and the package need neither GoogleTest nor Google Benchmark: a
# tree that they configure first is without tests and benchmarks (make build
# adds them), and a tree configured before keeps its settings, so that the
# demo and the tests share one tree and the demo rebuilds nothing.
LEAN_CONFIGURE := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNA_WERROR=ON \
                  $(if $(wildcard build/CMakeCache.txt),,-DNA_TESTS=OFF -DNA_BENCHMARKS=OFF)

# Builds only what the demos run, its output in a log that is shown when the
# build fails, so that the menu is the first thing a newcomer sees.
demo-build:
	@mkdir -p build
	@echo "demo: building $(DEMO_TARGETS) (log: build/demo-build.log)"
	@{ cmake -S . -B build $(LEAN_CONFIGURE) && \
	   cmake --build build -j$(JOBS) --target $(DEMO_TARGETS); } >build/demo-build.log 2>&1 || \
	 { tail -n 40 build/demo-build.log; echo "demo: the build failed; the whole log is build/demo-build.log" >&2; exit 1; }

demo: demo-deps
	@$(MAKE) --no-print-directory demo-build
	@demo/run.sh

# The demo suite with its addresses on a private PostgreSQL server.
demo-pg: demo-pg-deps
	@$(MAKE) --no-print-directory demo-build
	@demo/run-pg.sh

demo-reset:
	rm -rf demo-suite
	@demo/run-pg.sh --reset

# rmutil into $(PREFIX)/bin; NA, MN, ST, demo-setup and the server store's
# module into $(PREFIX)/lib/na; the demo's addresses, the manual pages,
# rmutil's completion and the documents under $(PREFIX)/share
# (cmake/Install.cmake). The files are those of the package's build
# (build/package, with Debian's flags), which builds only what it installs;
# the ordinary tree, when this configures it first, is as lean as the demo's.
install: deb-deps
	cmake -S . -B build $(LEAN_CONFIGURE)
	cmake --build build -j$(JOBS) --target package_tree
	cmake --install build/package --prefix "$(PREFIX)" --strip

# The Debian packages of the same files, built as Debian builds its packages:
# build/package/na_<version>_<arch>.deb (the programs) and
# na-pgsql_<version>_<arch>.deb (the server store) (cmake/Package.cmake).
# Only what the package's build needs is installed (DEB_PACKAGES).
deb: deb-deps
	cmake -S . -B build $(LEAN_CONFIGURE)
	cmake --build build -j$(JOBS) --target deb

clean:
	rm -rf build build-sanitize
