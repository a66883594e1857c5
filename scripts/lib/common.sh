# Shared by scripts/run and scripts/test: Debian packages, and the CMake build.
# Sourced, not run.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ORVANE_BUILD="${ORVANE_BUILD:-$ORVANE_ROOT/build}"

# What building the plug-in and orvane-measure needs on Debian 12.
ORVANE_BUILD_PACKAGES=(
    cmake g++ make pkg-config ccache
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    libasound2-dev libjack-jackd2-dev libfftw3-dev libsndfile1-dev libssl-dev
)

# What making the Debian package needs on top (dpkg-shlibdeps, fakeroot for CPack).
ORVANE_PACKAGE_PACKAGES=(
    dpkg-dev fakeroot file
)

# What the test suite and the benchmarks need on top.
ORVANE_TEST_PACKAGES=(
    googletest libgtest-dev
    libbenchmark-dev libebur128-dev
    clang libclang-rt-14-dev
    xvfb xauth
    chromium
    man-db groff-base bsdextrautils
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "Installing packages needs root: run this script as root or install sudo." >&2
        exit 1
    fi
}

# Installs whichever of the given Debian packages are missing.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done

    if [ ${#missing[@]} -gt 0 ]; then
        local started=$SECONDS
        echo "Installing ${#missing[@]} Debian packages (a few minutes on a fresh machine): ${missing[*]}"
        as_root apt-get update -qq
        # One line per package as it is set up, instead of apt's whole output or nothing.
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" \
            | grep --line-buffered -E "^Setting up " | sed -u 's/^/  /' || true
        local package
        for package in "${missing[@]}"; do
            if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
                echo "Could not install the Debian package $package" >&2
                exit 1
            fi
        done
        echo "Installed in $((SECONDS - started)) s"
    fi
}

# Says what a long step is doing, so a first run does not look stuck.
step() {
    echo "== $*"
}

# Configures the build folder in Release with the given extra CMake options.
configure() {
    step "Configuring the Release build in $ORVANE_BUILD"
    cmake -S "$ORVANE_ROOT" -B "$ORVANE_BUILD" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    step "Building (the first build compiles JUCE: 10 to 20 minutes on two cores; later builds take seconds)"
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# Configures a checking build (clang, Release with sanitizers) in the given folder.
configure_checking() {
    local folder="$1"
    shift
    CC=clang CXX=clang++ cmake -S "$ORVANE_ROOT" -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
