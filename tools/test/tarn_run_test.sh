#!/usr/bin/env bash
# `tools/tarn.sh run` with what is built in TARN_BUILD_DIR (TARN_NO_BUILD=1), under
# tools/test_env.sh --ros --display: the harness's roscore answers on ROS_MASTER_URI, its Xvfb
# on DISPLAY.
#
# Failures must end the run with a non-zero status and a reason (tarn's port taken, a
# DISPLAY with no server behind it, a roscore that cannot come up); with a display rviz runs
# and closing it ends the run cleanly; without DISPLAY tarn runs alone and says how to start
# rviz; SIGTERM stops what the run started, and only that: the harness's roscore outlives
# every run, a roscore the run started does not.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
work="${TARN_TEST_WORKDIR:-$(mktemp -d)}"
export TARN_NO_BUILD=1 TARN_LOG_DIR="$work/run_log"
# rviz must meet the display it is given, not Qt's offscreen platform.
unset QT_QPA_PLATFORM
# The runs' background jobs must not ignore SIGINT (tarn.sh stops its jobs with it).
set -m

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every wait is for an event, bounded (a loaded machine is slow, not stuck).
# wait_until <seconds> <command>...: true once the command succeeds, false after the bound.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# running <pid>: the process exists and has not ended (a zombie has ended).
running() {
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}
ended() { ! running "$1"; }

# ros <what> [args]: prints a pid asked over XML-RPC (5 s per call), or a free port; fails otherwise.
#   master <uri>         the pid of the master at <uri>
#   node <uri> <name>    the pid of the live node <name> registered with the master at <uri>
#                        (<prefix>*: the first registered node whose name starts so)
#   port                 a free port below the ephemeral range (the ROS connections of parallel
#                        tests draw from that range)
ros() {
  /usr/bin/python3 - "$@" <<'PY'
import random, socket, sys, xmlrpc.client
socket.setdefaulttimeout(5)
what = sys.argv[1]
try:
    if what == "port":
        for _ in range(200):
            port = random.randint(20000, 29999)
            with socket.socket() as s:
                try:
                    s.bind(("127.0.0.1", port))
                except OSError:
                    continue
            print(port)
            sys.exit(0)
        sys.exit(1)
    master = xmlrpc.client.ServerProxy(sys.argv[2])
    if what == "master":
        code, _, pid = master.getPid("/tarn_run_test")
    else:
        name = sys.argv[3]
        if name.endswith("*"):
            code, _, state = master.getSystemState("/tarn_run_test")
            names = {n for kind in state for _, nodes in kind for n in nodes}
            name = min((n for n in names if n.startswith(name[:-1])), default=name)
        code, _, uri = master.lookupNode("/tarn_run_test", name)
        if code != 1:
            sys.exit(1)
        code, _, pid = xmlrpc.client.ServerProxy(uri).getPid("/tarn_run_test")
    if code != 1:
        sys.exit(1)
    print(pid)
except (OSError, xmlrpc.client.Error):
    sys.exit(1)
PY
}
node_alive() { ros node "$1" "$2" >/dev/null; }
master_gone() { ! ros master "$1" >/dev/null; }

