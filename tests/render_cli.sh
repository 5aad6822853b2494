#!/usr/bin/env bash
# render's command line from outside: exit statuses and messages as a table, and the files a run
# leaves behind (none after a failure, whole ones with the umask's mode after a success).
# Usage: render_cli.sh RENDER SAMPLE
set -uo pipefail
# shellcheck source=e2e/checks.sh
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e/checks.sh"
render=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
# The small file system of the full-disk case goes too, whenever the script ends.
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" slova.dat || exit 1
mkdir -p fixtures/dir.gif
for i in $(seq 5004); do printf '1 2 3 4\r\n'; done >fixtures/big.dat
ln -s /dev/full full.gif
ln -s /dev/full full.webp
: >fixtures/empty.dat
: >fixtures/kept.dat
cp "$sample" fixtures/kept.dat~
cp slova.dat w.gif
cp slova.dat f-0003.png
ln -s w.gif wlink.gif


# status | the whole of stderr ('' for none) | arguments, split on spaces
cases=(
    "2|render: unknown option '--bogus' (see render --help)|--bogus"
    "2|render: unknown option '-q' (see render --help)|-q"
    "2|render: option '--delay' needs a value (see render --help)|--delay"
    "2|render: option '--help' takes no value (see render --help)|--help=1"
    "2|render: invalid --frames '0': a count from 1 to 2147483647 (see render --help)|--frames 0"
    "2|render: invalid --frames '-3': a count from 1 to 2147483647 (see render --help)|--frames -3"
    "2|render: invalid --first '0': a frame number from 1 to 2147483647 (see render --help)|--first 0"
    "2|render: invalid --first '2147483648': a frame number from 1 to 2147483647 (see render --help)|--first 2147483648"
    "2|render: invalid --first '99999999999999999999': a frame number from 1 to 2147483647 (see render --help)|--first 99999999999999999999"
    "2|render: invalid --step '1x': a count from 1 to 2147483647 (see render --help)|--step 1x"
    "2|render: invalid --step '+2': a count from 1 to 2147483647 (see render --help)|--step +2"
    "2|render: invalid --delay '65536': hundredths of a second from 0 to 65535 (see render --help)|--delay 65536"
    "2|render: invalid --scale '0': a whole factor from 1 to 8 (see render --help)|--scale 0"
    "2|render: invalid --scale '9': a whole factor from 1 to 8 (see render --help)|--scale 9"
    "2|render: invalid --jobs '0': a count from 1 to 64 (see render --help)|--jobs 0"
    "2|render: invalid --jobs '65': a count from 1 to 64 (see render --help)|--jobs 65"
    "2|render: a name with a frame number must end in .png (see render --help)|-o f-%d.webp"
    "2|render: the frames run past frame 2147483647 (see render --help)|--first 2147483647 --frames 2"
    "2|render: the output name must end in .gif, .webp or .png (see render --help)|-o out.jpg"
    "2|render: a '%' in the output name must start a frame number such as %04d, or be %% (see render --help)|-o f-%s.png"
    "2|render: the output name holds more than one frame number (see render --help)|-o %d-%d.png"
    "2|render: a name with a frame number must end in .png (see render --help)|-o f-%d.gif"
    "2|render: a single .png holds one frame; number the files, as in frame-%04d.png (see render --help)|-o one.png --frames 2"
    "2|render: --delay is for GIF and WebP output (see render --help)|-o one.png --delay 3"
    "2|render: more than one input file: 'b.dat' (see render --help)|a.dat b.dat"
    "2|render: --jobs is for a series of PNG frames; one file is written by one process (see render --help)|--jobs 3 -o j.gif"
    "2|render: --jobs is for a series of PNG frames; one file is written by one process (see render --help)|--jobs 1 -o j.webp"
    "2|render: --jobs is for a series of PNG frames; one file is written by one process (see render --help)|--jobs 2 -o j.png"
    "2|render: the WebP would last 2162655000 ms, past the 2147483647 ms (24 days) a WebP can last: fewer --frames, or a shorter --delay or --step (see render --help)|--delay 65535 --frames 3300 -o long.webp"
    "2|render: the WebP would last 2147483700 ms, past the 2147483647 ms (24 days) a WebP can last: fewer --frames, or a shorter --delay or --step (see render --help)|--frames 21474837 --step 6 -o long.webp"
    "1|render: cannot open missing.dat: No such file or directory|missing.dat"
    "1|render: cannot open fixtures: Is a directory|fixtures -o x.gif"
    "1|render: cannot write nodir/out.gif: No such file or directory|-o nodir/out.gif --frames 2"
    "1|render: cannot write nodir/f-3.png: No such file or directory; frames from 3 on not written|-o nodir/f-%d.png --first 3 --frames 2"
    "1|render: cannot write nodir/one.png: No such file or directory|-o nodir/one.png"
    "1|render: cannot write full.gif: No space left on device|-o full.gif --frames 2"
    "1|render: cannot write full.webp: No space left on device|-o full.webp --frames 2"
    "1|render: cannot write fixtures/dir.gif: Is a directory|-o fixtures/dir.gif --frames 2"
    "2|render: w.gif is the input; name another output with -o|w.gif"
    "2|render: ./w.gif is the input; name another output with -o|w.gif -o ./w.gif"
    "2|render: wlink.gif is the input; name another output with -o|w.gif -o wlink.gif"
    "2|render: missing.gif is the input; name another output with -o|missing.gif"
    "2|render: f-0003.png is the input; name another output with -o|f-0003.png -o f-%04d.png --first 3"
    "2|render: f-0003.png is the input; name another output with -o|f-0003.png -o f-%04d.png --frames 2000000000"
    "2|render: ./f-0003.png is the input; name another output with -o|f-0003.png -o ./f-%04d.png --frames 1000000000 --step 2"
    "2|render: fixtures/../f-0003.png is the input; name another output with -o|./f-0003.png -o fixtures/../f-%04d.png --frames 2000000000"
    "0|render: fixtures/big.dat holds more than 5000 records; the rest was not loaded|fixtures/big.dat -o big.gif --frames 1"
    "0||-o ok.gif --frames 3"
    "0|render: fixtures/empty.dat holds no strokes; draw some in the editor by dragging with the left button|fixtures/empty.dat -o empty.gif --frames 1"
    "0|render: fixtures/kept.dat holds no strokes; draw some in the editor by dragging with the left button; the drawing before the editor's last run is in fixtures/kept.dat~|fixtures/kept.dat -o kept.gif --frames 1"
)

