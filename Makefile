# The commands a newcomer runs: `make demo` and `make test` (see README.md).

PACKAGES := cmake g++ make pkg-config libncurses-dev libsqlite3-dev nlohmann-json3-dev \
            libcsv-dev libgtest-dev libgmock-dev libbenchmark-dev tmux postgresql libpq-dev
# Only the fuzzers need clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps fuzz-deps install-missing build build-sanitize test soak fuzz demo demo-pg demo-reset clean

all: build

# Installs the Debian packages that are missing, and only those.
deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-missing WANTED="$(FUZZ_PACKAGES)"

install-missing:
	@missing=""; \
	for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$(JOBS)

build-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNA_SANITIZE=ON >/dev/null
	cmake --build build-sanitize -j$(JOBS)

test: build build-sanitize
	cd build && ctest --output-on-failure -j$(JOBS)
	cd build-sanitize && ctest --output-on-failure -j$(JOBS)

# The long runs: a million random keys through the whole program, then 6,000
# kills while confirming and 600,000 keys of two stations on one file.
soak: build
	RANDOM_OPERATOR_KEYS=350000 RANDOM_OPERATOR_SEEDS=3 build/bin/random_operator_test
	tests/reliability/long_run.sh build 6000 200000 3

# The fuzzers, ten minutes each; new inputs stay in build-fuzz/work.
fuzz: fuzz-deps deps
	fuzz/run.sh 600

demo: build
	@demo/run.sh

# The demo suite with its addresses on a private PostgreSQL server.
demo-pg: build
	@demo/run-pg.sh

demo-reset:
	rm -rf demo-suite
	@demo/run-pg.sh --reset

clean:
	rm -rf build build-sanitize
