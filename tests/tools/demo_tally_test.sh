#!/usr/bin/env bash
# The demo's closing count (scripts/demo-tally) on small tables: a run where each violator
# has its file or a logged refusal passes; a lost violator, a file of a legal vehicle, a
# file that fits no vehicle and a broken file each fail it, and the line names the vehicle
# or file.
set -euo pipefail
tally="$(cd "$(dirname "$0")/../.." && pwd)/scripts/demo-tally"
radar_played="$(dirname "$tally")/demo-radar-played"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
end=1000000000000  # detection ended long after the vehicles
cat >expected.txt <<'T'
# vehicle evidence lane speed plate
1 no 2 55 P1
2 yes 3 95 P2
3 yes 2 102 P3
4 no 3 48 P4
T
cat >dtu.log <<'T'
exit 1 2 55 1 999999900000
exit 2 3 95 1 999999901000
exit 3 2 102 2 999999902000
exit 4 3 48 2 999999903000
T
: >refusals.txt
failures=0
lanes="2 3"  # the DTU lanes of cameras one and two
check() {  # check NAME WANT_CODE WANT_TEXT: runs the tally on files.txt and refusals.txt
  local code=0 out
  out=$("$tally" exit "$end" 0 expected.txt dtu.log files.txt refusals.txt "$lanes") || code=$?
  if [ "$code" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: exit $code (want $2), output lacks \"$3\":"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
# Both violators with their files.
printf '3 95 999999901 f2\n2 102 999999902 f3\n' >files.txt
check "each violator filed" 0 "lost, with neither a file nor a logged refusal: 0"
# Vehicle 3 refused by its camera (one, DTU lane 2) with its trigger index.
printf '3 95 999999901 f2\n' >files.txt
printf '0 2 999999902010 image\n' >refusals.txt
check "a violator refused with a log line" 0 "refused with a log line: 1"
# Vehicle 3 left the loops while its camera did not detect (its set-up ran again).
printf '0 2 999999902010 stopped\n' >refusals.txt
check "a violator while its camera did not detect" 0 "1 while their camera did not detect"
: >refusals.txt
# Vehicle 3's file could not be written (a full or read-only folder): a logged refusal.
printf '3 95 999999901 f2\n2 102 999999902 f3 unwritten\n' >files.txt
check "a violator whose file was not written" 0 "1 whose file could not be written"
# Vehicle 3's job was refused as a picture in it was not a JPEG: a logged refusal.
printf '3 95 999999901 f2\n2 102 999999902 f3-car picture\n' >files.txt
check "a violator whose picture was not a JPEG" 0 "1 whose picture was not a JPEG"
# Vehicle 3 refused as its plate record was in another state than read or not read.
printf '3 95 999999901 f2\n' >files.txt
printf '0 2 999999902010 record\n' >refusals.txt
check "a violator whose record was not published as read" 0 "1 whose plate record was not published"
# Vehicle 3 refused by the decision: not a target of its lane's rules, two plate reads that
# disagree, a record without picture buffers, an image speed error that cannot be measured,
# a length rule, a bus misread, a plate without a kind or a kind without geometry, a
# measured speed of 0, a plate travel or an image speed that cannot be measured, speeds that
# deviate, a plate outside its valid area, a plate that does not move down the picture, a
# radar speed that cannot be trusted; each line names it by its trigger index.
for refusal in "class|1 not a target of their lane's rules" "reads|1 whose two plate reads disagreed" \
  "buffers|1 whose record had no picture buffers" "speed|1 whose image speed error could not be measured" \
  "length|1 refused by a length rule" "bus|1 taken for a misread bus" "kind|1 whose plate had no kind" \
  "geometry|1 whose plate kind had no geometry" "zero|1 whose measured speed was 0" \
  "travel|1 whose plate travel could not be measured" "imagespeed|1 whose image speed could not be measured" \
  "deviation|1 whose speeds deviated" "position|1 whose plate lay outside its valid area" \
  "direction|1 whose plate did not move down the picture" "radar|1 whose radar speed could not be trusted"; do
  printf '0 2 999999902010 %s\n' "${refusal%%|*}" >refusals.txt
  check "a violator refused by the decision (${refusal%%|*})" 0 "${refusal#*|}"
done
# Vehicle 2 refused by camera two's radar check (DTU lane 3).
printf '2 102 999999902 f3\n' >files.txt
printf '1 1 999999901010 radar\n' >refusals.txt
check "a violator of camera two refused by its radar check" 0 "1 whose radar speed could not be trusted"
printf '3 95 999999901 f2\n' >files.txt
: >refusals.txt
# Vehicle 3's file has a picture that is not a JPEG: a broken file is no file, and fails.
printf '3 95 999999901 f2\n2 102 999999902 f3 broken\n' >files.txt
check "a broken file" 1 "broken files (a picture not a JPEG): f3"
check "a broken file is not counted as filed" 1 "with a broken file only (a picture not a JPEG): 1"
# An unwritten file of another lane does not stand in for vehicle 3.
printf '3 95 999999901 f2\n3 102 999999902 f3 unwritten\n' >files.txt
check "another lane's unwritten file" 1 "(vehicle 3)"
printf '3 95 999999901 f2\n' >files.txt
# Camera one on DTU lane 1 (the bus station): its refusal is a lane-1 vehicle's, not vehicle 3's.
printf '0 2 999999902010 image\n' >refusals.txt
lanes="1 3"
check "a refusal of camera one on lane 1" 1 "(vehicle 3)"
lanes="2 3"
# Vehicle 3 with neither a file nor a refusal: lost.
: >refusals.txt
check "a lost violator" 1 "lost, with neither a file nor a logged refusal: 1 (vehicle 3)"
# A refusal of another trigger index does not stand in for vehicle 3.
printf '0 5 999999902010 image\n' >refusals.txt
check "another vehicle's refusal" 1 "(vehicle 3)"
: >refusals.txt
# A file of the legal vehicle 4 beside both violators' files.
printf '3 95 999999901 f2\n2 102 999999902 f3\n3 48 999999903 f4\n' >files.txt
check "a file of a legal vehicle" 1 "files of vehicles without a violation: f4"
# A file that fits no vehicle played.
printf '3 95 999999901 f2\n2 102 999999902 f3\n2 77 999999902 fx\n' >files.txt
check "a file of no vehicle" 1 "files that fit no vehicle played: fx"
# The radar station: the vehicles are those the radar simulator drove; vehicle 7, a
# speeder, was never triggered. It is lost unless a radar line refused it (its radar lane 1
# is camera one's; the line names its speed).
cat >expected.txt <<'T'
5 no 2 56 P5
6 yes 2 94 P6
7 yes 2 110 P7
T
printf 'serial radar on COM6\nvehicle 5 2 56 999999900000\nvehicle 6 2 94 999999902000\nvehicle 7 2 110 999999904000\n' >radar.log
printf 'trigger 5 2 56 1 999999901500\ntrigger 6 2 94 2 999999903200\ntrigger 0 2 77 3 999999909000\n' >triggers.log
"$radar_played" radar.log triggers.log >dtu.log
printf '1 94 999999903 r6\n' >files.txt
radar_check() {  # as check, on the radar station
  local code=0 out
  out=$("$tally" trigger "$end" 1 expected.txt dtu.log files.txt refusals.txt) || code=$?
  if [ "$code" -ne "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
    echo "FAIL $1: exit $code (want $2), output lacks \"$3\":"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
: >refusals.txt
radar_check "a radar vehicle never triggered" 1 "lost, with neither a file nor a logged refusal: 1 (vehicle 7)"
printf '0 0 999999905100 stopped 110\n' >refusals.txt
radar_check "a radar vehicle that crossed while its camera did not detect" 0 "1 while their camera did not detect"
printf '0 0 999999905100 stopped 94\n' >refusals.txt
radar_check "another speed's radar line" 1 "(vehicle 7)"
[ "$failures" -eq 0 ]
