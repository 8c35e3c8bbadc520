#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks what landed there,
# builds examples/ against the installed package alone and runs them: the file
# pack_and_check packs must decode back through the installed vortanix-dec and
# vortanix, and find_streams must find it inside a container.
#
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR CXX_COMPILER [EXTRA_FLAGS]
set -euo pipefail

build_dir=$1
examples_dir=$2
compiler=$3
extra_flags=${4:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/vortanix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

for path in bin/vortanix bin/vortanix-dec share/man/man1/vortanix.1 share/man/man1/vortanix-dec.1 \
            include/vortanix/vortanix.h; do
  [[ -e $prefix/$path ]] || fail "$path was not installed"
done
config=$(find "$prefix" -name VortanixConfig.cmake)
[[ -n $config ]] || fail "no VortanixConfig.cmake"
[[ -n $(find "$prefix" -name libvortanix.a) ]] || fail "no libvortanix.a"
[[ $("$prefix/bin/vortanix" --version) == "vortanix 1.0.0" ]] || fail "vortanix --version"

# The man pages render without a warning.
if command -v man > /dev/null; then
  for page in vortanix vortanix-dec; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 > /dev/null)
    [[ -z $warnings ]] || fail "$page.1: $warnings"
  done
fi

cmake -S "$examples_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$extra_flags" -DCMAKE_EXE_LINKER_FLAGS="$extra_flags" \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$work/build" > "$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "build failed"; }

input=$examples_dir/pack_and_check.cc
line=$("$work/build/pack_and_check" "$input" "$work/packed.vtx")
[[ $line == "$(wc -c < "$input") -> "*" bytes, widths "*", Vortanix 1.0.0" ]] ||
  fail "unexpected report: $line"

(cd "$work" && "$prefix/bin/vortanix-dec" packed.vtx unpacked < /dev/null > dec.log) ||
  fail "vortanix-dec failed: $(cat "$work/dec.log")"
cmp -s "$input" "$work/unpacked" || fail "vortanix-dec gives other bytes"
"$prefix/bin/vortanix" -dc "$work/packed.vtx" | cmp -s "$input" - || fail "vortanix -d gives other bytes"

# The packed file inside a container, after bytes that hold no magic and
# before 0xFF padding: it ends with the last word that the decoder fetches, so
# its extent is its size and the padding is not read.
printf '%0513d' 0 > "$work/container"
cat "$work/packed.vtx" >> "$work/container"
printf '\377\377\377\377\377\377\377' >> "$work/container"
found=$("$work/build/find_streams" "$work/container")
packed_size=$(wc -c < "$work/packed.vtx")
[[ $found == "offset 513: $(wc -c < "$input") bytes, extent $packed_size, 7 after, ok: \"// pack_and_chec\"" ]] ||
  fail "unexpected scan: $found"
echo "install_test: installed, built the examples, decoded the file and found it in a container"
