#!/bin/sh
# Runs the test suite against the package built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then under valgrind memcheck together with
# interrupted fits, and fails on any error or leak in the package's frames.
#
#   tools/sanitize.sh [asan|valgrind|all]      (default: all)
#
# SANITIZE_DIR (default .sanitize) holds the two builds and the logs. R is
# not built with the sanitizers and keeps some memory to the end, so
# LeakSanitizer and valgrind reports are kept only when a stack passes
# through our code; R's own reports are counted and listed, not failed on.
set -eu

what=${1:-all}
root=$(cd "$(dirname "$0")/.." && pwd)
out=${SANITIZE_DIR:-$root/.sanitize}
mkdir -p "$out"
cd "$root"

# Frames of our code: the shared object, or a source file of src/.
ours="dravik\\.so|_dravik_|dravik::|$(cd src && ls *.cpp *.h | sed 's/\./\\./g' | paste -sd'|' -)"
failed=0

# Builds from a copy of the sources, so that the working tree's objects are
# left alone.
build() {  # build <library> [<Makevars file>]
  rm -rf "$1" "$1.src" && mkdir -p "$1" "$1.src"
  tar -cf - --exclude=.git --exclude=.sanitize --exclude=check \
    --exclude='src/*.o' --exclude='src/*.so' . | tar -xf - -C "$1.src"
  R_MAKEVARS_USER=${2:-/dev/null} R CMD INSTALL --no-multiarch \
    --no-test-load -l "$1" "$1.src" > "$1.install.log" 2>&1 ||
    { tail -30 "$1.install.log"; exit 1; }
}

# Prints the blocks of a sanitizer or valgrind log (blocks end at a blank
# line once the "==pid==" prefix is dropped) that report a problem and
# pass through our frames; exits 1 if there is one.
our_blocks() {  # our_blocks <log> <problem pattern>
  awk -v ours="$ours" -v problem="$2" '
    { line = $0; sub(/^==[0-9]+== ?/, "", line) }
    line == "" {
      if (block ~ problem && block ~ ours) { printf "%s\n", block; n++ }
      block = ""; next
    }
    { block = block line "\n" }
    END {
      if (block ~ problem && block ~ ours) { printf "%s\n", block; n++ }
      exit n > 0
    }' "$1"
}

run_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  san="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  flags="-g -O1 $san"
  printf 'CXXFLAGS = %s\nCXX11FLAGS = %s\nCXX14FLAGS = %s\nCXX17FLAGS = %s\nLDFLAGS = %s\n' \
    "$flags" "$flags" "$flags" "$flags" "$san" > "$out/Makevars-asan"
  build "$out/lib-asan" "$out/Makevars-asan"
  log="$out/asan-suite.log"
  # The runtime must come first, so it is preloaded into R; child R
  # processes of the suite inherit it. Leaks are reported at exit;
  # allocations beyond 8 GB fail instead of taking the machine's memory.
  # sed, run by R's start-up script, leaks a byte; its report would garble
  # the output that some tests compare.
  echo "leak:/usr/bin/sed" > "$out/lsan.supp"
  status=0
  LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=8192:detect_stack_use_after_return=0 \
  LSAN_OPTIONS=suppressions=$out/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  R_LIBS="$out/lib-asan" Rscript tools/run-tests.R > "$log" 2>&1 || status=$?
  tail -1 "$log"
  if grep -E "ERROR: AddressSanitizer|runtime error:" "$log"; then
    echo "asan: errors above (full log: $log)"; failed=1
  elif [ "$status" -ne 0 ]; then
    echo "asan: the suite failed under the sanitizers (log: $log)"; failed=1
  fi
  if ! our_blocks "$log" "leak of"; then
    echo "asan: leaks through our code above (log: $log)"; failed=1
  fi
  echo "asan: LeakSanitizer reports in all, ours listed above: $(grep -c 'ERROR: LeakSanitizer' "$log" || true)"
}

valgrind_run() {  # valgrind_run <name> <R arguments...>
  name=$1; shift
  R -d "valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible --num-callers=40 --log-file=$out/valgrind-$name.log" \
    --vanilla --no-echo "$@" > "$out/valgrind-$name.out" 2>&1 || true
  log="$out/valgrind-$name.log"
  if ! our_blocks "$log" "Invalid|uninitialised|Mismatched|overlap|Syscall param|definitely lost in|indirectly lost in|possibly lost in"; then
    echo "valgrind ($name): errors or leaks through our code above (log: $log)"
    failed=1
  fi
  echo "valgrind ($name): $(grep 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //'), all reports"
  grep -E "definitely lost:|indirectly lost:" "$log" | sed 's/^==[0-9]*== /  /'
}

run_valgrind() {
  echo "== valgrind memcheck"
  build "$out/lib-plain"
  export R_LIBS="$out/lib-plain"
  valgrind_run suite -f tools/run-tests.R
  tail -1 "$out/valgrind-suite.out"
  # Fits interrupted at random points, checked for leaks in this process:
  # 2 rounds of the three models, n = 100, p = 200, delays up to 3 s.
  valgrind_run interrupts -f tests/testthat/scripts/interrupted-fits.R \
    --args 2 100 200 3 1
  cat "$out/valgrind-interrupts.out"
  unset R_LIBS
}

case $what in
  asan) run_asan ;;
  valgrind) run_valgrind ;;
  all) run_asan; run_valgrind ;;
  *) echo "usage: $0 [asan|valgrind|all]" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] && echo "sanitize: clean" || echo "sanitize: FAILED"
exit "$failed"
