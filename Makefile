# The two entry points: `make run` and `make test`. Each does every set-up step
# itself on a fresh Debian 12 machine (as root, or through sudo).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps npm-deps configure build test run clean

all: build

deps:
	@bash scripts/instalar-dependencias.sh

# The front end and the Node sidecars install exactly what their lockfiles pin.
npm-deps:
	@for d in ui sidecar; do \
	  if [ -f $$d/package-lock.json ] && [ ! $$d/node_modules/.package-lock.json -nt $$d/package-lock.json ]; then \
	    (cd $$d && npm ci --no-audit --no-fund) || exit 1; \
	  fi; \
	done

configure: deps npm-deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/probar.sh $(BUILD)

# Only the program: the Node scripts beside it are linked when configuring.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovik-lunvare
	@$(BUILD)/src/arranque/tovik-lunvare

clean:
	rm -rf $(BUILD)
