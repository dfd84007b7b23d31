#!/bin/bash -eu
# SPDX-License-Identifier: MIT
# build.sh: builds the fuzz targets under the build contract of the public
# continuous-fuzzing services (OSS-Fuzz, ClusterFuzzLite). It reads
#   CC, CXX, CFLAGS, CXXFLAGS  the compilers and the flags of the engine and
#                              the sanitizer (CFLAGS and CXXFLAGS carry
#                              -fsanitize=fuzzer-no-link and the sanitizer)
#   LIB_FUZZING_ENGINE         what a target links for its engine
#   SANITIZER                  address, undefined or coverage
#   SRC                        the sources: this tree is $SRC/tr917, unless
#                              the script runs from the top of a checkout
#   WORK                       a folder for the build ($WORK/tr917-build)
#   OUT                        where it leaves, for each target, the binary,
#                              <target>_seed_corpus.zip (fuzz/corpus and
#                              fuzz/regressions), <target>.dict and
#                              <target>.options (libFuzzer's max_len of
#                              scripts/fuzz)
# Only the targets and what they link are built (TR917_FUZZ_ONLY). The
# sanitizer comes from the flags alone; the build adds none of its own.
# Run here by tests/oss_fuzz/check-build-contract.

for variable in CC CXX CFLAGS CXXFLAGS LIB_FUZZING_ENGINE SANITIZER SRC WORK OUT; do
  if [ -z "${!variable+set}" ]; then
    echo "build.sh: $variable is not set (the build contract sets CC, CXX, CFLAGS, CXXFLAGS, LIB_FUZZING_ENGINE, SANITIZER, SRC, WORK, OUT)" >&2
    exit 2
  fi
done

cxxflags=$CXXFLAGS
case "$SANITIZER" in
  address|coverage) ;;
  # The module's code is built without RTTI, which the vptr check needs.
  undefined) cxxflags="$cxxflags -fno-sanitize=vptr" ;;
  *)
    echo "build.sh: SANITIZER '$SANITIZER' is not supported (valid: address, undefined, coverage)" >&2
    exit 2 ;;
esac

if [ -f fuzz/oss-fuzz/build.sh ] && [ -f CMakeLists.txt ]; then
  tree=$PWD
else
  tree=$SRC/tr917
fi
build=$WORK/tr917-build
targets=(parameter_request initialize reg_file)
declare -A max_len=([parameter_request]=1024 [initialize]=4096 [reg_file]=4096)

cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DTR917_TARGET=native -DTR917_SANITIZE=OFF -DTR917_TESTS=OFF \
  -DTR917_FUZZ=ON -DTR917_FUZZ_ONLY=ON -DTR917_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" >/dev/null
cmake --build "$build" -j "${TR917_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

mkdir -p "$OUT"
for t in "${targets[@]}"; do
  cp "$build/fuzz/fuzz_$t" "$OUT/fuzz_$t"
  cp "$tree/fuzz/dictionaries/$t.dict" "$OUT/fuzz_$t.dict"
  printf '[libfuzzer]\nmax_len = %s\n' "${max_len[$t]}" >"$OUT/fuzz_$t.options"
  rm -f "$OUT/fuzz_${t}_seed_corpus.zip"
  seeds=("$tree/fuzz/corpus/$t")
  [ -d "$tree/fuzz/regressions/$t" ] && seeds+=("$tree/fuzz/regressions/$t")
  (cd "$tree" && zip -q -r -j "$OUT/fuzz_${t}_seed_corpus.zip" "${seeds[@]#"$tree/"}")
done
