#!/usr/bin/env bash
# tarn.sh install|build [target...]|run|test [ctest options...]
#   install  Debian packages the workspace needs (apt; run as root or with sudo)
#   build    install what running needs, then configure the catkin workspace into build/ and
#            build what running needs: the message packages, `tarn` and `libtarnview` with its
#            resources and media. Named targets (a test program, a benchmark, `all`) are built
#            instead when given, after installing what the tests need as well.
#   run      build, then start a roscore (unless one answers; its log in build/log/, or
#            TARN_LOG_DIR), tarn on 127.0.0.1:9000 (TARN_IP, TARN_PORT) and rviz (when DISPLAY
#            is set); exits non-zero, saying why, when one of them fails. TARN_NO_BUILD=1 skips
#            the install and build (what is in the build folder runs).
#   test     build everything (every test program, sanitizer build, fuzzer and benchmark),
#            then run every test with CTest
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="${TARN_BUILD_DIR:-$here/build}"
# Debian's catkin and ROS tools need Debian's Python first on PATH.
export PATH=/usr/bin:/bin:/usr/sbin:/sbin:$PATH
# Only the C++ and Python message code is used.
export ROS_LANG_DISABLE=geneus:genlisp:gennodejs
# ccache keyed on paths relative to the checkout, so that a fresh clone in another folder (CI)
# or another work tree hits what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Depend mode: a cache miss runs the compiler once (its dependency file names the inputs)
# instead of running the preprocessor first as well.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"

# What building the run targets (see run_targets) and running them needs. The CMake configure
# finds GoogleTest and Google Benchmark whatever is built, so their (small) headers stay here.
run_packages=(
  build-essential cmake ninja-build ccache pkg-config python3 python3-catkin-pkg catkin
  ros-core-dev ros-core-python-dev ros-message-generation libroscpp-dev
  librviz-dev rviz libtf2-ros-dev libmessage-filters-dev libclass-loader-dev pluginlib-dev
  libtopic-tools-dev python3-rosmsg python3-rostopic python3-genpy python3-gencpp
  libstd-msgs-dev libgeometry-msgs-dev libsensor-msgs-dev libnav-msgs-dev
  libvisualization-msgs-dev libtf2-msgs-dev
  python3-tf2-msgs ros-std-msgs ros-geometry-msgs ros-sensor-msgs ros-nav-msgs ros-visualization-msgs ros-tf2-msgs
  libqwt-qt5-dev libqt5svg5-dev qtbase5-dev
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libswscale-dev
  libopencv-dev libpcl-dev libssh2-1-dev libssl-dev libtinyxml2-dev rapidjson-dev libsafec-dev
  libgl1-mesa-dri libgtest-dev libbenchmark-dev
)
# What only the tests, the sanitizer and fuzz builds and the benchmarks need: clang with its
# sanitizer runtimes (fuzzers), Xvfb and xdotool (rviz under test), a private sshd with its
# client tools and openssl (remote command tests), the ffmpeg program (reference streams).
test_packages=(
  clang libclang-rt-14-dev xvfb xauth xdotool openssh-server openssh-client openssl ffmpeg
)

sudo_cmd() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# install_deps <package>...: installs those of the packages that are missing.
install_deps() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd apt-get update -qq
    sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# What `run` needs: the message code (C++ and Python, for rostopic and rospy), the data
# server, and the plug-in library, which brings its Qt resources and the decoder
# evaluation's sample streams; rviz finds the library, plugin_description.xml, the meshes
# and icons through the devel space's package paths.
run_targets=(custom_generate_messages tarn_msgs_generate_messages tarn_msgs_pinned tarn tarnview)

# build [target...]: configure, then build the named targets (default: what `run` needs).
build() {
  local targets=("$@")
  if [ ${#targets[@]} -gt 0 ]; then
    install_deps "${run_packages[@]}" "${test_packages[@]}"
  else
    targets=("${run_targets[@]}")
    install_deps "${run_packages[@]}"
  fi
  mkdir -p "$build_dir"
  # The build tree lives inside the source tree: keep catkin from looking for packages in it.
  touch "$build_dir/CATKIN_IGNORE"
  # One compile job per core, but no more than one per 2 GiB of memory: the rviz and
  # ROS translation units are large.
  local jobs mem_jobs
  jobs=$(nproc)
  mem_jobs=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 2097152 ))
  [ "$mem_jobs" -ge 1 ] || mem_jobs=1
  [ "$jobs" -le "$mem_jobs" ] || jobs=$mem_jobs
  jobs="${TARN_JOBS:-$jobs}"
  # Ninja starts the next compile sooner and spawns far fewer helper processes than the
  # Makefiles; a build tree configured earlier keeps its generator.
  local generator=()
  if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S "$here" -B "$build_dir" "${generator[@]}" \
    -DPYTHON_EXECUTABLE=/usr/bin/python3 \
    -DCATKIN_DEVEL_PREFIX="$build_dir/devel" \
    -DCATKIN_ENABLE_TESTING=OFF \
    -DCMAKE_BUILD_TYPE="${TARN_BUILD_TYPE:-Release}" >"$build_dir/configure.log" 2>&1 \
    || { cat "$build_dir/configure.log"; exit 1; }
  # A second, narrower pass finishes a build that a transient compiler failure (such as
  # one killed for memory) interrupted; a real error fails again and stops here.
  local args=() t
  for t in "${targets[@]}"; do args+=(--target "$t"); done
  cmake --build "$build_dir" -j "$jobs" "${args[@]}" || cmake --build "$build_dir" -j 2 "${args[@]}"
}

