#!/usr/bin/env bash
# The installed SDK as another host's author gets it:
#   1. cmake --install into a staging prefix; the exact file list; meshfx.pc
#      still right once the tree is moved; fxhost's help and manual page name
#      the installed documents;
#   2. every installed header compiles alone (g++ and clang++, -Wall -Wextra
#      -Werror -pedantic, only -I <prefix>/include); pkg-config builds a host;
#   3. examples/minimal_host, as installed, configured and built against the
#      prefix alone, renders a picture that has the mesh and its outline, and
#      refuses modules of other contracts with one line each;
#   4. cpack -G DEB: the package holds the same files and declares its
#      dependencies.
# --quick (the sanitizer build) runs 1 and 3 only.
#
# check_install.sh BUILD_DIR SOURCE_DIR CHECK_PICTURE OTHER1.fx,OTHER2.fx,OTHER3.fx,OTHER4.fx WITH_FXHOST
#                  [--quick] [-- EXTRA_CXX_FLAGS]
# OTHERn.fx: modules that differ from the contract in the way tests/sdk/other_module.cpp lists.
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
check_picture=$3
IFS=, read -r -a other_modules <<< "$4"
with_fxhost=$5
shift 5
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
if [ "${1:-}" = "--" ]; then shift; fi
extra_flags="$*"

work="$build/sdk-check"
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
step() { echo "== sdk: [${SECONDS}s] $*"; }
die() { echo "check_install: $*" >&2; exit 1; }

