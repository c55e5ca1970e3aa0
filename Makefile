# The two commands of the README, plus the rest of the developer loop.
JOBS ?= $(shell scripts/jobs)
BUILD ?= build

.PHONY: deps demo test test-tsan test-release fuzz fuzz-check bench configure-release build-release build-asan build-tsan \
  clean format

deps:
	@bash scripts/install-deps

configure-release: deps
	@cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build-release: configure-release
	@cmake --build $(BUILD)/release -j $(JOBS)

# clang, so the fuzz targets link against the same instrumented libraries as the tests.
build-asan: deps
	@cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DSPROUT_SANITIZE=ON -DSPROUT_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)

build-tsan: deps
	@cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DSPROUT_TSAN=ON >/dev/null
	@cmake --build $(BUILD)/tsan -j $(JOBS) --target threaded_tests

demo: build-release
	@$(BUILD)/release/sprout demo

test: build-asan
	@cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Only the tests that start threads of their own (label "threaded") run under the thread sanitizer.
test-tsan: build-tsan
	@cd $(BUILD)/tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -L threaded

# The unit tests again in an optimised build without sanitizers: a reused address, a read of
# memory the sanitizers would have filled, or a fault of the optimiser's making shows here.
test-release: configure-release
	@cmake --build $(BUILD)/release -j $(JOBS) --target test_binaries
	@cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS) -L '^(unit|threaded)$$'

# Open-ended: a random seed and a corpus that grows from run to run.
fuzz: build-asan
	@bash scripts/run-fuzzers $(BUILD)/asan

# The same decision on every run: the corpus and past findings, then a fixed number of inputs
# from a fixed seed.
fuzz-check: build-asan
	@bash scripts/run-fuzzers --fixed $(BUILD)/asan

bench: build-release
	@bash scripts/run-benchmarks $(BUILD)/release

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
