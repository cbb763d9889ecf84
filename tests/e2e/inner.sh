#!/usr/bin/env bash
# Inside the private namespaces (started by run.sh as PID 1): loopback network,
# fake DNS, test CA, private /tmp, Xvfb, a private session bus with a secret
# service, recording stand-ins on PATH, then the Python driver.
#
#   inner.sh BINARY OUTDIR [test name patterns...]
set -u

binary=$1
out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
py=${E2E_PYTHON:-python3}

fail() { echo "e2e: setup failed: $*" >&2; exit 1; }
log() { echo "e2e: $*" >&2; }

[ "$$" = 1 ] || fail "inner.sh must run as PID 1 of its own PID namespace (use run.sh)"

# ---- background processes, ended by PID on every way out -------------------
bg_pids=()
stop_pid() { # PID: SIGTERM, up to 3 s, then SIGKILL
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  local i
  for (( i=${#bg_pids[@]}-1; i>=0; i-- )); do stop_pid "${bg_pids[i]}"; done
  bg_pids=()
}
trap cleanup EXIT
trap 'exit 143' TERM INT

wait_for() { # TENTHS CMD...: poll CMD every 0.1 s, at most TENTHS times
  local n=$1 i
  shift
  for (( i=0; i<n; i++ )); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# ---- output folders (only the ones this run owns) ---------------------------
for d in home tls logs calls screenshots run profiles; do rm -rf "${out:?}/$d"; done
mkdir -p "$out"/{home,tls,logs,calls,screenshots,run,profiles,bin} || fail "cannot create folders in $out"
chmod 700 "$out/home"

# ---- network: loopback with a second IPv4 address ---------------------------
ip link set lo up || fail "ip link set lo up"
# Without a second IPv4 address glibc's AI_ADDRCONFIG sees no IPv4 and GLib's
# per-family look-ups fail.
ip addr add 127.0.0.2/8 dev lo || fail "ip addr add 127.0.0.2/8"

# ---- test CA and server certificate ------------------------------------------
tls=$out/tls
names=(morva.io console.morva.io play.morva.io a.morva.io b.morva.io x.y.morva.io
       other.morva.io evil.example other.test www.other.test
       console.morva.io. console.morva.io.evil.com)  # look-alikes of the platform's host
{
  cat > "$tls/ca.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = morva e2e test CA
[ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
EOF
  cat > "$tls/leaf.ext" <<'EOF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:morva.io, DNS:*.morva.io, DNS:*.y.morva.io, DNS:evil.example, DNS:other.test, DNS:*.other.test, DNS:localhost, DNS:console.morva.io., DNS:console.morva.io.evil.com, IP:127.0.0.1
authorityKeyIdentifier = keyid
EOF
  openssl req -x509 -new -newkey rsa:2048 -nodes -days 2 -sha256 \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" -config "$tls/ca.cnf" -extensions ext &&
  openssl req -new -newkey rsa:2048 -nodes -sha256 -subj "/CN=console.morva.io" \
    -keyout "$tls/server.key" -out "$tls/server.csr" &&
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
    -CAcreateserial -days 2 -sha256 -extfile "$tls/leaf.ext" -out "$tls/server.pem"
} > "$out/logs/openssl.log" 2>&1 || fail "openssl (see $out/logs/openssl.log)"
cat /etc/ssl/certs/ca-certificates.crt "$tls/ca.pem" > "$tls/bundle.crt" || fail "CA bundle"

# ---- fake DNS and the CA bundle, bind-mounted in this mount namespace only ---
{
  echo "127.0.0.1 localhost"
  echo "::1 localhost ip6-localhost"
  for n in "${names[@]}"; do echo "127.0.0.1 $n"; done
} > "$out/run/hosts"
mount --bind "$out/run/hosts" /etc/hosts || fail "bind mount /etc/hosts"
mount --bind "$tls/bundle.crt" /etc/ssl/certs/ca-certificates.crt || fail "bind mount CA bundle"
# A private /tmp: Xvfb would otherwise pick a display number the host uses.
mount -t tmpfs -o mode=1777 tmpfs /tmp || fail "tmpfs on /tmp"

# ---- environment of everything that follows ----------------------------------
unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE \
      LANGUAGE LC_ALL LC_MESSAGES LANG SSL_CERT_FILE SSL_CERT_DIR \
      http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export LANG=C.UTF-8
export HOME=$out/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config \
       XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=/tmp/xdg-run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GIO_USE_VFS=local
export PATH="$out/bin:$PATH"

# ---- X server -----------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
  3>"$out/run/display" >"$out/logs/xvfb.log" 2>&1 &
bg_pids+=($!)
display_ready() { grep -q '^[0-9][0-9]*$' "$out/run/display"; }
wait_for 100 display_ready || fail "Xvfb did not report a display (see $out/logs/xvfb.log)"
export DISPLAY=:$(head -n1 "$out/run/display")

# ---- private session bus (no service directories: nothing is activated) ------
sed 's#@LISTEN@#unix:path=/tmp/e2e-session-bus#' "$here/../support/session-bus.conf" >"$out/run/session-bus.conf"
dbus-daemon --config-file="$out/run/session-bus.conf" --nofork --print-address=3 \
  3>"$out/run/bus-address" >"$out/logs/dbus.log" 2>&1 &
bg_pids+=($!)
bus_ready() { grep -q '^unix:' "$out/run/bus-address"; }
wait_for 100 bus_ready || fail "dbus-daemon did not report its address (see $out/logs/dbus.log)"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$out/run/bus-address")

# ---- secret service -----------------------------------------------------------
printf '%s' e2e-keyring-password \
  | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$out/logs/keyring.log" 2>&1 &
bg_pids+=($!)
secrets_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}
wait_for 100 secrets_owned || fail "org.freedesktop.secrets did not appear (see $out/logs/keyring.log)"

# ---- recording stand-ins ----------------------------------------------------
for tool in spd-say pkexec xdg-open; do
  cat > "$out/bin/$tool" <<EOF
#!/bin/sh
exec "$py" "$here/stubs/record_call.py" "$tool" "$out/calls/$tool.jsonl" "\$@"
EOF
  chmod 755 "$out/bin/$tool"
done

log "ready: DISPLAY=$DISPLAY bus=$DBUS_SESSION_BUS_ADDRESS out=$out"

# ---- the tests (E2E_DRIVER: another driver with the same arguments, e.g. bench/) ----
"$py" "${E2E_DRIVER:-$here/driver.py}" --binary "$binary" --out "$out" --ca "$tls/ca.pem" \
  --cert "$tls/server.pem" --key "$tls/server.key" "$@"
rc=$?
cleanup
exit $rc
