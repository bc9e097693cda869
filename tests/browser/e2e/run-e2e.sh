#!/usr/bin/env bash
# End-to-end scenarios of the real program in a real terminal (tmux).
#
#   run-e2e.sh SCENARIO
#
# Environment: DORVAN (the program), BACKINT_SIM (the simulated BACKINT
# executable), SAMPLE_MAKER (tools/backint-sim/make-sample-store).
# Each scenario runs in a scratch directory with a tmux server of its own and
# polls the screen until it shows what is expected; it never sleeps blindly.
set -u

scenario=${1:?scenario}
: "${DORVAN:?}" "${BACKINT_SIM:?}" "${SAMPLE_MAKER:?}"

if ! command -v tmux >/dev/null; then
    echo "tmux is not installed (scripts/install-deps installs it)" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dorvan-e2e.XXXXXX")
sock="$scratch/tmux.sock"   # inside the scratch directory: removed with it
export TMPDIR="$scratch/tmp"   # the program's temporary directories land here
mkdir -p "$TMPDIR"
# Closing the terminal hangs the program up, which ends it; whatever of its
# process group still runs a moment later (a sanitizer's exit work that never
# finishes, for one) is killed, so no scenario leaves a process behind.
stop_program() {
    [[ -s "$scratch/pgrp" ]] || return 0
    local pgrp i
    pgrp=$(cat "$scratch/pgrp")
    for ((i = 0; i < 60; i++)); do
        kill -0 -- "-$pgrp" 2>/dev/null || return 0
        sleep 0.05
    done
    kill -KILL -- "-$pgrp" 2>/dev/null
}
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null
    stop_program
    rm -rf -- "$scratch"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

fail() {
    echo "FAIL [$scenario]: $*" >&2
    echo "---- screen ----" >&2
    tmux -S "$sock" capture-pane -p -t e2e >&2 2>/dev/null
    echo "----------------" >&2
    exit 1
}

screen_text() { tmux -S "$sock" capture-pane -p -t e2e 2>/dev/null; }

# wait_for TEXT [SECONDS]: until the screen holds TEXT (fixed string).
wait_for() {
    local text=$1 limit=${2:-15} i=0
    while (( i < limit * 20 )); do
        [[ "$(screen_text)" == *"$text"* ]] && return 0
        sleep 0.05
        i=$((i + 1))
    done
    fail "screen never showed '$text'"
}

# wait_gone TEXT [SECONDS]: until the screen no longer holds TEXT.
wait_gone() {
    local text=$1 limit=${2:-15} i=0
    while (( i < limit * 20 )); do
        [[ "$(screen_text)" == *"$text"* ]] || return 0
        sleep 0.05
        i=$((i + 1))
    done
    fail "screen still shows '$text'"
}

keys() { tmux -S "$sock" send-keys -t e2e "$@"; }

# wait_exit [SECONDS]: until the program ended; its exit code in $exit_code.
wait_exit() {
    local limit=${1:-15} i=0
    while (( i < limit * 20 )); do
        if [[ -s "$scratch/exit" ]]; then
            exit_code=$(cat "$scratch/exit")
            return 0
        fi
        sleep 0.05
        i=$((i + 1))
    done
    fail "the program did not end"
}

# The sample store; $profile is its profile. Its names are paths inside the
# scratch directory (--local), so the scenarios follow restored files there.
make_sample() {
    local dir=${1:-$scratch/sample}
    profile=$("$SAMPLE_MAKER" --local "$dir") || fail "no sample store"
    sample=$dir
}

# start ARGS...: the program in an 80x24 terminal. The shell around it records
# the exit code and the terminal's modes after it ended.
start() {
    local cols=${COLS:-80} rows=${ROWS:-24}
    printf '%s\0' "$@" > "$scratch/args"
    cat > "$scratch/run.sh" <<RUN
#!/usr/bin/env bash
read -r _ _ _ _ pgrp _ < /proc/\$\$/stat
echo "\$pgrp" > "$scratch/pgrp"
cd "$scratch"
mapfile -d '' args < "$scratch/args"
${PREFIX:-} "\${args[@]}"
code=\$?
stty -a > "$scratch/stty" 2>&1
echo \$code > "$scratch/exit"
exec sleep 600
RUN
    chmod +x "$scratch/run.sh"
    tmux -S "$sock" -f /dev/null new-session -d -s e2e -x "$cols" -y "$rows" \
        "env DORVAN_BACKINT='$BACKINT_SIM' TMPDIR='$TMPDIR' TERM=screen $scratch/run.sh" \
        || fail "tmux did not start"
}