for case in "${cases[@]}"; do
    IFS='|' read -r status expected args <<<"$case"
    failed_before=$failed
    before=$(ls -A)
    read -ra argv <<<"$args"
    stderr=$("$render" "${argv[@]}" 2>&1 >/dev/null)
    got=$?
    [[ $got == "$status" ]] || bad "render $args: status $got, wanted $status"
    [[ $stderr == "$expected" ]] || bad "render $args: stderr '$stderr', wanted '$expected'"
    if [[ $status != 0 && $(ls -A) != "$before" ]]; then
        bad "render $args: left files behind: $(ls -A)"
    fi
    [[ $failed == "$failed_before" ]] && ok "render $args: status $status"
done
rm -f ok.gif big.gif empty.gif kept.gif
cmp -s slova.dat w.gif || bad "w.gif, the input, was changed"
cmp -s slova.dat f-0003.png || bad "f-0003.png, the input, was changed"

# An output name as long as the file system takes: the temporary name is shortened to fit.
long=$(printf 'n%.0s' $(seq 250)).gif
"$render" -o "$long" --frames 1 || bad "an output name of ${#long} characters was not written"
[[ $(head -c 6 "$long") == GIF89a ]] || bad "the long-named output is not a GIF"
rm -f "$long"

# A dangling symbolic link: the file it names is created and the link stays.
ln -s made.gif dangling.gif
"$render" -o dangling.gif --frames 1 || bad "dangling.gif not written"
[[ -L dangling.gif && $(head -c 6 made.gif) == GIF89a ]] || bad "the dangling link was not followed"

# The progress bar shows during a long skip to the first frame, on a terminal.
bar=$(script -qec "'$render' --first 400000000 --frames 1 -o skip.gif" /dev/null)
[[ $bar == *"render: [#"*"0/1 frames"* ]] || bad "no progress bar during the skip: '$bar'"
rm -f skip.gif

[[ $("$render" --help) == Usage:\ render* ]] || bad "--help does not start with the usage"
[[ $("$render" --version) =~ ^render\ .*[0-9] ]] || bad "--version prints no version"

