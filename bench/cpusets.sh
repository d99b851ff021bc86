# Sourced by the benchmark scripts: the CPU sets their per-CPU rows run on.
# cpu_sets prints one set a line, as taskset -c takes it: BENCH_CPU (0 when
# unset), then it and the next CPU where there is one, then every CPU this
# run may use. A BENCH_CPU that is no CPU number of this run ends the script.

# The CPUs this run may use, one per line.
allowed_cpus() {
  taskset -pc $$ | sed 's/.*: *//' | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }'
}

cpu_sets() {
  first=${BENCH_CPU:-0}
  case $first in ''|*[!0-9]*) echo "bench: BENCH_CPU must be a CPU number" >&2; exit 1;; esac
  allowed_cpus | grep -qx "$first" || { echo "bench: CPU $first is not one this run may use" >&2; exit 1; }
  echo "$first"
  allowed_cpus | grep -qx "$((first + 1))" && echo "$first,$((first + 1))"
  taskset -pc $$ | sed 's/.*: *//'
}
