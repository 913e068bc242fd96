# Shared by the SDK tests: failing, skipping and running a lesson headless.
fail() { echo "FAILED: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 not found (${2:-})"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quol-sdk.XXXXXX")
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

# run_lesson HOME PROGRAM [ARGS...]: runs an installed-style program in a home
# of its own (no XDG_DATA_HOME), from a folder without ../DATEN, without a
# display: a run from an answer file goes offscreen by itself.
# Leaves its output in $scratch/run.log and returns its exit code.
run_lesson() {
    local home=$1
    shift
    mkdir -p "$home" "$scratch/elsewhere/cwd"
    (cd "$scratch/elsewhere/cwd" &&
        env -u XDG_DATA_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" "$@") >"$scratch/run.log" 2>&1
}