expected_files() {
    [ "$with_fxhost" = 1 ] && echo bin/fxhost && echo bin/fxhost-read-mesh
    local h
    for h in catalogue.h effect.h host.h matrix.h mesh.h meshfx.h normals.h record_layout.h records.h texture.h vector.h; do
        echo "include/meshfx/$h"
    done
    echo lib/cmake/meshfx/meshfxConfig.cmake
    echo lib/cmake/meshfx/meshfxConfigVersion.cmake
    if [ "$with_fxhost" = 1 ]; then
        local plugin
        for plugin in meshfx meshfx_mix meshfx_src; do echo "lib/frei0r-1/$plugin.so"; done
        echo share/kdenlive/effects/frei0r_meshfx.xml
        echo share/kdenlive/generators/frei0r_meshfx_src.xml
        echo share/kdenlive/transitions/frei0r_meshfx_mix.xml
    fi
    echo lib/meshfx/mesh.fx
    echo lib/pkgconfig/meshfx.pc
    echo share/doc/meshfx/effects.md
    echo share/doc/meshfx/host-guide.md
    echo share/doc/meshfx/live-control.md
    echo share/doc/meshfx/scene-format.md
    local picture
    for picture in "$source_dir"/docs/effects/*.png; do
        [ -e "$picture" ] && echo "share/doc/meshfx/effects/$(basename "$picture")"
    done
    [ "$with_fxhost" = 1 ] && echo share/man/man1/fxhost.1
    echo share/meshfx/examples/minimal_host/CMakeLists.txt
    echo share/meshfx/examples/minimal_host/minimal_host.cpp
}

# 1 -------------------------------------------------------------------------
step "install into $prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort > "$work/installed.txt"
expected_files | LC_ALL=C sort > "$work/expected.txt"
diff -u "$work/expected.txt" "$work/installed.txt" || die "the installed files differ from the expected list"
grep -q '^prefix=${pcfiledir}/../..$' "$prefix/lib/pkgconfig/meshfx.pc" || die "meshfx.pc does not find its prefix"

step "meshfx.pc in a moved tree"
moved="$work/moved/elsewhere"
mkdir -p "$moved"
cp -a "$prefix/." "$moved/"
moved_module=$(PKG_CONFIG_PATH="$moved/lib/pkgconfig" pkg-config --variable=module meshfx)
[ "$(realpath "$moved_module")" = "$(realpath "$moved/lib/meshfx/mesh.fx")" ] ||
    die "the moved meshfx.pc names the module $moved_module"
moved_include=$(PKG_CONFIG_PATH="$moved/lib/pkgconfig" pkg-config --cflags-only-I meshfx | sed 's/^ *-I//; s/ *$//')
[ -f "$moved_include/meshfx/meshfx.h" ] || die "the moved meshfx.pc gives the include folder $moved_include"

if [ "$with_fxhost" = 1 ]; then
    step "installed fxhost finds the installed module and names the installed documents"
    "$prefix/bin/fxhost" list > "$work/fxhost-list.txt" || die "the installed fxhost cannot list the effects"
    grep -q "^15 *SplineLoft" "$work/fxhost-list.txt" || die "the installed fxhost lists no SplineLoft"
    docs=$(realpath "$prefix/share/doc/meshfx")
    "$prefix/bin/fxhost" --help > "$work/fxhost-help.txt"
    for doc in effects.md scene-format.md host-guide.md live-control.md; do
        grep -qF "$docs/$doc" "$work/fxhost-help.txt" || die "fxhost --help does not name $docs/$doc"
    done
    "$moved/bin/fxhost" --help > "$work/moved-help.txt"
    grep -qF "$(realpath "$moved")/share/doc/meshfx/effects.md" "$work/moved-help.txt" ||
        die "a moved fxhost does not name its own documents"
    page="$prefix/share/man/man1/fxhost.1"
    ! grep -q '@MESHFX_DOCS@' "$page" || die "the manual page names no documents' folder"
    grep -qF "$prefix/share/doc/meshfx/effects.md" "$page" || die "the manual page does not name the installed effects.md"
    # Markup faults only: a long path may not fit the line, which is no fault.
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > "$work/fxhost-man.txt") || die "man cannot show fxhost.1"
    warnings=$(grep -vE "cannot (adjust|break) line" <<< "$warnings" || true)
    [ -z "$warnings" ] || die "the manual page has roff warnings: $warnings"
    for command in list params render gallery sweep view; do
        grep -q "Usage: fxhost $command" "$work/fxhost-man.txt" || die "the manual page lacks the $command command"
    done
    step "installed fxhost reads a mesh through the installed reader"
    printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' > "$work/triangle.obj"
    printf '{"chain": [{"effect": "MeshLoader", "mesh": "triangle.obj"}, {"effect": "MeshColor"}]}' > "$work/triangle.json"
    env -u MESHFX_MESH_READER "$prefix/bin/fxhost" render "$work/triangle.json" -o "$work/triangle" --frames 1 \
        --size 32x24 > "$work/fxhost-render.txt" 2>&1 || { cat "$work/fxhost-render.txt"; die "the installed fxhost cannot read a mesh"; }
fi

# 2 -------------------------------------------------------------------------
if [ "$quick" = 0 ]; then
    step "each header alone with g++ and clang++"
    pids=()
    jobs=()
    for cxx in g++ clang++; do
        command -v "$cxx" > /dev/null || die "$cxx is not installed (scripts/install-deps.sh installs it)"
        for header in "$prefix"/include/meshfx/*.h; do
            name=$(basename "$header")
            log="$work/header-$cxx-$name.log"
            echo "#include <meshfx/$name>" |
                "$cxx" -std=c++17 -Wall -Wextra -Wshadow -Werror -pedantic -fsyntax-only \
                    -I "$prefix/include" -x c++ - > "$log" 2>&1 &
            pids+=($!)
            jobs+=("$cxx:$name:$log")
        done
    done
    for i in "${!pids[@]}"; do
        IFS=: read -r cxx name log <<< "${jobs[$i]}"
        wait "${pids[$i]}" || { cat "$log"; die "meshfx/$name does not compile alone with $cxx"; }
    done

    step "a host built with pkg-config"
    cat > "$work/pc_host.cpp" <<'EOF'
#include <meshfx/meshfx.h>
#include <dlfcn.h>
#include <string>
// Builds a mesh with the record's own operations and opens the module.
int main(int, char** argv) {
    Mesh mesh;
    mesh.resize(3, 1, 0);
    (*mesh.positions)[1] = Vec3{1, 0, 0};
    (*mesh.positions)[2] = Vec3{0, 1, 0};
    (*mesh.faces)[1] = 1;
    (*mesh.faces)[2] = 2;
    mesh.computeNormals();
    if (!mesh.validate() || (*mesh.normals)[0].z != 1.0f) return 1;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) return 2;
    auto info = reinterpret_cast<FxLibInfoFn>(dlsym(module, "fx_libinfo"));
    return info && std::string(info()) == meshfx::kLibInfo ? 0 : 3;
}
EOF
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    module=$(pkg-config --variable=module meshfx)
    [ "$(realpath "$module")" = "$(realpath "$prefix/lib/meshfx/mesh.fx")" ] || die "meshfx.pc names the module $module"
    # shellcheck disable=SC2046
    g++ -std=c++17 -Wall -Wextra -Werror $extra_flags "$work/pc_host.cpp" -o "$work/pc_host" \
        $(pkg-config --cflags --libs meshfx)
    "$work/pc_host" "$module" || die "the pkg-config host failed ($?)"

    step "the host guide's frame loop compiles and links"
    guide="$prefix/share/doc/meshfx/host-guide.md"
    awk '/^## 13 /{section=1} section && /^```$/{exit} section && copying{print} section && /^```cpp$/{copying=1}' \
        "$guide" > "$work/guide_host.cpp"
    grep -q 'int main' "$work/guide_host.cpp" || die "no C++ frame loop found in the host guide"
    echo 'bool openHeadlessContext(int, int) { return false; }' >> "$work/guide_host.cpp"
    # shellcheck disable=SC2046
    g++ -std=c++17 -Wall -Wextra -Werror -DMESHFX_MODULE_PATH="\"$module\"" "$work/guide_host.cpp" \
        -o "$work/guide_host" $(pkg-config --cflags --libs meshfx) || die "the host guide's C++ does not build"
fi

# 3 -------------------------------------------------------------------------
step "minimal host against $prefix alone"
example="$work/minimal_host"
cmake -S "$prefix/share/meshfx/examples/minimal_host" -B "$example" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="-Werror $extra_flags" > "$work/example-configure.log" ||
    { cat "$work/example-configure.log"; die "the minimal host does not configure"; }
cmake --build "$example" > "$work/example-build.log" ||
    { cat "$work/example-build.log"; die "the minimal host does not build"; }
grep -q "^meshfx_DIR:PATH=$prefix/lib/cmake/meshfx\$" "$example/CMakeCache.txt" ||
    die "the minimal host found another meshfx package: $(grep '^meshfx_DIR' "$example/CMakeCache.txt")"
if grep -qE "$source_dir/(framework|mesh|gl|host|sdk|examples|generators|modifiers|renderers|hatching)/" \
    "$example/build.ninja" "$example/CMakeCache.txt"; then
    die "the minimal host's build reaches into the source tree"
fi

step "minimal host renders"
"$example/minimal_host" "$work/minimal_host.png"
"$check_picture" "$work/minimal_host.png" 320 240

step "minimal host refuses modules of other contracts"
reasons=("fx_libinfo text" "names a class differently" "another interface version" "more classes")
[ "${#other_modules[@]}" = "${#reasons[@]}" ] || die "expected ${#reasons[@]} other modules"
for i in "${!reasons[@]}"; do
    status=0
    "$example/minimal_host" "$work/refused.png" "${other_modules[$i]}" 2> "$work/refused.txt" || status=$?
    cat "$work/refused.txt"
    [ "$status" = 1 ] || die "${other_modules[$i]} was not refused (exit $status)"
    [ "$(wc -l < "$work/refused.txt")" = 1 ] || die "the refusal of ${other_modules[$i]} is not one line"
    grep -q "^minimal_host: refusing .*${reasons[$i]}" "$work/refused.txt" ||
        die "the refusal of ${other_modules[$i]} does not say \"${reasons[$i]}\""
    [ ! -e "$work/refused.png" ] || die "a refused module still rendered"
done

# 4 -------------------------------------------------------------------------
if [ "$quick" = 0 ]; then
    step "cpack -G DEB"
    (cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log") ||
        { cat "$work/cpack.log"; die "cpack failed"; }
    deb=$(ls "$work"/package/*.deb)
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort > "$work/deb-files.txt"
    diff -u "$work/expected.txt" "$work/deb-files.txt" || die "the package's files differ from the installed ones"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for library in libegl1 libopengl0 libglu1 libstdc++6; do
        [[ "$depends" == *"$library"* ]] || die "the package does not depend on $library"
    done
    # Extension entry points and capabilities come from the context itself.
    [[ "$depends" != *libglew* ]] || die "the package depends on GLEW, which nothing links"
    # Unpacked to files first: grep -q leaving a pipe early would kill tar
    # with SIGPIPE, which pipefail reports as a failure.
    dpkg-deb -x "$deb" "$work/unpacked"
    grep -q '^prefix=${pcfiledir}/../..$' "$work/unpacked/usr/lib/pkgconfig/meshfx.pc" ||
        die "the packaged meshfx.pc does not find its prefix"
    if [ "$with_fxhost" = 1 ]; then
        grep -qF /usr/share/doc/meshfx/effects.md "$work/unpacked/usr/share/man/man1/fxhost.1" ||
            die "the packaged manual page does not name /usr/share/doc/meshfx"
    fi
fi
step "done"
