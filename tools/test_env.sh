#!/usr/bin/env bash
# test_env.sh [--ros] [--display] [--sshd] -- command [args...]
#
# Runs one test program in an environment of its own:
#   --ros      a private roscore on a free 127.0.0.1 port (never 11311), with
#              ROS_MASTER_URI, ROS_IP and ROS_HOSTNAME on the loopback address;
#   --display  a private Xvfb server, exported as DISPLAY;
#   --sshd     (root only) a private OpenSSH server on a free 127.0.0.1 port that
#              lets the user "tarntest" log in with a password. It runs in a mount
#              namespace of its own, where a copy of /etc (with that user) and a tree
#              of the workdir (opt/, home/) are mounted over /etc, /opt and /home and
#              a tmpfs over /run, so nothing outside the workdir changes. Exported:
#              TARN_TEST_SSHD_PORT, _USER, _PASSWORD, _ROOT (the tree, etc/ included),
#              _PIDFILE, _LOG, _HOSTKEY (private host key; ".pub" beside it).
#              Without root, TARN_TEST_SSHD_SKIP says why and the tests skip.
# Everything started here is stopped when the command ends, fails, or this
# script is killed by CTest's time-out.
set -u
want_ros=0
want_display=0
want_sshd=0
while [ $# -gt 0 ]; do
  case "$1" in
    --ros) want_ros=1 ;;
    --display) want_display=1 ;;
    --sshd) want_sshd=1 ;;
    --) shift; break ;;
    *) echo "test_env.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# Debian's ROS tools need Debian's Python, whatever python3 comes first on PATH.
export PATH=/usr/bin:/bin:$PATH
if [ -n "${TARN_DEVEL_SETUP:-}" ] && [ -f "$TARN_DEVEL_SETUP" ]; then
  set +u
  # shellcheck disable=SC1090
  source "$TARN_DEVEL_SETUP"
  set -u
fi

workdir=$(mktemp -d /tmp/tarn-test.XXXXXX)
export TARN_TEST_WORKDIR="$workdir"
export ROS_HOME="$workdir/ros_home"
export ROS_LOG_DIR="$workdir/ros_log"
export HOME="${HOME:-$workdir}"
pids=()

cleanup() {
  local p
  # sshd ends on TERM (INT is ignored when it runs detached).
  if [ -n "${sshd_pid:-}" ]; then kill -TERM "$sshd_pid" 2>/dev/null; fi
  for p in "${pids[@]}"; do
    kill -INT -- "-$p" 2>/dev/null || kill -INT "$p" 2>/dev/null
  done
  for p in "${pids[@]}"; do
    for _ in $(seq 1 30); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$p" 2>/dev/null || kill -KILL "$p" 2>/dev/null
  done
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A port below the kernel's ephemeral range (which the ROS connections of parallel tests
# draw from), picked at random and checked to bind.
free_port() {
  /usr/bin/python3 - <<'PY'
import random, socket
for _ in range(200):
    port = random.randint(10000, 19999)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
PY
}

start_roscore() {
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    export ROS_MASTER_URI="http://127.0.0.1:$port"
    export ROS_IP=127.0.0.1
    export ROS_HOSTNAME=127.0.0.1
    setsid roscore -p "$port" >"$workdir/roscore.log" 2>&1 &
    local pid=$!
    # Ready once the master answers and roslaunch has set its parameters. The master must be
    # our own (started by this roscore): a parallel test that drew the same port may have
    # bound it first, and its master goes away with that test.
    if /usr/bin/python3 - "$ROS_MASTER_URI" "$pid" <<'PY'
import sys, time, xmlrpc.client
uri, roscore = sys.argv[1], int(sys.argv[2])

def parent(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])

deadline = time.time() + 20
while time.time() < deadline:
    try:
        master = xmlrpc.client.ServerProxy(uri)
        code, _, _ = master.getParam("/test_env", "/rosdistro")
        if code == 1:
            _, _, master_pid = master.getPid("/test_env")
            sys.exit(0 if parent(master_pid) == roscore else 1)
    except Exception:
        pass
    time.sleep(0.05)
sys.exit(1)
PY
    then
      pids+=("$pid")
      return 0
    fi
    # INT first: roslaunch then stops the master it started in a session of its own, which a
    # KILL of the roscore's group would leave running.
    kill -INT -- "-$pid" 2>/dev/null
    for _ in $(seq 1 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "test_env.sh: roscore did not start" >&2
  cat "$workdir/roscore.log" >&2
  return 1
}

start_display() {
  local out="$workdir/display"
  : >"$out"
  setsid Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$out" \
    >"$workdir/xvfb.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 200); do
    if [ -s "$out" ]; then
      export DISPLAY=":$(head -n1 "$out")"
      export LIBGL_ALWAYS_SOFTWARE=1
      export QT_X11_NO_MITSHM=1
      # No session bus here: an address that fails at once keeps libdbus (Qt's accessibility
      # bridge) from forking to autolaunch one; that fork, in a multithreaded sanitized test,
      # can deadlock the child on the sanitizer's own locks and stall the test until its time-out.
      export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-session-bus"
      pids+=("$pid")
      return 0
    fi
    sleep 0.05
  done
  echo "test_env.sh: Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2
  kill -KILL -- "-$pid" 2>/dev/null
  return 1
}

