#!/usr/bin/env bash
# Installs the library both ways into temporary prefixes and uses each as
# another project would:
# - the build tree under test (static) with the tools, whose installed
#   vortanix-dec and vortanix must decode what the example packs;
# - a shared build of the source tree (BUILD_SHARED_LIBS, the library's
#   components only), whose libvortanix.so must carry the soname and export
#   the public declarations and nothing else.
# Against each, examples/ is built once through find_package(Vortanix) and
# once through pkg-config, and run: the file pack_and_check packs must decode
# back, and find_streams must find it inside a container.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER [EXTRA_FLAGS]
set -euo pipefail

build_dir=$1
source_dir=$2
compiler=$3
extra_flags=${4:-}
examples_dir=$source_dir/examples

work=$(mktemp -d "${TMPDIR:-/tmp}/vortanix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
# Runs a command with its output in a log, shown only when it fails.
logged() {
  local log=$work/$1.log
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# The library directory of a prefix (lib, or lib/<arch> under some prefixes).
libdir_of() {
  local pc
  pc=$(find "$1" -name vortanix.pc -path '*/pkgconfig/*')
  [[ -n $pc ]] || fail "no vortanix.pc under $1"
  dirname "$(dirname "$pc")"
}

# Builds examples/ against the package in prefix $1 into $2, through CMake.
build_with_cmake() {
  logged "configure-$(basename "$2")" cmake -S "$examples_dir" -B "$2" -DCMAKE_PREFIX_PATH="$1" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags"
  logged "build-$(basename "$2")" cmake --build "$2"
}

# Builds examples/ against the package in prefix $1 into $2 with the flags
# pkg-config gives; $3 is --static for a static library.
build_with_pkg_config() {
  local flags
  mkdir -p "$2"
  flags=$(PKG_CONFIG_PATH="$(libdir_of "$1")/pkgconfig" pkg-config ${3:-} --cflags --libs vortanix) ||
    fail "pkg-config found no vortanix in $1"
  for example in pack_and_check find_streams; do
    # shellcheck disable=SC2086  # the flags are words
    logged "cc-$example-$(basename "$2")" "$compiler" -std=c++20 -O2 $extra_flags \
      "$examples_dir/$example.cc" -o "$2/$example" $flags
  done
}

# Runs the examples in $1 and leaves the packed file in $1/packed.vtx.
run_examples() {
  local input=$examples_dir/pack_and_check.cc line found packed_size
  line=$("$1/pack_and_check" "$input" "$1/packed.vtx") || fail "$1/pack_and_check failed"
  [[ $line == "$(wc -c < "$input") -> "*" bytes, widths "*", Vortanix 1.0.0" ]] ||
    fail "unexpected report from $1/pack_and_check: $line"
  # The packed file inside a container, after bytes that hold no magic and
  # before 0xFF padding: it ends with the last word that the decoder
  # fetches, so its extent is its size and the padding is not read.
  printf '%0513d' 0 > "$1/container"
  cat "$1/packed.vtx" >> "$1/container"
  printf '\377\377\377\377\377\377\377' >> "$1/container"
  found=$("$1/find_streams" "$1/container") || fail "$1/find_streams failed"
  packed_size=$(wc -c < "$1/packed.vtx")
  [[ $found == "offset 513: $(wc -c < "$input") bytes, extent $packed_size, 7 after, ok: \"// pack_and_chec\"" ]] ||
    fail "unexpected scan from $1/find_streams: $found"
}

# --- The static library and the tools, from the build under test.
static=$work/static
logged install-static cmake --install "$build_dir" --prefix "$static"
for path in bin/vortanix bin/vortanix-dec share/man/man1/vortanix.1 share/man/man1/vortanix-dec.1 \
            include/vortanix/vortanix.h include/vortanix/version.h include/vortanix/export.h; do
  [[ -e $static/$path ]] || fail "$path was not installed"
done
[[ -n $(find "$static" -name VortanixConfig.cmake) ]] || fail "no VortanixConfig.cmake"
[[ -e $(libdir_of "$static")/libvortanix.a ]] || fail "no libvortanix.a"
[[ -z $(find "$static" -name 'libvortanix.so*') ]] || fail "a static build installed a shared library"
[[ $("$static/bin/vortanix" --version) == "vortanix 1.0.0" ]] || fail "vortanix --version"

# The man pages render without a warning.
if command -v man > /dev/null; then
  for page in vortanix vortanix-dec; do
    warnings=$(MANWIDTH=80 man --warnings -l "$static/share/man/man1/$page.1" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "$page.1: $warnings"
  done
fi

build_with_cmake "$static" "$work/static-cmake"
build_with_pkg_config "$static" "$work/static-pc" --static
input=$examples_dir/pack_and_check.cc
for built in static-cmake static-pc; do
  run_examples "$work/$built"
done
(cd "$work" && "$static/bin/vortanix-dec" static-cmake/packed.vtx unpacked < /dev/null > dec.log) ||
  fail "vortanix-dec failed: $(cat "$work/dec.log")"
cmp -s "$input" "$work/unpacked" || fail "vortanix-dec gives other bytes"
"$static/bin/vortanix" -dc "$work/static-pc/packed.vtx" | cmp -s "$input" - ||
  fail "vortanix -d gives other bytes"

# --- The shared library, built from the source tree with the same compiler.
shared=$work/shared
logged configure-shared cmake -S "$source_dir" -B "$work/shared-build" -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_SHARED_LINKER_FLAGS="$extra_flags" \
  -DVORTANIX_BUILD_TESTS=OFF -DVORTANIX_BUILD_BENCH=OFF -DVORTANIX_BUILD_FUZZ=OFF
logged build-shared cmake --build "$work/shared-build" --target vortanix_shared \
  --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
for component in library development; do
  logged "install-$component" cmake --install "$work/shared-build" --prefix "$shared" \
    --component "$component"
done
[[ ! -e $shared/bin ]] || fail "the library's components installed the tools"
libdir=$(libdir_of "$shared")
[[ -z $(find "$shared" -name '*.a') ]] || fail "a shared build installed static libraries"
[[ -L $libdir/libvortanix.so ]] || fail "no link name libvortanix.so"
[[ $(readelf -d "$libdir/libvortanix.so" | sed -nE 's/.*soname: \[(.*)\]/\1/p') == libvortanix.so.1 ]] ||
  fail "libvortanix.so has not the soname libvortanix.so.1"

# What it exports: each public declaration marked VORTANIX_API, and nothing
# else (no other function of the library, no copy of a std template). A
# function declared at namespace scope without the mark would be missing
# from the shared library, so the header is checked for one too.
header=$shared/include/vortanix/vortanix.h
unmarked=$(grep -E '^[A-Za-z].*[A-Za-z0-9_]\(' "$header" |
  grep -vE '^(VORTANIX_API|inline|constexpr|template|namespace|class|struct|enum|using) ' || true)
[[ -z $unmarked ]] || fail "declared without VORTANIX_API: $unmarked"
mapfile -t api < <(sed -nE 's/^VORTANIX_API [^(]*[ &*]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p
  s/^class VORTANIX_API ([A-Za-z_][A-Za-z0-9_]*).*/\1/p' "$header")
(( ${#api[@]} > 0 )) || fail "no VORTANIX_API declaration in $header"
exported=$(nm -D --defined-only -C "$libdir/libvortanix.so" | cut -d' ' -f3-)
names=$(IFS='|'; echo "${api[*]}")
foreign=$(sed -E 's/^(typeinfo name for|typeinfo for|vtable for) //' <<< "$exported" |
  grep -vE "^vortanix::($names)(\(|::|$)" || true)
[[ -z $foreign ]] || fail "libvortanix.so exports what is not its API: $foreign"
for name in "${api[@]}"; do
  grep -qE "vortanix::$name(\(|$)" <<< "$exported" || fail "libvortanix.so does not export $name"
done

build_with_cmake "$shared" "$work/shared-cmake"
build_with_pkg_config "$shared" "$work/shared-pc"
for built in shared-cmake shared-pc; do
  readelf -d "$work/$built/pack_and_check" | grep -q 'NEEDED.*\[libvortanix.so.1\]' ||
    fail "$built/pack_and_check is not linked against libvortanix.so.1"
  LD_LIBRARY_PATH=$libdir run_examples "$work/$built"
  cmp -s "$work/$built/packed.vtx" "$work/static-cmake/packed.vtx" ||
    fail "$built packs other bytes than the static library"
done
echo "install_test: installed static and shared, built the examples through CMake and pkg-config," \
  "decoded the file and found it in a container"
