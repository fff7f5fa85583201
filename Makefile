# Front door of the build: CMake does the work in build/ (optimised) and
# build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer).
BUILD      ?= build
ASAN_BUILD ?= build-asan
# ThreadSanitizer, for tickdec's threads alone.
TSAN_BUILD ?= build-tsan
# make install PREFIX=/usr DESTDIR=/tmp/stage: DESTDIR (from the command
# line or the environment) is put before every installed path.
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Warnings are errors in the test builds (and in what they build first).
WERROR     ?= OFF

.PHONY: all deps demo test test-release test-asan test-tsan bench install uninstall clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDECIMON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@sh scripts/ensure-deps.sh

demo: all
	./$(BUILD)/tickdec < examples/quotes.txt

test: test-release test-asan test-tsan

test-release test-asan test-tsan: WERROR = ON

test-release: all
	@sh scripts/ensure-deps.sh tmux parallel strace acl
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@sh scripts/ensure-deps.sh tmux parallel strace acl
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDECIMON_SANITIZE=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Only tickdec runs threads: its thread tests, and what they run, are built.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDECIMON_SANITIZE_THREADS=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target cli_threads_test
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^cli\.TickdecThreads\.'

bench: all
	@sh scripts/ensure-deps.sh time
	cmake --build $(BUILD) --target bench_run

install: all
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Removes what the last install from $(BUILD) wrote, as its manifest lists
# it; give it the DESTDIR of that install.
uninstall:
	cmake --build $(BUILD) --target uninstall

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