# The private sshd (see the head of this file).
start_sshd() {
  if [ "$(id -u)" != 0 ]; then
    export TARN_TEST_SSHD_SKIP="the private sshd needs root (tools/tarn.sh test runs as root)"
    return 0
  fi
  local dir="$workdir/sshd" root="$workdir/sshd/root"
  mkdir -p "$dir" "$root/opt" "$root/home"
  chmod 755 "$workdir" "$dir" "$root" "$root/opt" "$root/home"
  cp -a /etc "$root/etc"
  local user=tarntest uid=20000
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null \
      || grep -q "^[^:]*:[^:]*:$uid:" "$root/etc/passwd" "$root/etc/group"; do
    uid=$((uid + 1))
  done
  local password hash
  password="T$(/usr/bin/python3 -c 'import secrets; print(secrets.token_hex(8))')"
  hash=$(openssl passwd -6 "$password")
  sed -i "/^$user:/d" "$root/etc/passwd" "$root/etc/shadow" "$root/etc/group"
  echo "$user:x:$uid:$uid:Tarn test user:/home/$user:/bin/bash" >>"$root/etc/passwd"
  echo "$user:$hash:19000:0:99999:7:::" >>"$root/etc/shadow"
  echo "$user:x:$uid:" >>"$root/etc/group"
  mkdir -p "$root/home/$user"
  chown "$uid:$uid" "$root/home/$user"
  chmod 700 "$root/home/$user"
  ssh-keygen -q -t ed25519 -N '' -C tarn-test-host -f "$dir/host_ed25519" >/dev/null
  local port
  port=$(free_port)
  cat >"$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
AllowUsers $user
StrictModes no
LogLevel VERBOSE
PrintMotd no
PrintLastLog no
Subsystem sftp internal-sftp
CONF
  cat >"$dir/start.sh" <<SCRIPT
#!/bin/sh
set -e
mount --bind "$root/etc" /etc
mount --bind "$root/opt" /opt
mount --bind "$root/home" /home
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -m 0755 /run/sshd
exec /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>>"$dir/sshd.log"
SCRIPT
  chmod 700 "$dir/start.sh"
  : >"$dir/sshd.log"
  setsid unshare --mount --propagation private "$dir/start.sh" >"$dir/start.log" 2>&1 &
  local pid=$!
  if /usr/bin/python3 - "$port" "$dir/sshd.pid" <<'PY'
import os, socket, sys, time
port, pidfile = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 20
while time.time() < deadline:
    if os.path.exists(pidfile):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(64).startswith(b"SSH-"):
                    sys.exit(0)
        except OSError:
            pass
    time.sleep(0.05)
sys.exit(1)
PY
  then
    pids+=("$pid")
    sshd_pid=$pid
    export TARN_TEST_SSHD_PORT="$port" TARN_TEST_SSHD_USER="$user" TARN_TEST_SSHD_PASSWORD="$password"
    export TARN_TEST_SSHD_ROOT="$root" TARN_TEST_SSHD_PIDFILE="$dir/sshd.pid" TARN_TEST_SSHD_LOG="$dir/sshd.log"
    export TARN_TEST_SSHD_HOSTKEY="$dir/host_ed25519"
    return 0
  fi
  echo "test_env.sh: sshd did not start" >&2
  cat "$dir/start.log" "$dir/sshd.log" >&2
  kill -KILL -- "-$pid" 2>/dev/null
  return 1
}

if [ "$want_ros" = 1 ]; then start_roscore || exit 1; fi
if [ "$want_display" = 1 ]; then start_display || exit 1; fi
if [ "$want_sshd" = 1 ]; then start_sshd || exit 1; fi

cd "$workdir" || exit 1
"$@" &
child=$!
wait "$child"
rc=$?
exit $rc
