# Debian packages the build and the tests need; sourced by the scripts in scripts/.
# What configuring and building the programs (and their test and benchmark programs) takes.
QUENVAR_BUILD_PACKAGES=(
    g++ cmake make pkg-config
    libssl-dev libicu-dev nlohmann-json3-dev libsimdjson-dev libasio-dev libcurl4-openssl-dev zlib1g-dev libexpat1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
# The build's, and what the tests run: peers, shells, timing and fuzzing.
QUENVAR_PACKAGES=(
    "${QUENVAR_BUILD_PACKAGES[@]}"
    python3 python3-cryptography oathtool curl
    bash-completion zsh fish hyperfine time
    clang libclang-rt-14-dev
)
# Only the benchmarks need these; bench/server_wrk.sh installs them.
QUENVAR_BENCH_PACKAGES=(wrk)

# ensure_packages [PACKAGE...]: installs those missing (default: the build's and the tests').
ensure_packages() {
    local wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${QUENVAR_PACKAGES[@]}")
    local missing=()
    local p
    for p in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "== installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