# listen <hold|close> <port file>: a TCP listener on a free 127.0.0.1 port, written to the file;
# "close" accepts and closes each connection at once (a port that is taken but serves nothing).
# Sets listener_pid and listen_port.
listen() {
  /usr/bin/python3 - "$1" "$2" <<'PY' &
import os, socket, sys
mode, port_file = sys.argv[1], sys.argv[2]
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
with open(port_file + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
while True:
    connection, _ = s.accept()
    if mode == "close":
        connection.close()
PY
  listener_pid=$!
  wait_until 30 test -s "$2" || { fail "the listener did not start"; return 1; }
  listen_port=$(cat "$2")
}

# end_run: ends the last run if it is still going (a case that failed half-way leaves it so).
end_run() {
  if [ -n "${run_pid:-}" ] && running "$run_pid"; then
    kill -TERM "$run_pid" 2>/dev/null
    wait "$run_pid"
  fi
}

# start_run <name> [env arguments...]: `tools/tarn.sh run` in the background under
# `env <env arguments>`, its output in $work/<name>.out. Sets run_pid and out.
start_run() {
  end_run
  out="$work/$1.out"
  shift
  env "$@" bash "$here/tools/tarn.sh" run >"$out" 2>&1 &
  run_pid=$!
}

# finish_run <seconds>: waits for the run to end and sets run_status ("timeout" when it did not).
finish_run() {
  if wait_until "$1" ended "$run_pid"; then
    wait "$run_pid"
    run_status=$?
  else
    run_status=timeout
    end_run
  fi
}

# stop_run <case> <master uri> <status> <command>...: with the run's tarn registered with the
# master, ends the run by the command (a signal); the run must end with the status and its tarn
# with it.
stop_run() {
  local name=$1 uri=$2 expected=$3 tarn_pid
  shift 3
  tarn_pid=$(ros node "$uri" /tarn_server)
  running "$run_pid" || fail "$name: the run ended with its tarn still up"
  "$@"
  finish_run 60
  [ "$run_status" = "$expected" ] || fail "$name: the run ended with $run_status, not $expected"
  wait_until 10 ended "$tarn_pid" || fail "$name: its tarn (pid $tarn_pid) outlived the run"
}

# expect_output <case> <fixed text>: the run printed the text.
expect_output() {
  grep -qF -- "$2" "$out" || { fail "$1: no \"$2\" in the output:"; cat "$out" >&2; }
}

# harness_master_kept <case>: the harness's master still answers, the same process as before.
harness_master_pid=$(ros master "$ROS_MASTER_URI") || { echo "FAIL: the harness's master does not answer" >&2; exit 1; }
harness_master_kept() {
  [ "$(ros master "$ROS_MASTER_URI")" = "$harness_master_pid" ] || fail "$1: the roscore started before the run did not survive it"
}

# A display number with no X server behind it (neither socket file nor abstract socket).
no_display=99
while [ -e "/tmp/.X11-unix/X$no_display" ] || grep -q "@/tmp/.X11-unix/X$no_display\$" /proc/net/unix; do
  no_display=$((no_display + 1))
done

cleanup() {
  end_run
  [ -n "${listener_pid:-}" ] && kill "$listener_pid" 2>/dev/null
}
trap cleanup EXIT

echo "case: tarn's port is taken"
listen hold "$work/taken.port"
start_run port_taken -u DISPLAY TARN_PORT="$listen_port"
finish_run 60
[ "$run_status" = 1 ] || fail "port taken: the run ended with $run_status, not 1"
expect_output "port taken" "tarn.sh: tarn failed (exit status 255) serving 127.0.0.1:$listen_port"
harness_master_kept "port taken"
kill "$listener_pid"; wait "$listener_pid" 2>/dev/null; listener_pid=

echo "case: DISPLAY=:$no_display has no X server"
start_run bad_display DISPLAY=":$no_display" TARN_PORT="$(ros port)"
finish_run 60
[ "$run_status" = 1 ] || fail "bad display: the run ended with $run_status, not 1"
expect_output "bad display" "tarn.sh: rviz failed"
expect_output "bad display" "on DISPLAY=:$no_display"
node_alive "$ROS_MASTER_URI" /tarn_server && fail "bad display: the tarn started by the run outlived it"
harness_master_kept "bad display"

echo "case: a display: rviz runs, and closing it ends the run"
start_run with_display TARN_PORT="$(ros port)"
if wait_until 120 node_alive "$ROS_MASTER_URI" "/rviz*" && wait_until 60 node_alive "$ROS_MASTER_URI" /tarn_server; then
  # SIGINT: rviz's own clean shutdown, as when its window is closed.
  stop_run "with display" "$ROS_MASTER_URI" 0 kill -INT "$(ros node "$ROS_MASTER_URI" "/rviz*")"
else
  fail "with display: rviz or tarn did not come up:"
  cat "$out" >&2
fi
harness_master_kept "with display"

echo "case: no DISPLAY, then SIGTERM"
start_run no_display -u DISPLAY TARN_PORT="$(ros port)"
if wait_until 60 grep -qF "rviz is not started" "$out" && wait_until 60 node_alive "$ROS_MASTER_URI" /tarn_server; then
  expect_output "no display" "source $TARN_BUILD_DIR/devel/setup.bash && ROS_MASTER_URI=$ROS_MASTER_URI rviz"
  stop_run "no display" "$ROS_MASTER_URI" 143 kill -TERM "$run_pid"
else
  fail "no display: no message about rviz or no tarn:"
  cat "$out" >&2
fi
harness_master_kept "no display"

echo "case: no roscore answers: the run starts one and stops it"
own_master="http://127.0.0.1:$(ros port)"
start_run own_roscore -u DISPLAY TARN_PORT="$(ros port)" ROS_MASTER_URI="$own_master"
if wait_until 60 node_alive "$own_master" /tarn_server; then
  expect_output "own roscore" "tarn.sh: started a roscore for $own_master (its log: $TARN_LOG_DIR/roscore.log)"
  own_master_pid=$(ros master "$own_master")
  stop_run "own roscore" "$own_master" 143 kill -TERM "$run_pid"
  wait_until 10 ended "$own_master_pid" || fail "own roscore: its master (pid $own_master_pid) outlived the run"
  grep -q "started roslaunch server" "$TARN_LOG_DIR/roscore.log" || fail "own roscore: its output is not in its log"
else
  fail "own roscore: no tarn registered with $own_master:"
  cat "$out" "$TARN_LOG_DIR/roscore.log" >&2
fi
harness_master_kept "own roscore"

echo "case: the roscore cannot come up (its port is taken)"
listen close "$work/master.port"
start_run roscore_fails -u DISPLAY TARN_PORT="$(ros port)" ROS_MASTER_URI="http://127.0.0.1:$listen_port"
finish_run 90
[ "$run_status" = 1 ] || fail "roscore fails: the run ended with $run_status, not 1"
expect_output "roscore fails" "ended before its master answered; see $TARN_LOG_DIR/roscore.log"
harness_master_kept "roscore fails"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all cases passed"
