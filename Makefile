# The two entry points: `make run` and `make test`. Each does every set-up step
# itself on a fresh Debian 12 machine (as root, or through sudo).
BUILD ?= build
JOBS ?= $(shell nproc)

# The tree's own Node (scripts/instalar-node.sh, when the system's is older than 20)
# comes first for every step; a missing folder on PATH is harmless.
export PATH := $(CURDIR)/.herramientas/node/bin:$(PATH)

.PHONY: all deps npm-deps configure build build-asan test run deb clean

all: build

deps:
	@bash scripts/instalar-dependencias.sh
	@bash scripts/instalar-node.sh

# The front end and the Node sidecars install exactly what their lockfiles pin
# (onnxruntime-node keeps to the CPU binaries its package carries: no GPU download).
npm-deps:
	@for d in ui sidecar; do \
	  if [ -f $$d/package-lock.json ] && [ ! $$d/node_modules/.package-lock.json -nt $$d/package-lock.json ]; then \
	    (cd $$d && ONNXRUNTIME_NODE_INSTALL=skip npm ci --no-audit --no-fund) || exit 1; \
	  fi; \
	done

configure: deps npm-deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The program, its tools and the benchmarks; the test binaries (target `pruebas`)
# are built only by `make test` and `make build-asan`.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The sanitizer pass (tests/sanitizadores): its own build folder, run by `make test`
# with ASAN=1, and always under CI.
ASAN ?= $(if $(CI),1,0)
ASAN_BUILD ?= $(BUILD)-asan

# Optimised as the sanitizers advise (-O1), with line tables only for their reports'
# stacks (-g1): a quicker build of the same code paths.
build-asan: configure
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_SANITIZADORES=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target all pruebas

test: build $(if $(filter 1,$(ASAN)),build-asan)
	@cmake --build $(BUILD) -j $(JOBS) --target pruebas
	@JOBS=$(JOBS) TL_ASAN_BUILD=$(if $(filter 1,$(ASAN)),$(ASAN_BUILD)) bash scripts/probar.sh $(BUILD)

# Only the program: the Node scripts beside it are linked when configuring.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovik-lunvare
	@$(BUILD)/src/arranque/tovik-lunvare

# The Debian package of the program, build/tovik-lunvare_<version>_amd64.deb
# (scripts/paquete-deb.sh; scripts/probar-paquete.sh installs and starts it in a fresh
# Debian 12).
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovik-lunvare
	@bash scripts/paquete-deb.sh $(BUILD)

clean:
	rm -rf $(BUILD)