# A new file gets 0666 less the umask, not mkstemp's 0600.
(umask 027 && "$render" -o mode.gif --frames 1) || bad "mode.gif not written"
[[ $(stat -c %a mode.gif) == 640 ]] || bad "mode.gif has mode $(stat -c %a mode.gif), wanted 640"

# Through a symbolic link, the file it names is replaced and the link stays.
echo old >real.gif
ln -s real.gif link.gif
"$render" -o link.gif --frames 2 || bad "link.gif not written"
[[ -L link.gif && $(head -c 6 real.gif) == GIF89a ]] || bad "the link was not followed"

# A terminated run removes its temporary file and keeps the earlier output.
echo earlier >long.gif
"$render" -o long.gif --frames 100000 2>/dev/null &
pid=$!
# It is under way once its output is open: an unnamed file in this directory, or a temporary name.
for _ in $(seq 200); do
    find "/proc/$pid/fd" -lname "$PWD/#*" -o -lname "$PWD/long.gif.*" 2>/dev/null | grep -q . && break
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status == 1 ]] || bad "terminated run: status $status, wanted 1"
[[ $(cat long.gif) == earlier ]] || bad "terminated run changed long.gif"
compgen -G 'long.gif.*' >/dev/null && bad "terminated run left its temporary file"

# Workers that cannot write: one tells why, and the others stop.
stderr=$("$render" -o nodir/f-%d.png --first 3 --frames 20 --jobs 4 2>&1)
status=$?
[[ $status == 1 ]] || bad "series into a missing directory: status $status, wanted 1"
[[ $stderr =~ ^render:\ cannot\ write\ nodir/f-[3-6].png:\ No\ such\ file\ or\ directory\;\ frames\ from\ 3\ on\ not\ written$ ]] ||
    bad "series into a missing directory: stderr '$stderr'"

# A terminated series written by several workers: they stop with it, between frames, and leave
# no temporary file; the frames not written are named.
mkdir series
"$render" -o series/f-%06d.png --frames 100000 --jobs 4 2>series.err &
pid=$!
for _ in $(seq 200); do
    [[ -e series/f-000009.png ]] && break
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
status=$?
[[ $status == 1 ]] || bad "terminated series: status $status, wanted 1"
[[ $(cat series.err) =~ ^render:\ interrupted\;\ frames\ from\ [0-9]+\ on\ not\ (all\ )?written$ ]] ||
    bad "terminated series: stderr '$(cat series.err)'"
compgen -G 'series/*.png.*' >/dev/null && bad "terminated series left a temporary file"
pgrep -P "$pid" >/dev/null 2>&1 && bad "terminated series left a worker running"

# An input that is a frame by another name is refused when that frame is reached.
ln -s f-0003.png alias.dat
stderr=$("$render" alias.dat -o f-%04d.png --frames 5 --jobs 1 2>&1)
status=$?
[[ $status == 2 && $stderr == "render: f-0003.png is the input; name another output with -o" ]] ||
    bad "a frame that is the input through a link: status $status, stderr '$stderr'"
cmp -s slova.dat f-0003.png || bad "f-0003.png, the input through a link, was changed"
rm -f alias.dat f-0001.png f-0002.png

# A frame that is a pipe nobody reads: the first frames come at once however long the series,
# and a run stopped while it waits for the pipe says it was interrupted.
for jobs in 1 4; do
    rm -rf piped && mkdir piped && mkfifo piped/f-3.png
    "$render" -o piped/f-%d.png --frames 2000000000 --jobs "$jobs" 2>piped.err &
    pid=$!
    for _ in $(seq 200); do
        [[ -e piped/f-2.png ]] && break
        sleep 0.05
    done
    [[ -e piped/f-2.png ]] || bad "--jobs $jobs: frame 2 of a long series not written in 10 s"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    [[ $status == 1 ]] || bad "--jobs $jobs: stopped at a pipe: status $status, wanted 1"
    [[ $(cat piped.err) =~ ^render:\ interrupted\;\ frames\ from\ 3\ on\ not\ (all\ )?written$ ]] ||
        bad "--jobs $jobs: stopped at a pipe: stderr '$(cat piped.err)'"
done