start_sample() {
    start "$DORVAN" -p "$profile" -o "$sample/logs"
    wait_for "QASBKP0C03151200"
    wait_for "4 BID's"
}

no_temporary_files() {
    local left
    left=$(find "$TMPDIR" -mindepth 1 | head -5)
    [[ -z "$left" ]] || fail "temporary files left behind: $left"
}

terminal_restored() {
    grep -q -- ' icanon' "$scratch/stty" || fail "terminal left without icanon: $(cat "$scratch/stty")"
    grep -q -- ' echo ' "$scratch/stty" || fail "terminal left without echo: $(cat "$scratch/stty")"
}

# restore_to_default_place TEXT: F2 with the marked files to the place the
# executable chooses, confirmed; waits for TEXT in the run's output and closes
# the result box.
restore_to_default_place() {
    keys F2
    wait_for "Targetdirectory:"
    keys Enter
    wait_for " Yes "
    keys Enter
    wait_for "$1"
    keys Enter
    wait_for " Ok "
    keys Enter
}

# Marks one file and starts its restore with the simulator's output slowed
# down, so the run is still on the plain terminal (with its temporary files)
# when the scenario acts.
begin_slow_restore() {
    make_sample
    start_sample
    keys Tab
    wait_for "table space 1.dbf"
    keys Enter
    wait_for "1 marked"
    printf 'SIM_SLOW_MS 3000\n' >> "$profile"
    keys F2
    wait_for "Targetdirectory:"
    keys Enter
    wait_for " Yes "
    keys Enter
    wait_gone " Yes "
}

case "$scenario" in
listing)
    make_sample
    start_sample
    wait_for "QASBKPA0MIVIYSJK"
    wait_for "filenames will be loaded by switching to this window"
    wait_for "Backup ID's      Files stored under"
    wait_for "F10 Exit"
    # The first BID's level word is neither level0 nor level1: redirected
    # restore offered; a level0 backup has none.
    wait_for "F7 Redirect"
    keys Down Down
    wait_for "F7 -------"
    ;;
lazy-loading)
    make_sample
    start_sample
    keys Tab
    wait_for "table space 1.dbf"
    wait_for "30 File(s) - 0 marked"
    # The list goes on below the window.
    screen_text | grep -q 'V$' || fail "no continuation mark"
    keys Tab Down
    wait_for "QASBKP9912311530" # heading of the next BID's file window
    wait_for "filenames will be loaded by switching to this window"
    keys Right
    wait_for "archive one.log"
    wait_for "2 File(s) - 0 marked"
    ;;
marking)
    make_sample
    start_sample
    keys Tab
    wait_for "table space 1.dbf"
    keys Enter Enter Space
    wait_for "3 marked"
    [[ "$(screen_text)" == *"| *"* ]] || fail "marked row without '*'"
    keys Up Up Enter
    wait_for "2 marked"
    keys F4
    wait_for "0 marked"
    keys F3
    wait_for "30 marked"
    ;;
restore)
    make_sample
    start_sample
    keys Down Down
    keys Tab
    wait_for "system 1.data"
    keys Enter
    wait_for "1 marked"
    restore_to_default_place "#RESTORED QASBKPA0MITVFG1S"
    wait_for "0 marked"
    restored="$sample/oracle/QAS/sapdata1/system 1.data"
    [[ -f "$restored" ]] || fail "the file did not arrive"
    grep -q "saved by backup QASBKPA0MITVFG1S" "$restored" || fail "wrong content"
    log=$(ls "$sample/logs"/dorvan_*.log 2>/dev/null | head -1)
    [[ -n "$log" ]] || fail "no restore log"
    grep -q "#RESTORED QASBKPA0MITVFG1S" "$log" || fail "log without the confirmation"
    # Into a chosen directory.
    mkdir -p "$scratch/target"
    keys Enter F2
    wait_for "Targetdirectory:"
    keys -l "$scratch/target"
    keys Enter
    wait_for " Yes "
    keys Enter
    wait_for "#RESTORED"
    keys Enter
    wait_for " Ok "
    keys Enter
    [[ -f "$scratch/target/user data 01.dbf" ]] || fail "the file did not arrive in the target"
    # A target that does not exist asks nothing and restores nothing.
    keys Enter F2
    wait_for "Targetdirectory:"
    keys -l "$scratch/missing"
    keys Enter
    wait_for " Ok "
    keys Enter
    wait_gone " Ok "
    no_temporary_files
    ;;
