# The two commands of the README, each doing all its own set-up:
#   make demo    install what is missing, build, prepare demo/host, run the main job
#   make check   install what is missing, build with tests, run every test
#                (and the unit tests again under AddressSanitizer and UBSan)
PREFIX   ?= /usr/local
DESTDIR  ?=
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo check check-unit check-asan install bench clean

all: build

deps:
	@sh scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@sh scripts/demo $(BUILD)

# The tests pick the display they need; a developer's NO_COLOR must not turn
# every unit test's display monochrome.
check: build
	@cd $(BUILD) && env -u NO_COLOR ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory check-asan

check-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@cd $(ASAN) && env -u NO_COLOR ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L unit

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
	rm -rf $(BUILD) $(ASAN)
