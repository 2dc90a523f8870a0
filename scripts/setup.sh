# Shared set-up of run.sh and test.sh, sourced by both: installs the Debian
# packages the build needs when some are missing, then configures and builds.
# A second run finds everything in place and does no work.

PIKOMIKE_PACKAGES=(
    cmake
    ninja-build
    g++
    pkg-config
    qt6-base-dev
    # The browser engine of the script page program; the -bin package holds
    # its QtWebEngineProcess, which the library does not pull in.
    qt6-webengine-dev
    libqt6webenginecore6-bin
    libcurl4-openssl-dev
    libgumbo-dev
    liblz4-dev
    libgtest-dev
    libcpp-httplib-dev
    # libcurl's TLS library: the certificate stores its connections share,
    # and the tests' TLS servers with certificates of their own.
    libssl-dev
    fonts-noto-cjk
)

pikomike_missing_packages() {
    local pkg
    for pkg in "${PIKOMIKE_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            printf '%s\n' "$pkg"
        fi
    done
}

pikomike_install_packages() {
    local missing
    mapfile -t missing < <(pikomike_missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing Debian packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" || {
        echo "Could not install: ${missing[*]}" >&2
        exit 1
    }
}

# pikomike_build <build folder> [more cmake options for the first configure]
pikomike_build() {
    local build=$1
    shift
    pikomike_install_packages
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$PIKOMIKE_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$build"
}
