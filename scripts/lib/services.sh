# Sourced by scripts/test: starts the real services the integration tests use and stops them
# on exit. Each start is best effort: a test that needs a missing service skips with a reason.

QV_SERVICE_PIDS=()
QV_SERVICE_DIRS=()

qv_stop_services() {
  if [ -n "${QV_PULSE_STARTED:-}" ]; then
    pulseaudio --kill >/dev/null 2>&1 || true
  fi
  for pid in "${QV_SERVICE_PIDS[@]}"; do
    kill "$pid" >/dev/null 2>&1 || true
  done
  for pid in "${QV_SERVICE_PIDS[@]}"; do
    wait "$pid" >/dev/null 2>&1 || true
  done
  for d in "${QV_SERVICE_DIRS[@]}"; do
    rm -rf "$d"
  done
}

# Starts one Xvfb with the given extra arguments and exports its display in the named variable.
qv_xvfb() {
  local variable="$1"; shift
  # The server picks a free display itself, so parallel runs never race for one.
  local dir
  dir="$(mktemp -d)"
  QV_SERVICE_DIRS+=("$dir")
  mkfifo "$dir/display"
  # -noreset: without it the server resets whenever its last client leaves, and a test that
  # connects during the reset is refused.
  Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp "$@" \
    3>"$dir/display" >/dev/null 2>&1 &
  QV_SERVICE_PIDS+=($!)
  local n
  read -r -t 20 n <"$dir/display" || return 1
  export "$variable=:$n"
}

qv_start_xvfb() {
  if qv_xvfb DISPLAY +extension Composite +extension RANDR; then
    echo "Xvfb on $DISPLAY"
  else
    echo "Xvfb did not start; X11 tests will skip"
  fi
  # The tests that CMake registers again for another server (qv_test_also_on) run against
  # these: one without MIT-SHM (as over SSH and on some remote displays), one without MIT-SHM,
  # Composite and RandR. (Debian 12's Xvfb without XFIXES aborts once a client has left.)
  if qv_xvfb QV_TEST_DISPLAY_NOSHM +extension Composite +extension RANDR -extension MIT-SHM; then
    echo "Xvfb without MIT-SHM on $QV_TEST_DISPLAY_NOSHM"
  else
    echo "Xvfb without MIT-SHM did not start; its tests will skip"
  fi
  if qv_xvfb QV_TEST_DISPLAY_BARE -extension MIT-SHM -extension Composite -extension RANDR; then
    echo "Xvfb without MIT-SHM, Composite and RandR on $QV_TEST_DISPLAY_BARE"
  else
    echo "Xvfb without MIT-SHM, Composite and RandR did not start; its tests will skip"
  fi
}

qv_start_dbus() {
  local dir
  dir="$(mktemp -d)"
  QV_SERVICE_DIRS+=("$dir")
  local out
  out="$(dbus-daemon --session --fork --address="unix:path=$dir/bus" --print-address=1 --print-pid=1)"
  export DBUS_SESSION_BUS_ADDRESS="$(echo "$out" | sed -n 1p)"
  QV_SERVICE_PIDS+=("$(echo "$out" | sed -n 2p)")
  echo "D-Bus session bus at $DBUS_SESSION_BUS_ADDRESS"
}

qv_start_pulse() {
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 700 "$XDG_RUNTIME_DIR"
  QV_SERVICE_DIRS+=("$XDG_RUNTIME_DIR")
  # Keep the daemon's state out of the user's home.
  export PULSE_STATE_PATH="$XDG_RUNTIME_DIR/pulse-state"
  if pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
       --load=module-native-protocol-unix \
       --load="module-null-sink sink_name=qvnull" \
       --load="module-sine-source rate=44100 frequency=440 source_name=qvsine" \
       >/dev/null 2>&1; then
    for _ in $(seq 100); do
      pactl info >/dev/null 2>&1 && break
      sleep 0.05
    done
    pactl set-default-sink qvnull >/dev/null 2>&1 || true
    pactl set-default-source qvsine >/dev/null 2>&1 || true
    QV_PULSE_STARTED=1
    export QV_TEST_PULSE=1
    echo "PulseAudio with sink qvnull and source qvsine"
  else
    echo "PulseAudio did not start; audio tests will skip"
  fi
}
