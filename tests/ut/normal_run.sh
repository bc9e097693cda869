#!/usr/bin/env bash
# A normal run of the program leaves no trace file, client log, lock file or
# shared-memory segment: the installed program lists the backups of the
# simulated BACKINT, opens a file list and is left with F10, with a scratch
# home, temporary and working directory, under strace. Afterwards nothing
# new stands in those directories, the program created no file outside its
# temporary directory, and it made no shared-memory segment.
#
# Environment: BUILD_DIR (the build tree to install from), BACKINT_SIM,
# SAMPLE_MAKER (tools/backint-sim/make-sample-store).
set -u
: "${BUILD_DIR:?}" "${BACKINT_SIM:?}" "${SAMPLE_MAKER:?}"

for tool in tmux strace ipcs; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
strace -qq -o /dev/null true 2>/dev/null || { echo "SKIP: strace may not trace here"; exit 0; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dorvan-normal-run.XXXXXX")
sock="$scratch/tmux.sock"
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null
    [[ -s "$scratch/pgrp" ]] && kill -KILL -- "-$(cat "$scratch/pgrp")" 2>/dev/null
    rm -rf -- "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    tmux -S "$sock" capture-pane -p -t run >&2 2>/dev/null
    exit 1
}

# wait_for TEXT: until the screen holds TEXT (fixed string), 20 s at most.
wait_for() {
    local i
    for ((i = 0; i < 400; i++)); do
        [[ "$(tmux -S "$sock" capture-pane -p -t run 2>/dev/null)" == *"$1"* ]] && return 0
        sleep 0.05
    done
    fail "screen never showed '$1'"
}

cmake --install "$BUILD_DIR" --prefix "$scratch/install" >/dev/null || fail "install failed"
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/work"
profile=$("$SAMPLE_MAKER" "$scratch/sample") || fail "no sample store"
mkdir -p "$scratch/sample/logs"

cat > "$scratch/run.sh" <<RUN
#!/usr/bin/env bash
read -r _ _ _ _ pgrp _ < /proc/\$\$/stat
echo "\$pgrp" > "$scratch/pgrp"
cd "$scratch/work"
strace -f -qq -o "$scratch/strace.log" -e trace=%file,shmget,shmat \\
    "$scratch/install/bin/dorvan" -p "$profile" -o "$scratch/sample/logs"
echo \$? > "$scratch/exit"
exec sleep 600
RUN
chmod +x "$scratch/run.sh"
# A sanitizer build's leak check cannot run under strace (it traces the
# process itself); the other tests check leaks.
tmux -S "$sock" -f /dev/null new-session -d -s run -x 80 -y 24 \
    "env -i PATH='$PATH' HOME='$scratch/home' TMPDIR='$scratch/tmp' TERM=screen \
     ASAN_OPTIONS=detect_leaks=0 DORVAN_BACKINT='$BACKINT_SIM' $scratch/run.sh" ||
    fail "tmux did not start"

wait_for "4 BID's"
tmux -S "$sock" send-keys -t run Tab
wait_for "table space 1.dbf"
tmux -S "$sock" send-keys -t run F10
wait_for "Do you really want to leave the"
tmux -S "$sock" send-keys -t run Enter
for ((i = 0; i < 400; i++)); do
    [[ -s "$scratch/exit" ]] && break
    sleep 0.05
done
[[ "$(cat "$scratch/exit" 2>/dev/null)" == 0 ]] || fail "the program did not end with 0"

left=$(find "$scratch/home" "$scratch/tmp" "$scratch/work" "$scratch/sample/logs" -mindepth 1)
[[ -z "$left" ]] || fail "left behind: $left"

pid=$(awk '/execve\(".*\/dorvan"/ { print $1; exit }' "$scratch/strace.log")
[[ -n "$pid" ]] || fail "the program's process is not in the trace"
own=$(awk -v pid="$pid" '$1 == pid' "$scratch/strace.log")
if grep -qE 'shmget|shmat' <<<"$own"; then
    fail "the program made a shared-memory segment: $(grep -E 'shmget|shmat' <<<"$own")"
fi
# Files the program itself made: only its temporary files for BACKINT.
made=$(grep -E 'O_CREAT|mkdir|rename|(^|[^a-z])(creat|link|linkat|symlink|symlinkat)\(' <<<"$own" |
    grep -v "\"$scratch/tmp/" || true)
[[ -z "$made" ]] || fail "the program made files outside its temporary directory: $made"
if ipcs -m -p | awk -v pid="$pid" '$3 == pid || $4 == pid { found = 1 } END { exit !found }'; then
    fail "a shared-memory segment of the program is left"
fi
echo "no trace file, client log, lock file or shared-memory segment ($(wc -l <<<"$own") file calls of the program checked)"
