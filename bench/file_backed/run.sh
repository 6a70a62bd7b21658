#!/bin/sh
# A fit on a file-backed matrix several times larger than the memory its
# process may use: the process runs in a memory cgroup (v1) whose limit
# counts its page cache too, so the file's pages must be dropped and read
# again from disk each sweep. Needs root and a writable
# /sys/fs/cgroup/memory. Writes bench/file_backed/RESULTS.md.
# Usage: sh bench/file_backed/run.sh [N] [P] [LIMIT_MB] [SWEEPS]
set -e
here=$(cd "$(dirname "$0")" && pwd)
N=${1:-10000}
P=${2:-25000}
LIMIT=${3:-400}
SWEEPS=${4:-3}
work=${TMPDIR:-/tmp}/dravik-file-backed
mkdir -p "$work"
Rscript "$here/make.R" "$work" "$N" "$P"
group=/sys/fs/cgroup/memory/dravik_bench_$$
mkdir "$group"
echo $((LIMIT * 1024 * 1024)) > "$group/memory.limit_in_bytes"
# The file's pages leave the page cache (they were charged to whoever
# wrote them), then the whole file is read once, outside the cgroup, for
# the disk's rate (or the host's cache's: this machine is virtual).
sync
dd if="$work/x.bk" iflag=nocache count=0 status=none
start=$(date +%s.%N)
cat "$work/x.bk" > /dev/null
end=$(date +%s.%N)
read_rate=$(awk "BEGIN { print $N * $P * 8 / ($end - $start) / 1e9 }")
dd if="$work/x.bk" iflag=nocache count=0 status=none
limited=$(sh -c "echo \$\$ > $group/cgroup.procs && exec Rscript $here/fit.R $work/x.bk $N $P $work/y.rds $SWEEPS")
peak_group=$(cat "$group/memory.max_usage_in_bytes")
failures=$(cat "$group/memory.failcnt")
rmdir "$group" 2>/dev/null || true
Rscript "$here/report.R" "$here" "$work" "$N" "$P" "$LIMIT" "$SWEEPS" \
  "$read_rate" "$limited" "$peak_group" "$failures"