delete)
    make_sample
    start_sample
    keys Down F8
    wait_for " Yes "
    keys Right Enter   # No
    wait_gone " Yes "
    wait_for "4 BID's"
    keys F8
    wait_for " Yes "
    keys Enter
    wait_for " Ok "
    keys Enter
    wait_for "3 BID's"
    [[ -e "$sample/store/QASBKP9912311530" ]] && fail "the backup is still stored"
    screen_text | grep -q "QASBKP9912311530" && fail "the deleted BID is still shown"
    # Files cannot be deleted one by one.
    keys Tab
    wait_for "File(s)"
    keys F8
    wait_for "It's not possible to delete separate files."
    keys Enter
    wait_gone "It's not possible"
    no_temporary_files
    ;;
refresh)
    make_sample
    start_sample
    keys Tab Enter
    wait_for "1 marked"
    rm -rf "$sample/store/QASBKPA0MIVIYSJK"
    keys F5
    wait_for " Yes "
    keys Enter
    wait_for "3 BID's"
    screen_text | grep -q "QASBKPA0MIVIYSJK" && fail "refresh kept a removed BID"
    wait_for "filenames will be loaded by switching to this window"
    keys Tab
    wait_for "0 marked"
    ;;
exit)
    make_sample
    start_sample
    keys F10
    wait_for "Do you really want to leave the"
    keys Tab Enter   # No
    wait_gone "Do you really want"
    keys x
    wait_for "Do you really want to leave the"
    keys Enter
    wait_exit
    [[ "$exit_code" == 0 ]] || fail "exit code $exit_code"
    terminal_restored
    no_temporary_files
    ;;
interrupt)
    make_sample
    start_sample
    keys Tab
    wait_for "table space 1.dbf"
    keys C-c
    wait_exit
    [[ "$exit_code" == 2 ]] || fail "exit code $exit_code"
    wait_for "Canceled."
    terminal_restored
    no_temporary_files
    ;;
interrupt-restore)
    begin_slow_restore
    keys C-c
    wait_exit
    [[ "$exit_code" == 2 ]] || fail "exit code $exit_code"
    terminal_restored
    no_temporary_files
    ;;
terminate|hangup)
    # A kill or a closed terminal while a restore runs on the plain terminal
    # (its temporary files exist then) ends the program like Ctrl-C.
    begin_slow_restore
    [[ -n "$(find "$TMPDIR" -mindepth 1 | head -1)" ]] || fail "no temporary files during the restore"
    # The program is the child of the pane's shell (read from /proc: no
    # procps needed).
    pane=$(tmux -S "$sock" display-message -p -t e2e '#{pane_pid}')
    program=""
    for stat in /proc/[0-9]*/stat; do
        read -r pid _ _ ppid _ < "$stat" 2>/dev/null || continue
        [[ "$ppid" == "$pane" ]] && { program=$pid; break; }
    done
    [[ -n "$program" ]] || fail "program not found"
    if [[ "$scenario" == terminate ]]; then kill -TERM "$program"; else kill -HUP "$program"; fi
    wait_exit
    [[ "$exit_code" == 2 ]] || fail "exit code $exit_code"
    terminal_restored
    no_temporary_files
    ;;
