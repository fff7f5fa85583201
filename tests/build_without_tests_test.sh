#!/bin/sh
# The programs build without the test framework, in a fresh build folder
# with the tests off, where looking for GoogleTest at all would be an
# error; make install then installs them from that folder, building nothing
# again, and needs no GoogleTest either.
#   build_without_tests_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build=$2
stage=$build/stage
prefix=/opt/decimon

fail() {
  echo "$*" >&2
  exit 1
}

rm -rf "$build"
cmake -S "$source_dir" -B "$build" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DDECIMON_WERROR=ON >/dev/null ||
  fail "configuring without the tests failed"
cmake --build "$build" -j 2 --target tickdec decm_w >/dev/null ||
  fail "building without the tests failed"
for program in tickdec decm_w; do
  [ -x "$build/$program" ] || fail "no $build/$program"
done

built=$build/built
touch "$built"
# The file times must tell a rebuild from none.
sleep 1
make -C "$source_dir" install BUILD="$build" JOBS=2 PREFIX="$prefix" \
  DESTDIR="$stage" >"$build/install.log" 2>&1 ||
  fail "make install failed: $(cat "$build/install.log")"
rebuilt=$(find "$build" -newer "$built" \( -name '*.o' -o -name tickdec -o -name decm_w \) \
  ! -path "$stage/*")
[ -z "$rebuilt" ] || fail "make install built again: $rebuilt"
for file in bin/tickdec bin/decm_w bin/tickdec-parallel share/man/man1/tickdec.1 \
  share/man/man1/tickdec-parallel.1 share/man/man1/decm_w.1; do
  [ -f "$stage$prefix/$file" ] || fail "make install did not install $file"
done
rm -rf "$build"
