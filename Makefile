# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
SITE    ?= out/horalog
PORT    ?= 8080
MODE    ?= cgi

.PHONY: all deps deps-serve configure build build-serve install run test bench fuzz clean

all: build

# Everything the tests, benchmarks and fuzzing need (database servers, Chromium...).
deps:
	@bash scripts/install-deps.sh test

# What building and serving need, no more.
deps-serve:
	@bash scripts/install-deps.sh serve

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: deps configure
	@cmake --build $(BUILD)

# Only what serves: the program, the setup tool and the PDF and barcode
# helpers (when their libraries were found); no test programs.
build-serve: deps-serve configure
	@cmake --build $(BUILD) --target HoralogWeb horalog-setup \
	  $$(ninja -C $(BUILD) -t targets all | sed -n 's/^\(horalog-pdf\|horalog-barcode\): phony$$/\1/p')

# Lays out an installation in $(SITE); never overwrites its settings or database.
install: build-serve
	@bash scripts/make-install.sh $(BUILD) $(SITE)

run: install
	@MODE=$(MODE) bash deploy/run-lighttpd.sh $(SITE) $(PORT)

test: build
	@bash scripts/run-tests.sh $(BUILD)

# Every figure is of checked responses: a run stops at the first failed one.
bench: build
	@bash bench/all.sh $(BUILD)

# libFuzzer targets in fuzz/, each run for FUZZ_SECONDS (default 60); not part of `make test`.
fuzz: deps
	@bash fuzz/run.sh

clean:
	rm -rf $(BUILD) out