resize)
    make_sample
    start_sample
    tmux -S "$sock" resize-window -t e2e -x 100 -y 30
    wait_for " .------------------+$(printf -- '-%.0s' $(seq 77))."
    wait_for "4 BID's"
    keys Tab
    wait_for "table space 21.dbf"   # 21 list rows at 30 lines
    tmux -S "$sock" resize-window -t e2e -x 70 -y 12
    wait_for "|  4 BID's         |"
    keys Down
    wait_for "table space"
    # A size change while a question waits: afterwards the cursor's file is
    # still in the window.
    tmux -S "$sock" resize-window -t e2e -x 80 -y 30
    wait_for "table space 21.dbf"
    for _ in $(seq 22); do keys Down; done    # cursor on file 24
    wait_for "table space 24.dbf"
    keys x
    wait_for "Do you really want to leave the"
    tmux -S "$sock" resize-window -t e2e -x 70 -y 12
    wait_for " .------------------+$(printf -- '-%.0s' $(seq 47))."
    keys Tab Enter   # No
    wait_gone "Do you really want"
    wait_for "table space 24.dbf"
    keys F10
    wait_for "Do you really want to leave the"
    keys Enter
    wait_exit
    [[ "$exit_code" == 0 ]] || fail "exit code $exit_code"
    ;;
redirect)
    make_sample
    start_sample
    # The first BID ("full") has level -1: the redirected restore is offered.
    keys Tab
    wait_for "table space 1.dbf"
    keys Enter
    wait_for "1 marked"
    keys F7
    wait_for "OLD SID:"
    # The default is the first three-character component of the name
    # (the scratch directory's "tmp"); type the real one.
    keys BSpace BSpace BSpace
    keys -l QAS
    keys Enter
    wait_for "NEW SID:"
    keys -l qbx
    keys Enter
    wait_for "Please enter only 3 capital letters"
    keys Enter
    keys -l QBX
    keys Enter
    wait_for "Create directories if they don't exist? Y/N"
    keys y
    wait_for "Redirect Restore file(s)?"
    keys Enter
    wait_for "#RESTORED QASBKP0C03151200"
    keys Enter
    wait_for "successfully restored."
    keys Enter
    wait_for "0 marked"
    [[ -f "$sample/oracle/QBX/sapdata2/table space 1.dbf" ]] || fail "the file did not arrive under the new SID"
    no_temporary_files
    ;;
hostile)
    # A profile path with blanks, quotes and $(...), and names with escape
    # sequences and shell syntax: nothing may run, nothing may reach the
    # terminal raw.
    hostile_dir="$scratch/a b'c\"d\$(touch PWNED)\`touch PWNED2\`"
    make_sample "$hostile_dir"
    evil="$sample/oracle/QAS/sapdata1/evil \$(touch PWNED3) 'q' "$'\x1b]2;pwned\x07\x1b[31m'".dbf"
    bid=QASBKPA0MITVFG1S
    printf '%s' "$evil" > "$sample/store/$bid/9.name"
    printf '\t2026-06-30' > "$sample/store/$bid/9.expiry"
    printf 'hostile content\n' > "$sample/store/$bid/9.data"
    printf 'SIM_ARGLOG %s\n' "$scratch/arglog" >> "$profile"
    start_sample
    keys Down Down Tab
    wait_for "^[]2;pwned^G^[[31m.dbf"
    # Mark it (the fifth row) and restore it to where it was saved from.
    keys Down Down Down Down Enter
    wait_for "1 marked"
    restore_to_default_place "#RESTORED"
    wait_for "0 marked"
    [[ -f "$evil" ]] || fail "the hostile name was not restored"
    found=$(find "$scratch" / -xdev -maxdepth 1 -name 'PWNED*' 2>/dev/null; find "$scratch" -name 'PWNED*')
    [[ -z "$found" ]] || fail "a command ran: $found"
    grep -qF "$profile" "$scratch/arglog" || fail "the profile did not arrive as one argument"
    no_temporary_files
    ;;
failing-backint)
    make_sample
    printf 'SIM_EXIT 3\n' >> "$profile"
    start "$DORVAN" -p "$profile"
    wait_for " Ok "
    keys Enter
    wait_exit
    [[ "$exit_code" == 2 ]] || fail "exit code $exit_code"
    terminal_restored
    no_temporary_files
    ;;
missing-profile)
    start "$DORVAN" x -p
    wait_for " Ok "
    keys Enter
    wait_exit
    [[ "$exit_code" == 2 ]] || fail "exit code $exit_code"
    terminal_restored
    ;;
