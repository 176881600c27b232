# shellcheck shell=bash disable=SC2034
# Sourced by the build scripts after they changed to the source folder: installs what is missing and
# sets `launcher` to the CMake arguments for a compiler cache, when the machine has one (it makes
# rebuilds of unchanged files cheap).
scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