# Installed as slova-render, it calls itself so: usage, errors and --version name the program as
# it was invoked.
ln -s "$render" slova-render
[[ $(./slova-render --help | head -1) == "Usage: slova-render [OPTIONS] [FILE]" ]] ||
    bad "through a link: --help says '$(./slova-render --help | head -1)'"
[[ $(./slova-render --version) =~ ^slova-render\ \(slova\)\ [0-9] ]] ||
    bad "through a link: --version says '$(./slova-render --version)'"
stderr=$(./slova-render --bogus 2>&1)
[[ $stderr == "slova-render: unknown option '--bogus' (see slova-render --help)" ]] ||
    bad "through a link: a usage error says '$stderr'"
stderr=$(./slova-render -o nodir/x.gif 2>&1)
[[ $stderr == "slova-render: cannot write nodir/x.gif: No such file or directory" ]] ||
    bad "through a link: a failure says '$stderr'"
rm -f slova-render

# A signal while the input is still being read (a pipe no writer has filled): the run ends
# through its normal end, says so, and writes nothing.
mkfifo waiting.dat
for signal in TERM INT HUP; do
    "$render" waiting.dat -o waited.gif 2>waited.err &
    pid=$!
    # It is reading once it holds the pipe open.
    for _ in $(seq 200); do
        find "/proc/$pid/fd" -lname "$PWD/waiting.dat" 2>/dev/null | grep -q . && break
        sleep 0.05
    done
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    [[ $status == 1 && $(cat waited.err) == "render: interrupted; waited.gif not written" ]] ||
        bad "SIG$signal while reading: status $status, stderr '$(cat waited.err)'"
    [[ -e waited.gif ]] && bad "SIG$signal while reading left waited.gif"
done
rm -f waiting.dat waited.err

# An output pipe whose reader goes away: the write fails and is told, status 1, instead of the
# process dying of SIGPIPE.
mkfifo piped.gif
head -c 100 piped.gif >/dev/null &
stderr=$("$render" -o piped.gif --frames 100 2>&1)
status=$?
[[ $status == 1 && $stderr == "render: cannot write piped.gif: Broken pipe" ]] ||
    bad "a pipe whose reader closed: status $status, stderr '$stderr'"
# A reader that takes its time is waited for: every byte reaches it, status 0.
"$render" -o whole.gif --frames 60 || bad "whole.gif not written"
python3 -c '
import sys, time
with open(sys.argv[1], "rb") as pipe, open(sys.argv[2], "wb") as out:
    while chunk := pipe.read(4096):
        out.write(chunk)
        time.sleep(0.02)
' piped.gif slow.gif &
reader=$!
"$render" -o piped.gif --frames 60
status=$?
wait "$reader"
[[ $status == 0 ]] || bad "a slow reader: status $status, wanted 0"
cmp -s whole.gif slow.gif || bad "a slow reader did not get the whole GIF"
rm -f piped.gif whole.gif slow.gif

# A full disk under 8 workers: the message names the frame that failed, and the first frame
# not written, below which every frame is on disk; no temporary file is left.
mkdir small
if mount -t tmpfs -o size=300k tmpfs small 2>/dev/null; then
    stderr=$("$render" -o small/f-%03d.png --frames 360 --jobs 8 2>&1)
    status=$?
    if [[ $stderr =~ ^render:\ cannot\ write\ small/f-[0-9]{3}.png:\ No\ space\ left\ on\ device\;\ frames\ from\ ([0-9]+)\ on\ not\ (all\ )?written$ ]]; then
        from=${BASH_REMATCH[1]}
        for ((frame = 1; frame < from; ++frame)); do
            [[ -e $(printf 'small/f-%03d.png' "$frame") ]] || bad "full disk: frame $frame, below $from, is missing"
        done
        [[ -e $(printf 'small/f-%03d.png' "$from") ]] && bad "full disk: frame $from, named as not written, is there"
    else
        bad "full disk: stderr '$stderr'"
    fi
    [[ $status == 1 ]] || bad "full disk: status $status, wanted 1"
    compgen -G 'small/*.slova-tmp-*' >/dev/null && bad "full disk: a temporary file was left"
    umount small
else
    echo "skip: full disk: a small tmpfs cannot be mounted here (not root, or no mount rights)"
fi
rmdir small

checks_done
