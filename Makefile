# The two commands of the README, each doing all its own set-up:
#   make demo    install what is missing, build, prepare demo/host, run the main job
#   make check   install what is missing, build with tests, run every test
#                (and the unit tests again under AddressSanitizer and UBSan,
#                and the threaded tests under ThreadSanitizer)
# Warnings are errors in every tree (WERROR=OFF to build through them).
PREFIX   ?= /usr/local
DESTDIR  ?=
BUILD    ?= build
ASAN     ?= build-asan
TSAN     ?= build-tsan
JOBS     ?= $(shell nproc)
WERROR   ?= ON
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo check check-unit check-asan check-tsan install bench clean

all: build

deps:
	@sh scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVELTO_WERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@sh scripts/demo $(BUILD)

# The tests pick the display they need; a developer's NO_COLOR must not turn
# every unit test's display monochrome.
check: build
	@cd $(BUILD) && env -u NO_COLOR ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory check-asan
	@$(MAKE) --no-print-directory check-tsan

check-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTO_SANITIZE=ON \
	  -DVELTO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@cd $(ASAN) && env -u NO_COLOR ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L unit

# The unit tests of the programs' threads under ThreadSanitizer: test_talplrpt
# (the response reader) and test_btrieve (the record manager's server, run as
# the real program). Only those are built in that tree; the other binaries'
# tests show as NOT_BUILT and are left out. A race stops the process that has
# it and leaves its report in $(TSAN)/tsan/, which fails the check whichever
# process it was (a test or the record manager). ThreadSanitizer needs
# a fixed address layout on kernels with much address randomisation: setarch
# -R gives one where the system allows it.
TSAN_REPORTS = $(abspath $(TSAN))/tsan
check-tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_TSAN=ON \
	  -DVELTO_WERROR=$(WERROR) >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target test_talplrpt test_btrieve btrieve butil
	@rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	@norandom=; if setarch $$(uname -m) -R true 2>/dev/null; then norandom="setarch $$(uname -m) -R"; fi; \
	  status=0; cd $(TSAN) && env -u NO_COLOR \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$(TSAN_REPORTS)/report" \
	  $$norandom ctest --output-on-failure -j $(JOBS) -L unit -E '_NOT_BUILT$$' || status=1; \
	  if ls $(TSAN_REPORTS)/report.* >/dev/null 2>&1; then cat $(TSAN_REPORTS)/report.*; \
	    echo "ThreadSanitizer: races found (reports above, in $(TSAN_REPORTS))"; status=1; fi; \
	  exit $$status

install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

# make install and install-strip keep their list of files in
# $(BUILD)/installed-files.txt (CMake's own manifest is rewritten by every
# install, cpack's too); make uninstall removes what it lists.
.PHONY: install-strip uninstall deb

install-strip: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

# Removes what the last `make install` from $(BUILD) installed (give the same
# PREFIX and DESTDIR).
uninstall:
	@DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(BUILD)/installed-files.txt -DPREFIX=$(PREFIX) -P cmake/uninstall.cmake

# The Debian package, in $(BUILD)/deb/.
deb: build
	@cd $(BUILD) && cpack -G DEB -B $(abspath $(BUILD))/deb >/dev/null
	@ls $(abspath $(BUILD))/deb/*.deb

bench: build
	@sh scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN)
