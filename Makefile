# The README's commands. Each installs what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-plain test-sanitized test-qt6 demo bench fuzz deb clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Opens the window.
run: build
	$(BUILD)/src/kestrane

# Both runs, the sanitized one even when the plain one failed; fails at the end
# when either did. CTEST_ARGS goes to ctest, such as -L quick for the quick suites.
CTEST_ARGS ?=
test:
	@failed=""; \
	$(MAKE) --no-print-directory test-plain || failed="$$failed test-plain"; \
	$(MAKE) --no-print-directory test-sanitized || failed="$$failed test-sanitized"; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed"; exit 1; fi

# ctest shows the output of failed suites only; this counts what the others skipped, and why.
SKIPPED = sed -n 's/^SKIP *: [^(]*([^)]*) /skipped: /p' Testing/Temporary/LastTest.log | sort | uniq -c

test-plain: build
	@cd $(BUILD) && { QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); \
	  status=$$?; $(SKIPPED); exit $$status; }

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
# any report fails the run.
test-sanitized: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && { QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS); status=$$?; $(SKIPPED); exit $$status; }

# The same sources built with Qt 6 in $(QT6_BUILD), without sanitizers; runs
# the quick suites there (CTEST_ARGS replaces -L quick).
QT6_BUILD ?= build-qt6
test-qt6: deps
	cmake -S . -B $(QT6_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_QT=6
	cmake --build $(QT6_BUILD) -j $(JOBS)
	@cd $(QT6_BUILD) && { QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) $(or $(CTEST_ARGS),-L quick); \
	  status=$$?; $(SKIPPED); exit $$status; }

demo: build
	@rm -rf demo-output && mkdir demo-output
	$(BUILD)/src/kestrane-cli --output demo-output --title "The Lighthouse Keeper" --language fr examples/lighthouse.srt
	@echo "The subtitle folder is in demo-output/:" && ls -d demo-output/*/

# Release build, generated inputs (in bench-data/), and a table of times and
# peak memory against the I/O floors. BENCH_RUNS sets the runs per case;
# BENCH_CASES picks cases by name or pattern (see bench/run.sh), all by default.
BENCH_RUNS ?= 5
BENCH_CASES ?=
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_BENCH=ON -DKESTRANE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench bench-data $(BENCH_RUNS) "$(BENCH_CASES)"

# libFuzzer targets built with clang, AddressSanitizer and UBSan, each run
# for FUZZ_SECONDS; a crash, hang or sanitizer report fails the run.
FUZZ_SECONDS ?= 300
fuzz: deps
	@scripts/install-deps --fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_FUZZ=ON -DKESTRANE_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The Debian package, in $(DEB_BUILD): a Release build with Debian's hardening
# flags, packaged by CPack, then checked by appstreamcli and lintian (an error
# or warning fails) and installed into an empty root by tests/package.sh.
DEB_BUILD ?= build-deb
deb: deps
	@scripts/install-deps --deb
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	  CXXFLAGS="$$CXXFLAGS $$CPPFLAGS" cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRANE_BUILD_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	appstreamcli validate --no-net dist/*.metainfo.xml
	lintian --fail-on error,warning --display-info $(DEB_BUILD)/*.deb
	tests/package.sh "$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(DEB_BUILD)/CMakeCache.txt)" $(DEB_BUILD)/*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(QT6_BUILD) $(DEB_BUILD) build-bench bench-data demo-output