demo-sample)
    # The demo's sample: names like a real system's, every restore mapped
    # under the sample directory. The redirected restore offers QAS wherever
    # the sample lies, and nothing is written outside it.
    profile=$("$SAMPLE_MAKER" "$scratch/sample") || fail "no sample store"
    sample=$scratch/sample
    oracle_before=$([[ -e /oracle ]] && echo yes || echo no)
    start_sample
    keys Tab
    wait_for "/oracle/QAS/sapdata2/table space 1.dbf"
    keys Enter
    wait_for "1 marked"
    restore_to_default_place "#RESTORED QASBKP0C03151200 /oracle/QAS/sapdata2/table space 1.dbf"
    wait_for "0 marked"
    [[ -f "$sample/oracle/QAS/sapdata2/table space 1.dbf" ]] || fail "not restored under the sample"
    keys Enter   # marks the second file
    wait_for "1 marked"
    keys F7
    wait_for "OLD SID:  QAS"
    keys Enter
    keys -l QBX
    keys Enter
    wait_for "Create directories if they don't exist? Y/N"
    keys n
    wait_for "Redirect Restore file(s)?"
    keys Enter
    wait_for "#RESTORED QASBKP0C03151200"
    keys Enter
    wait_for "1 of 1 selected files"
    wait_for "successfully restored."
    keys Enter
    [[ -f "$sample/oracle/QBX/table space 2.dbf" ]] || fail "not redirected under the sample"
    [[ "$oracle_before" == no && -e /oracle ]] && fail "a restore wrote outside the sample"
    no_temporary_files
    ;;
hana)
    # A private mount namespace with a tmpfs over /opt: as root, or else in a
    # user namespace of our own.
    unshare_cmd=""
    for candidate in "unshare -m --propagation private" "unshare -r -m --propagation private"; do
        if $candidate sh -c 'mount -t tmpfs dorvan-probe /opt' 2>/dev/null; then
            unshare_cmd=$candidate
            break
        fi
    done
    if [[ -z "$unshare_cmd" ]]; then
        echo "SKIP: no private mount namespace (unshare -m) permitted here; the SAP HANA detection was not tested"
        exit 0
    fi
    make_sample
    mkdir -p "$scratch/retrieval/trace"
    printf 'SIM_ARGLOG %s\n' "$scratch/arglog" >> "$profile"
    # The fixed path exists only inside a private mount namespace, on a
    # tmpfs over /opt: the machine itself never sees it.
    cat > "$scratch/hana.sh" <<HANA
#!/bin/sh
set -e
mount -t tmpfs dorvan-e2e /opt
mkdir -p /opt/quenby/qbx/vkt_hana
printf '#!/bin/sh\nexec "%s" "\$@"\n' "$BACKINT_SIM" > /opt/quenby/qbx/vkt_hana/hdbbackint
chmod 755 /opt/quenby/qbx/vkt_hana/hdbbackint
unset DORVAN_BACKINT
exec "\$@"
HANA
    chmod +x "$scratch/hana.sh"
    PREFIX="env SAPSYSTEMNAME=QAS SAP_RETRIEVAL_PATH=$scratch/retrieval $unshare_cmd $scratch/hana.sh" \
        start "$DORVAN" -p "$profile" -o "$sample/logs"
    wait_for "QASBKP0C03151200"
    # Redirected restore is not offered on SAP HANA.
    wait_for "F7 -------"
    keys Tab Enter
    restore_to_default_place "#RESTORED"
    keys F10
    wait_for " Yes "
    keys Enter
    wait_exit
    [[ "$exit_code" == 0 ]] || fail "exit code $exit_code"
    ls "$scratch/retrieval/trace"/dorvan_*.log >/dev/null 2>&1 || fail "no log under SAP_RETRIEVAL_PATH/trace"
    ls "$sample/logs"/dorvan_*.log >/dev/null 2>&1 && fail "the -o directory was used on SAP HANA"
    grep -q "^2:-u$" "$scratch/arglog" || fail "no -u argument for SAP HANA"
    grep -q "^3:QAS$" "$scratch/arglog" || fail "the SID did not arrive"
    grep -q "NEB_RESTORE_TO_FILE=1" "$scratch/arglog" || fail "NEB_RESTORE_TO_FILE not exported"
    [[ -e /opt/quenby ]] && fail "the fixed path leaked onto the machine"
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "PASS [$scenario]"
