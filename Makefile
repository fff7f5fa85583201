# Front door of the build: CMake does the work in build/ (optimised) and
# build-asan/ (AddressSanitizer and UndefinedBehaviorSanitizer).
BUILD      ?= build
ASAN_BUILD ?= build-asan
# ThreadSanitizer, for tickdec's threads alone.
TSAN_BUILD ?= build-tsan
# The engine's tests built with the portable loop that classifies the input.
PORTABLE_BUILD ?= build-portable
# The whole tree built with clang, and the engine's and tickdec's tests run
# on it: a second compiler finds warnings and undefined behaviour the first
# lets through.
CLANG_BUILD ?= build-clang
# make install PREFIX=/usr DESTDIR=/tmp/stage: DESTDIR (from the command
# line or the environment) is put before every installed path.
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Warnings are errors in the test builds (and in what they build first).
WERROR     ?= OFF

# Debian packages beside cmake, g++ and make: the editor's terminal needs
# ncurses; the tests need GoogleTest, tmux (the terminal), GNU parallel,
# openssh and rsync (tickdec-parallel on this machine and over ssh), strace,
# acl and fuse2fs (the editor's saves), clang with its libFuzzer runtime
# (the fuzzer), mandoc and groff (the manual pages), pandas (the Python
# module's test of it). The Python module needs pybind11 and Python's
# headers; make builds it where they are installed, make python installs
# them. Each target installs what it needs before it configures.
PROGRAM_PACKAGES = libncurses-dev
PYTHON_PACKAGES  = pybind11-dev python3-dev
TEST_PACKAGES    = tmux parallel openssh-server openssh-client rsync strace acl fuse2fs \
                   clang libclang-rt-dev mandoc groff-base python3-pandas
PACKAGES         = $(PROGRAM_PACKAGES) libgtest-dev

.PHONY: all deps demo python test test-release test-asan test-tsan test-portable test-clang bench install uninstall clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@sh scripts/ensure-deps.sh $(PACKAGES)

# The Python module decimon, in $(BUILD)/python (PYTHONPATH=$(BUILD)/python).
python: PACKAGES = $(PROGRAM_PACKAGES) $(PYTHON_PACKAGES)
python: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDECIMON_PYTHON=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target decimon

# The demo builds tickdec alone, without the test framework.
demo: PACKAGES = $(PROGRAM_PACKAGES)
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDECIMON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target tickdec
	./$(BUILD)/tickdec < examples/quotes.txt

test: test-release test-asan test-tsan test-portable test-clang

test-release test-asan test-tsan test-portable test-clang: WERROR = ON
test-release test-asan test-tsan test-clang: PACKAGES += $(TEST_PACKAGES)
test-release: PACKAGES += $(PYTHON_PACKAGES)

test-release: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDECIMON_SANITIZE=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Only tickdec runs threads: its thread tests, and what they run, are built.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DDECIMON_SANITIZE_THREADS=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target cli_threads_test cli_threads_run_test
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^cli\.TickdecThreads\.'

# Machines without SSE2 run the plain loop that classifies the input:
# the engine's tests run once more on a build that takes it.
test-portable: deps
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDECIMON_PORTABLE_CLASSIFY=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target engine_tests classified_text_tests classified_text_plain_tests classified_text_sse2_tests
	cd $(PORTABLE_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^engine\.' -E '^engine\.fuzz'

test-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDECIMON_WERROR=$(WERROR)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^(engine|cli)\.' -E '^engine\.fuzz'

bench: PACKAGES += time
bench: all
	cmake --build $(BUILD) --target bench_run

# make install takes the programs from $(BUILD) as make, make test or make
# demo left it, building only what is missing there; in a fresh tree it
# configures $(BUILD) as the demo does, without the test framework.
install: PACKAGES = $(PROGRAM_PACKAGES)
install: deps
	test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDECIMON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target tickdec decm_w
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# Removes what the last install from $(BUILD) wrote, as its manifest lists
# it; give it the DESTDIR of that install.
uninstall:
	cmake --build $(BUILD) --target uninstall

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(PORTABLE_BUILD)
