# Set-up, demo, tests and checks. R_LIB, when set, is the library the
# package is installed into and loaded from (default: R's own).
# JOBS is the number of compilers run at once while installing.
R ?= R
RSCRIPT ?= Rscript
R_LIB ?=
JOBS ?= 2
LIBFLAG = $(if $(R_LIB),-l $(R_LIB),)
export R_LIBS := $(if $(R_LIB),$(R_LIB):,)$(R_LIBS)

.PHONY: deps install demo test check sanitize bench accuracy realcv

deps:
	sh tools/install-deps.sh

install: deps
	$(if $(R_LIB),mkdir -p $(R_LIB),:)
	MAKEFLAGS="-j$(JOBS)" $(R) CMD INSTALL --preclean --no-multiarch $(LIBFLAG) .

demo: install
	$(RSCRIPT) tools/demo.R

test: install
	$(RSCRIPT) tools/run-tests.R

check:
	sh tools/install-deps.sh check
	rm -rf check && mkdir -p check
	cd check && $(R) CMD build .. && _R_CHECK_FORCE_SUGGESTS_=false $(R) CMD check --as-cran --no-manual dravik_*.tar.gz

# The suite under AddressSanitizer/UBSan and under valgrind (slow: ~25 min).
sanitize: deps
	sh tools/sanitize.sh

# Speed and memory against the bandwidth floor and the peers; writes
# bench/RESULTS.md. The peers go to bench/.peers, apart from the package.
PEERS = $(CURDIR)/bench/.peers
bench: install
	sh bench/install-peers.sh $(PEERS)
	$$($(R) CMD config CC) -O2 -o bench/.bandwidth bench/bandwidth.c
	R_LIBS="$(R_LIBS):$(PEERS)" $(RSCRIPT) bench/run.R

# Selection accuracy against the peers (ACCURACY_ARGS=--quick for a short run)
accuracy: install
	$(RSCRIPT) bench/accuracy/run.R $(ACCURACY_ARGS)

# Prediction on real responses in 5-fold cross-validation against the peers
# (about 15 minutes); writes bench/accuracy/REALCV.md
realcv: install
	sh bench/install-peers.sh $(PEERS)
	R_LIBS="$(R_LIBS):$(PEERS)" $(RSCRIPT) bench/accuracy/realcv.R $(REALCV_ARGS)
