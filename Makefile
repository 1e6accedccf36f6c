# make run      builds Vocalyne and opens the welcome script in it, with a local speech service
#               (without a display it renders the script to welcome.wav)
# make test     builds everything and runs the whole test suite with a sound server of its own;
#               a test that skips fails (VOCALYNE_ALLOW_SKIP=1 lets tests skip)
# make package  builds the Debian package vocalyne_<version>_amd64.deb in this folder
# make install  installs under PREFIX (/usr/local)
# All of them install the Debian packages that are missing first (scripts/install-deps).

BUILD  ?= build
JOBS   ?= 2
PREFIX ?= /usr/local
export QT_QPA_PLATFORM ?= offscreen

.PHONY: run test package install deps configure build clean

run: build
	@scripts/run-example $(BUILD)

test: build
	scripts/with-test-audio ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

package: build
	cd $(BUILD) && cpack -G DEB
	cp $(BUILD)/vocalyne_*.deb .

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip
	-update-mime-database $(PREFIX)/share/mime
	-update-desktop-database -q $(PREFIX)/share/applications

build: configure
	cmake --build $(BUILD) -j$(JOBS)

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@scripts/install-deps

clean:
	rm -rf $(BUILD)
