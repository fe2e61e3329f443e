# Shared by the bench scripts: a Release host build of the benchmark programs.
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build="$bench_root/build/bench"
build_bench() {
  cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQR_BUILD_TESTS=OFF -DQR_BUILD_BENCH=ON >/dev/null &&
    cmake --build "$bench_build" -j2 >/dev/null
}
# The programs built, and a scratch folder, $work, removed when the script ends.
bench_setup() {
  build_bench
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
