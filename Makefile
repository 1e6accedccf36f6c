# make run   builds Vocalyne and opens the welcome script in it, with a local speech service
#            (without a display it renders the script to welcome.wav)
# make test  builds everything and runs the whole test suite
# Both install the Debian packages that are missing first (scripts/install-deps).

BUILD ?= build
JOBS  ?= 2
export QT_QPA_PLATFORM ?= offscreen

.PHONY: run test deps configure build clean

run: build
	@scripts/run-example $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@scripts/install-deps

clean:
	rm -rf $(BUILD)
