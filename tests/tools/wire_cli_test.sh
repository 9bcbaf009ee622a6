#!/usr/bin/env bash
# kivora-wire: round trips in both modes, frame listing, and clear failures.
set -u
wire=$1
fail() { echo "FAIL: $*"; exit 1; }

for mode in text raw; do
  out=$(printf 'name\300\200text' | "$wire" encipher --key s3cret --mode $mode | "$wire" decipher --key s3cret --mode $mode | od -An -tx1 | tr -d ' \n')
  [ "$out" = "6e616d65c08074657874" ] || fail "round trip in $mode mode gave $out"
done
[ "$(printf 'abc' | "$wire" encipher --key '' --mode text)" = "$(printf 'abc' | "$wire" encipher --key mubokin4 --mode text)" ] ||
  fail "an empty key is not the default key string"

payload=$(printf 'a\300\200\300\200b' | "$wire" encipher --key k --mode raw | od -An -tx1 | tr -d ' \n')
frame="6a756e6b4b49564f5241000615${payload}"  # junk, then the frame
line=$(printf "$(printf %s "$frame" | sed "s/../\\\\x&/g")" | "$wire" frames --key k --mode raw)
[ "$line" = "15 61 - 62" ] || fail "frames printed '$line'"

printf 'KIVORA\001\000\025abc' | "$wire" frames --key k --mode raw 2>/dev/null && fail "a truncated frame was accepted"
head -c 5000 /dev/urandom | "$wire" frames --key k --mode text >/dev/null 2>&1
[ $? -le 1 ] || fail "random input crashed the tool"
"$wire" frames --mode text </dev/null 2>/dev/null && fail "a missing key was accepted"
"$wire" bogus --key k --mode raw </dev/null 2>/dev/null && fail "an unknown command was accepted"
echo ok
