# Thin wrapper over scripts/bootstrap.sh and the CMake presets.
#   make demo   the main job: build the launcher and run the demo
#   make test   build with AddressSanitizer + UBSan and run every test
#   make fuzz   build the fuzz targets under clang with libFuzzer and run each FUZZ_SECONDS (60)
.PHONY: demo test bootstrap build bench tsan fuzz clean

bootstrap:
	@scripts/bootstrap.sh

build: bootstrap
	@cmake --preset release >/dev/null
	@cmake --build --preset release

demo: build
	@scripts/demo.sh build/release

test: bootstrap
	@cmake --preset test >/dev/null
	@cmake --build --preset test
	@ctest --preset test

tsan: bootstrap
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

fuzz:
	@scripts/bootstrap.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz.sh build/fuzz

bench: build
	@scripts/bench.sh build/release

clean:
	rm -rf build