# Stops what `run` started (see there).
stop_started() {
  trap - EXIT INT TERM
  local p
  for p in "${started[@]}"; do kill -INT -- "-$p" 2>/dev/null || true; done
  for p in "${started[@]}"; do
    for _ in $(seq 1 50); do running "$p" || break; sleep 0.1; done
    kill -KILL -- "-$p" 2>/dev/null || true
  done
}

# running <pid>: the process exists and has not ended (an ended child stays a zombie until reaped).
running() {
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# master_answers: the ROS master at ROS_MASTER_URI answers (bounded: a peer that accepts and
# never replies would block rosparam for good).
master_answers() {
  timeout 10 rosparam list >/dev/null 2>&1
}

# run_failed <reason>: says why `run` stops and exits non-zero (the exit trap stops what it started).
run_failed() {
  echo "tarn.sh: $*" >&2
  exit 1
}

# how_ended <status>: an exit status in words.
how_ended() {
  if [ "$1" -gt 128 ] && [ "$1" -le 192 ] && kill -l "$(($1 - 128))" >/dev/null 2>&1; then
    echo "killed by SIG$(kill -l "$(($1 - 128))")"
  else
    echo "exit status $1"
  fi
}

run() {
  [ "${TARN_NO_BUILD:-0}" = 1 ] || build
  local setup="$build_dir/devel/setup.bash" tarn_bin="$build_dir/devel/lib/tarn/tarn"
  if [ ! -f "$setup" ] || [ ! -x "$tarn_bin" ]; then
    run_failed "no build in $build_dir (tools/tarn.sh build makes it)"
  fi
  set +u
  # shellcheck disable=SC1090
  source "$setup"
  set -u
  local ip="${TARN_IP:-127.0.0.1}" port="${TARN_PORT:-9000}"
  export ROS_MASTER_URI="${ROS_MASTER_URI:-http://127.0.0.1:11311}"
  export ROS_IP="${ROS_IP:-127.0.0.1}"
  # The logs of what this starts, in a folder of the user's own (a fixed name under /tmp
  # belongs to whoever ran first).
  local log_dir="${TARN_LOG_DIR:-$build_dir/log}"
  mkdir -p "$log_dir"
  # What this starts stops with it: when rviz (or tarn) ends, on failure, or on Ctrl+C or
  # SIGTERM, each gets SIGINT (ROS's own clean shutdown: roscore stops its master and rosout),
  # then SIGKILL to what is left after five seconds. Only what this started is in the list: a
  # roscore that answered already is left alone. With job control on, each runs in a process
  # group of its own and does not ignore SIGINT, as a script's background jobs otherwise do.
  # The list is global: the exit trap runs after this function has returned.
  started=()
  set -m
  trap stop_started EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if ! master_answers; then
    # A master is up within seconds; a roscore still not answering after 30 s will not serve.
    local roscore_log="$log_dir/roscore.log" roscore deadline=$((SECONDS + 30))
    roscore -p "${ROS_MASTER_URI##*:}" >"$roscore_log" 2>&1 &
    roscore=$!
    started+=("$roscore")
    until master_answers; do
      running "$roscore" \
        || run_failed "the roscore started for $ROS_MASTER_URI ended before its master answered; see $roscore_log"
      [ "$SECONDS" -lt "$deadline" ] \
        || run_failed "the roscore started for $ROS_MASTER_URI did not answer within 30 s; see $roscore_log"
      sleep 0.2
    done
    echo "tarn.sh: started a roscore for $ROS_MASTER_URI (its log: $roscore_log)"
  fi
  local tarn_pid rviz_pid=
  "$tarn_bin" -i "$ip" -p "$port" &
  tarn_pid=$!
  started+=("$tarn_pid")
  if [ "${TARN_NO_RVIZ:-0}" = 1 ]; then
    :
  elif [ -n "${DISPLAY:-}" ]; then
    rviz &
    rviz_pid=$!
    started+=("$rviz_pid")
  else
    echo "tarn.sh: DISPLAY is not set, so rviz is not started; set DISPLAY and run again, or start it yourself:" \
      "source $setup && ROS_MASTER_URI=$ROS_MASTER_URI rviz"
  fi
  # The first of them to end decides: rviz closed or tarn ending cleanly ends the run; anything
  # ending with an error, or the roscore ending at all, is a failure.
  local ended status=0
  wait -n -p ended "${started[@]}" || status=$?
  case "$ended" in
    "$tarn_pid")
      [ "$status" = 0 ] \
        || run_failed "tarn failed ($(how_ended "$status")) serving $ip:$port; its messages are above" \
          "(a port in use: another tarn runs, or choose another with TARN_PORT)"
      echo "tarn.sh: tarn ended; stopping what was started with it" ;;
    "$rviz_pid")
      [ "$status" = 0 ] \
        || run_failed "rviz failed ($(how_ended "$status")) on DISPLAY=$DISPLAY; its messages are above" \
          "(is the display usable?)" ;;
    *)
      run_failed "the roscore started for $ROS_MASTER_URI ended ($(how_ended "$status")); see $log_dir/roscore.log" ;;
  esac
}

run_tests() {
  build all
  local jobs
  jobs="${TARN_JOBS:-$(nproc)}"
  # A test that fails is run once more, so that one timing hiccup of a loaded machine does
  # not sink the run; a fault that shows twice fails it.
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
}

case "${1:-}" in
  install) install_deps "${run_packages[@]}" "${test_packages[@]}" ;;
  build) shift; build "$@" ;;
  run) run ;;
  test) shift; run_tests "$@" ;;
  *) echo "usage: $0 install|build [target...]|run|test [ctest options...]" >&2; exit 2 ;;
esac
