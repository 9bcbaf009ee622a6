#!/usr/bin/env bash
# scripts/run over stand-in programs: two runs side by side share one local
# network, which stops when the last of them leaves, also when a run died
# without leaving.
#   run_script_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?source folder}" && pwd)
work=$(mktemp -d)
started=() # every process this test started, ended at its end
cleanup() {
  local pid
  [ -f "$work/run/localnet.pid" ] && read -r pid _ < "$work/run/localnet.pid" && started+=("$pid")
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export KIVORA_BUILD_DIR="$work/build" KIVORA_RUN_DIR="$work/run" KIVORA_RUN_NO_BUILD=1
export DISPLAY=:stand-in
export FAKE_LOG="$work/events"
: > "$FAKE_LOG"
mkdir -p "$work/build/localnet" "$work/build/src/app"

# The network: says when it starts and stops, prints its addresses, runs until told to end.
cat > "$work/build/localnet/kivora-localnet" <<'SH'
#!/usr/bin/env bash
echo "net-start $$" >> "$FAKE_LOG"
trap 'echo "net-stop $$" >> "$FAKE_LOG"; exit 0' TERM INT
printf 'data x\nweb 127.0.0.1:8080\nchat 127.0.0.1:7065\ncontact 127.0.0.1:7064\n'
while :; do sleep 0.05; done
SH
# The client: remembers an account, or runs until a file "quit" appears in its folder.
cat > "$work/build/src/app/kivora" <<'SH'
#!/usr/bin/env bash
dir=""
remember=""
while [ $# -gt 0 ]; do
  case "$1" in
    --data-dir) dir=$2; shift ;;
    --remember-account) remember=$2; shift ;;
  esac
  shift
done
if [ -n "$remember" ]; then
  cat > /dev/null
  touch "$dir/Accounts.ini"
  exit 0
fi
echo "client-start $(basename "$dir") $$" >> "$FAKE_LOG"
while [ ! -e "$dir/quit" ]; do sleep 0.05; done
rm -f "$dir/quit"
echo "client-end $(basename "$dir")" >> "$FAKE_LOG"
SH
chmod +x "$work/build/localnet/kivora-localnet" "$work/build/src/app/kivora"

failures=0
check() { # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
count() { grep -c "^$1" "$FAKE_LOG" || true; }
wait_for() { # pattern: waits up to 10 s for a line of the event log
  for _ in $(seq 200); do grep -q "$1" "$FAKE_LOG" && return 0; sleep 0.05; done
  return 1
}
net_pid() { read -r pid _ < "$work/run/localnet.pid" && echo "$pid"; }
quit() { touch "$work/run/$1/quit"; }
ended() { # pid: waits up to 10 s for the process to end
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
  return 1
}
# Runs scripts/run in the background as this process id's child; its id in $!.
run() { exec "$source_dir/scripts/run" "$@" > "$work/out-$1-$RANDOM" 2>&1; }
client_pid() { sed -n "s/^client-start $1 //p" "$FAKE_LOG"; }

# 1. alice, then bob beside her; alice leaves first, then bob.
run alice & alice=$!; started+=("$alice")
check "alice's client starts" wait_for "^client-start client "
run bob & bob=$!; started+=("$bob")
check "bob's client starts beside alice's" wait_for "^client-start client-bob "
check "one network for both" test "$(count net-start)" = 1
net=$(net_pid)
quit client
check "alice's run ends" ended "$alice"
check "alice's run ended well" wait "$alice"
sleep 0.3
check "the network runs on for bob" kill -0 "$net"
check "the network was not told to stop" test "$(count net-stop)" = 0
quit client-bob
check "bob's run ends" ended "$bob"
check "the last one out stops the network" ended "$net"
check "the network was told to stop once" test "$(count net-stop)" = 1

# 2. Both at once; alice's run dies without leaving; bob's leaving still stops the network.
: > "$FAKE_LOG"
run alice & alice=$!; started+=("$alice")
run bob & bob=$!; started+=("$bob")
check "both clients start" wait_for "^client-start client-bob "
check "both clients start" wait_for "^client-start client "
check "one network for runs started together" test "$(count net-start)" = 1
net=$(net_pid)
kill -KILL "$alice"
kill -KILL "$(client_pid client)"
wait "$alice" 2>/dev/null || true
sleep 0.3
check "the network runs on after a run died" kill -0 "$net"
quit client-bob
check "bob's run ends" ended "$bob"
check "the network stops when the last live run leaves" ended "$net"

# 3. A new run after all that starts a fresh network.
: > "$FAKE_LOG"
run bob & bob=$!; started+=("$bob")
check "a later run starts a new network" wait_for "^client-start client-bob "
check "a later run starts a new network" test "$(count net-start)" = 1
quit client-bob
check "and stops it" ended "$bob"
check "and stops it" wait_for "^net-stop"

if [ "$failures" -gt 0 ]; then
  echo "--- outputs"; tail -n +1 "$work"/out-* || true
  echo "--- events"; cat "$FAKE_LOG"
  exit 1
fi
