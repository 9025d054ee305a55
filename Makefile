# Brelux: the two commands of the README (make run, make test) and their helpers.
# Every package the project needs is installed here, never by hand.

PACKAGES := g++ make cmake pkg-config zlib1g-dev libpng-dev libsdl2-dev libncurses-dev \
            console-data console-setup-linux libgtest-dev libgmock-dev libbenchmark-dev \
            hp2xx tmux clang libclang-rt-14-dev clang-format clang-tidy xvfb xdotool \
            desktop-file-utils openbox emscripten chromium \
            nlohmann-json3-dev librsvg2-bin
PREFIX   ?= /usr/local
JOBS     ?= $(shell nproc)
BUILD    := build
ASAN     := build-asan
BENCHDIR := build-bench
FUZZDIR  := build-fuzz
WEBDIR   := build-web
export ASAN_OPTIONS  := halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1

.PHONY: all deps build run web test test-plain test-asan test-fuzz fuzz-build bench fuzz soak install format lint clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"; \
	  else echo "Missing packages:$$missing. Install them as root (apt-get install$$missing)."; exit 1; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing || \
	  { echo "Could not install:$$missing"; exit 1; }; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/brelux

# The browser version: brelux.html and what it loads, served from $(WEBDIR) by any static server.
web: deps
	JOBS=$(JOBS) tools/webbuild.sh $(CURDIR)/$(WEBDIR)

test: deps test-plain test-asan test-fuzz

test-plain: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DBRELUX_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest -j $(JOBS) --output-on-failure --timeout 900

bench: deps
	cmake -S . -B $(BENCHDIR) -DCMAKE_BUILD_TYPE=Release -DBRELUX_TESTS=OFF -DBRELUX_BENCHMARKS=ON
	cmake --build $(BENCHDIR) -j $(JOBS)
	@for b in $(BENCHDIR)/bench_*; do echo "== $$b"; $$b || exit 1; done

FUZZTIME ?= 600
FUZZTESTTIME ?= 30
# Runs every fuzz target for $(1) seconds from its seeds; a crash, leak, hang (10 s) or
# sanitizer report ends the run with an error. Artifacts stay in the fuzz build directory.
fuzz-run = @for f in $(FUZZDIR)/fuzz_*; do n=$$(basename $$f); \
	  mkdir -p $(FUZZDIR)/corpus-$$n $(FUZZDIR)/artifacts-$$n; \
	  echo "== $$n for $(1) s"; \
	  $$f -max_total_time=$(1) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZDIR)/artifacts-$$n/ \
	    $(FUZZDIR)/corpus-$$n fuzz/seeds/$${n\#fuzz_} > $(FUZZDIR)/$$n.log 2>&1 \
	  || { tail -n 60 $(FUZZDIR)/$$n.log; echo "$$n failed (log: $(FUZZDIR)/$$n.log)"; exit 1; }; \
	  tail -n 12 $(FUZZDIR)/$$n.log | grep -E "^(Done|stat::number_of_executed_units)" || true; done

fuzz-build:
	cmake -S . -B $(FUZZDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELUX_TESTS=OFF -DBRELUX_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZDIR) -j $(JOBS)

test-fuzz: fuzz-build
	$(call fuzz-run,$(FUZZTESTTIME))

fuzz: deps fuzz-build
	$(call fuzz-run,$(FUZZTIME))

# The random-input soak of the sanitizer build with $(SOAKEVENTS) events per case instead of the
# ordinary run's few ten thousand; a fault is reported with its seed and a shortened key script.
# SOAKSEED picks other sequences (0 is the ordinary run's).
SOAKEVENTS ?= 500000
SOAKSEED ?= 0
soak: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DBRELUX_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && BRELUX_SOAK_EVENTS=$(SOAKEVENTS) BRELUX_SOAK_SEED=$(SOAKSEED) ctest -R '^Seeds/Soak[.]' -j $(JOBS) --output-on-failure --timeout 86400

# The program looks for its installed help pages under the prefix it was built with, so the
# build is configured with PREFIX before it is installed there.
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

# Formats the C++ files that differ from main (committed on this branch, changed or new in the
# work tree) with .clang-format; `make format ALL=1` formats every C++ file of the tree.
FORMAT_GLOBS := '*.cpp' '*.h'
format:
	@if [ -n "$(ALL)" ]; then files=$$(git ls-files -- $(FORMAT_GLOBS)); \
	else base=$$(git merge-base main HEAD) && \
	  files=$$( { git diff --name-only --diff-filter=ACMR $$base -- $(FORMAT_GLOBS); \
	              git ls-files --others --exclude-standard -- $(FORMAT_GLOBS); } | sort -u); fi; \
	if [ -z "$$files" ]; then echo "Nothing to format"; exit 0; fi; \
	echo "$$files" | xargs clang-format -i --style=file && echo "Formatted:" $$files

# clang-tidy with .clang-tidy over every source of src/ (the build's compile commands); any
# finding fails. (clang-tidy's count of the warnings it suppressed in system headers is left out.)
# The browser build's sources (web/ directories) are not in this build's compile commands.
lint: $(BUILD)/CMakeCache.txt
	@find src -name '*.cpp' -not -path '*/web/*' | sort | xargs -P $(JOBS) -n 1 clang-tidy -p $(BUILD) --quiet \
	  > $(BUILD)/lint.txt 2> $(BUILD)/lint-errors.txt; status=$$?; \
	  cat $(BUILD)/lint.txt; grep -v 'warnings\? generated\.$$' $(BUILD)/lint-errors.txt; \
	  if [ $$status -ne 0 ]; then echo "make lint: findings above"; exit 1; fi
	@echo "make lint: no findings"

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHDIR) $(FUZZDIR) $(WEBDIR)
