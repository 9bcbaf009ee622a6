#!/usr/bin/env bash
# kivora-archive: appends, lists and prints a program folder's archive, with
# the archive key of its settings, and never lets a name reach the terminal raw.
set -u
tool=$1
fail() { echo "FAIL: $*"; exit 1; }
# Times in the British form, 24-hour "HH:mm" (the tool reads the locale itself).
archive() { env LC_ALL=en_GB.UTF-8 "$tool" "$@"; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf 'hello\n\nsecond line\n' | archive append --data-dir "$dir" --partner joe --sender joe --at 2011-01-01T23:59:00 ||
  fail "append failed"
file="$dir/Archives/6A6F65--40544.txt"
[ -f "$file" ] || fail "no file named after joe and 1 January 2011: $(ls "$dir/Archives")"
[ "$(stat -c %a "$dir/Archives")" = 700 ] || fail "the folder is not owner-only"
[ "$(stat -c %a "$file")" = 600 ] || fail "the file is not owner-only"
[ "$(wc -l <"$file")" = 2 ] || fail "expected two lines, one per message"
grep -q hello "$file" && fail "the message is in the file in clear"
grep -qv '^[A-Za-z0-9+/=]*.$' "$file" && fail "a line is not Base64 text"

printf 'after midnight\n' | archive append --data-dir "$dir" --partner joe --sender me --at 2011-01-02T00:00:30 ||
  fail "append failed"
[ "$(archive print --data-dir "$dir" --partner JOE)" = "[00:00] me: after midnight" ] ||
  fail "the newest day printed $(archive print --data-dir "$dir" --partner JOE)"
[ "$(archive print --data-dir "$dir" --partner joe --day 40544)" = "$(printf '[23:59] joe: hello\n[23:59] joe: second line')" ] ||
  fail "day 40544 printed $(archive print --data-dir "$dir" --partner joe --day 40544)"
[ "$(archive list --data-dir "$dir")" = "$(printf 'joe\t40545\t6A6F65--40545.txt\njoe\t40544\t6A6F65--40544.txt')" ] ||
  fail "list printed $(archive list --data-dir "$dir")"

# The key comes from the folder's settings unless given.
printf '[Advanced]\r\nArchiveKey=another key\r\n' >"$dir/Settings.ini"
archive print --data-dir "$dir" --partner joe | grep -q 'after midnight' && fail "another key read the archive"
[ "$(archive print --data-dir "$dir" --partner joe --key qwmtpa71z)" = "[00:00] me: after midnight" ] ||
  fail "--key was not used"
rm "$dir/Settings.ini"

# Control characters in names and lines are shown, not obeyed.
printf 'red \033[31m text\n' | archive append --data-dir "$dir" --partner "$(printf 'evil\033[2J\nname')" --sender x --at 2011-01-01T10:00:00 ||
  fail "append of a hostile name failed"
archive list --data-dir "$dir" | grep -qF 'evil\x1B[2J\x0Aname	40544' || fail "a hostile name was printed raw: $(archive list --data-dir "$dir" | od -c | head)"
archive print --data-dir "$dir" --partner "$(printf 'evil\033[2J\nname')" | grep -qF '[10:00] x: red \x1B[31m text' ||
  fail "a hostile line was printed raw"

# Clear failures.
archive print --data-dir "$dir" --partner nobody 2>/dev/null && fail "an unknown partner was printed"
archive print --data-dir "$dir" --partner joe --day 1 2>/dev/null && fail "an unknown day was printed"
archive print --data-dir "$dir" 2>/dev/null && fail "a missing partner was accepted"
archive bogus --data-dir "$dir" 2>/dev/null && fail "an unknown command was accepted"
archive list 2>/dev/null && fail "a missing folder was accepted"
blocked=$(mktemp -d)
printf 'x' >"$blocked/Archives"
printf 'hi\n' | archive append --data-dir "$blocked" --partner joe --sender joe 2>/dev/null && fail "a failed write was reported as success"
rm -rf "$blocked"
echo ok
