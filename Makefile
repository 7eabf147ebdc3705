# Shortcuts; the scripts in scripts/ do the work.
.PHONY: run test deps build bench fuzz screenshot clean
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
deps:
	bash scripts/deps.sh
build: deps
	cmake --preset release && cmake --build --preset release
bench: build
	bash scripts/bench.sh
fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)
screenshot: build
	bash scripts/screenshot.sh
clean:
	rm -rf build
