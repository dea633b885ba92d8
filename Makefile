# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	bash scripts/deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS) -- -l $(JOBS)

run: build
	$(BUILD)/QuarlDesk/Contents/bin/quarl-desk

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen TZ=UTC LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 \
		ctest --output-on-failure -j $(JOBS)

bench: build
	@failed=0; for b in $(BUILD)/bench/bench_*; do \
		[ -f "$$b" ] && [ -x "$$b" ] || continue; \
		echo "== $$b"; scripts/run-test "$$b" || { echo "** $$b missed a goal or failed"; failed=1; }; \
	done; exit $$failed

# Only the libFuzzer targets and what they link, built with clang (see fuzz/README.md).
fuzz:
	bash scripts/deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DQUARL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD)
