# Set-up, demo, tests and checks. R_LIB, when set, is the library the
# package is installed into and loaded from (default: R's own).
# JOBS is the number of compilers run at once while installing.
R ?= R
RSCRIPT ?= Rscript
R_LIB ?=
JOBS ?= 2
LIBFLAG = $(if $(R_LIB),-l $(R_LIB),)
export R_LIBS := $(if $(R_LIB),$(R_LIB):,)$(R_LIBS)

.PHONY: deps install build demo test check sanitize bench accuracy realcv

# The package is installed once and rebuilt only when its sources changed:
# the installed DESCRIPTION (written afresh by every install) is the stamp,
# newer than every source it was built from. When a compiled source changed
# the rebuild starts from scratch (--preclean), as the compiled objects do
# not track the headers they read; when only R code, help or DESCRIPTION
# changed, the objects of the last build are reused.
LIBDIR = $(if $(R_LIB),$(R_LIB),$(shell $(RSCRIPT) -e 'cat(.libPaths()[1])'))
STAMP = $(LIBDIR)/dravik/DESCRIPTION
SOURCES = DESCRIPTION NAMESPACE $(wildcard R/*.R src/*.cpp src/*.c src/*.h \
  src/Makevars* inst/CITATION man/*.Rd)
VIGNETTES = $(wildcard vignettes/*.Rmd)

deps:
	sh tools/install-deps.sh

# the compiled package, as the demo and the tests need it. Installed with
# its debugging information stripped (R compiles with -g): about a tenth of
# the library's size, the same code. `make sanitize` builds its own copy.
build: deps
	@$(MAKE) --no-print-directory $(STAMP)

$(STAMP): $(SOURCES)
	$(if $(R_LIB),mkdir -p $(R_LIB),:)
	MAKEFLAGS="-j$(JOBS)" $(R) CMD INSTALL $(if $(filter src/%,$?),--preclean,) --no-multiarch --strip $(LIBFLAG) .

# the package and its vignettes (built with the installed package, when
# knitr, rmarkdown and pandoc are at hand: `sh tools/install-deps.sh check`)
install: build
	@$(MAKE) --no-print-directory $(LIBDIR)/dravik/doc/index.html

$(LIBDIR)/dravik/doc/index.html: $(VIGNETTES) $(STAMP)
	sh tools/install-vignettes.sh "$(R)" "$(RSCRIPT)" "$(LIBFLAG)"

demo: build
	$(RSCRIPT) tools/demo.R

test: build
	$(RSCRIPT) tools/run-tests.R

# The check installs R's way, unstripped: its registration check reads the
# library's symbol table, which stripping removes.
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
bench: build
	sh bench/install-peers.sh $(PEERS)
	$$($(R) CMD config CC) -O2 -o bench/.bandwidth bench/bandwidth.c
	R_LIBS="$(R_LIBS):$(PEERS)" $(RSCRIPT) bench/run.R

# Selection accuracy against the peers (ACCURACY_ARGS=--quick for a short run)
accuracy: build
	$(RSCRIPT) bench/accuracy/run.R $(ACCURACY_ARGS)

# Prediction on real responses in 5-fold cross-validation against the peers
# (about 15 minutes); writes bench/accuracy/REALCV.md
realcv: build
	sh bench/install-peers.sh $(PEERS)
	R_LIBS="$(R_LIBS):$(PEERS)" $(RSCRIPT) bench/accuracy/realcv.R $(REALCV_ARGS)
