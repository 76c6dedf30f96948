# The front door: make run, make test, make bench, make build.
BUILD    ?= build
GENERATOR = $(if $(shell command -v ninja),Ninja,Unix Makefiles)
WERROR   ?= OFF
DEPS      = scripts/install-deps.sh

.PHONY: build run test deps-test test-unit bench clean

build:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DSTATERECEIVE_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD)

run:
	bash $(DEPS) build run
	$(MAKE) --no-print-directory build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display here. Start the window on a virtual one with:"; \
		echo "    xvfb-run -a $(BUILD)/StateReceive"; \
		exit 1; \
	fi
	$(BUILD)/StateReceive

test: deps-test
	$(MAKE) --no-print-directory build
	$(MAKE) --no-print-directory test-unit
	$(MAKE) --no-print-directory test-package

deps-test:
	bash $(DEPS) build test

test-unit:
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300

# The Debian package, built in Release in its own folder: $(BUILD)-package/statereceive_<version>_<arch>.deb.
.PHONY: package test-package
package:
	bash $(DEPS) build test
	cmake -S . -B $(BUILD)-package -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DSTATERECEIVE_WERROR=$(WERROR) \
		-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	cmake --build $(BUILD)-package --target StateReceive
	cd $(BUILD)-package && cpack -G DEB

# Installs the package into a scratch root (or, as root in CI, on the machine) and checks it.
test-package: package
	bash scripts/test-package.sh $(BUILD)-package

bench:
	bash $(DEPS) build bench
	cmake -S . -B $(BUILD)-bench -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DSTATERECEIVE_BENCH=ON >/dev/null
	cmake --build $(BUILD)-bench
	bash bench/run.sh $(BUILD)-bench

# A picture of the window with a few pushes in it, for the README: docs/screenshot.png.
.PHONY: demo
demo:
	bash $(DEPS) build demo
	$(MAKE) --no-print-directory build
	BUILD=$(BUILD) bash scripts/screenshot.sh

clean:
	rm -rf $(BUILD) $(BUILD)-*
