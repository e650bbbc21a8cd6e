# Sourced by scripts/run and scripts/test, so the program a user runs and the
# suite are built alike.

# One compiler for every build: the suite runs on this one, so what users run
# is what was tested.
marigold_compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# ccache keeps repeated builds cheap, precompiled headers included.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# Compiler jobs for <cores> and <available memory in KiB>: one per core and per
# 2 GiB, since a unity batch can take that much; at least one.
marigold_jobs_for() {
  local cores=$1 kib=$2
  local jobs=$((kib / (2 * 1024 * 1024)))
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  [ "$jobs" -lt 1 ] && jobs=1
  echo "$jobs"
}

# CMAKE_BUILD_PARALLEL_LEVEL when set, else what the cores and the memory
# available now (or the cgroup's limit, where lower) allow.
marigold_build_jobs() {
  local level=${CMAKE_BUILD_PARALLEL_LEVEL:-}
  if [ -n "$level" ]; then
    if ! [[ $level =~ ^[1-9][0-9]*$ ]]; then
      echo "CMAKE_BUILD_PARALLEL_LEVEL must be a positive number of jobs, not '$level'" >&2
      return 1
    fi
    echo "$level"
    return
  fi
  local kib limit used
  kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  if [ -r /sys/fs/cgroup/memory.max ] && [ -r /sys/fs/cgroup/memory.current ]; then
    limit=$(cat /sys/fs/cgroup/memory.max)
    used=$(cat /sys/fs/cgroup/memory.current)
    if [[ $limit =~ ^[0-9]+$ ]] && [ $(((limit - used) / 1024)) -lt "$kib" ]; then
      kib=$(((limit - used) / 1024))
    fi
  fi
  marigold_jobs_for "$(nproc)" "${kib:-0}"
}

# Configures <build folder> with the compilers above (CMake starts a folder
# made with others afresh); the remaining arguments go to cmake.
marigold_configure() {
  local build=$1
  shift
  cmake -S . -B "$build" -G Ninja "${marigold_compilers[@]}" "$@"
}
