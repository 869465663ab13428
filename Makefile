# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
SITE    ?= out/horalog
PORT    ?= 8080
MODE    ?= cgi

.PHONY: all deps build install run test bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)

# Lays out an installation in $(SITE); never overwrites its settings or database.
install: build
	@bash scripts/make-install.sh $(BUILD) $(SITE)

run: install
	@MODE=$(MODE) bash deploy/run-lighttpd.sh $(SITE) $(PORT)

test: build
	@bash scripts/run-tests.sh $(BUILD)

bench: build
	@for b in sqlite mysql postgresql; do BACKEND=$$b bash bench/run.sh $(BUILD) || exit 1; done
	@bash bench/grid_post.sh $(BUILD)
	@bash bench/datamgr.sh $(BUILD)
	@bash bench/report.sh $(BUILD)
	@bash bench/api.sh $(BUILD)

# libFuzzer targets in fuzz/, each run for FUZZ_SECONDS (default 60); not part of `make test`.
fuzz: deps
	@bash fuzz/run.sh

clean:
	rm -rf $(BUILD) out
