# Sourced by the download comparisons: the peer tools, the benchmark program and a local nginx
# that serves "$work/www" on a free port of 127.0.0.1.

# Installs the Debian packages of the tools named as "command:package" that are missing (a path
# for a command that is also a shell word, such as /usr/bin/time).
bench_need_tools() {
  local missing=() pair
  for pair in "$@"; do
    local tool=${pair%%:*} package=${pair#*:}
    if [[ $tool == /* ]]; then
      [[ -x $tool ]] || missing+=("$package")
    else
      command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  local as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  echo "Installing: ${missing[*]}" >&2
  # No service may start on its own: nginx runs here on a port of our choosing.
  local policy=/usr/sbin/policy-rc.d placed_policy=0
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod +x "$policy"
    placed_policy=1
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >&2
  [[ $placed_policy -eq 1 ]] && "${as_root[@]}" rm -f "$policy"
  return 0
}

# Builds the benchmark program; sets `bench` to its path.
bench_build() {
  bash scripts/install-deps.sh
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target corvane-bench >&2
  bench=./build/bench/bench/corvane-bench
}

# Makes the scratch folder `work` (with www/ and logs/), removed with nginx at exit, and picks
# `port` and `base`.
bench_workspace() {
  work=$(mktemp -d)
  chmod 755 "$work"  # nginx's workers read the tree as another user
  trap bench_cleanup EXIT
  mkdir -p "$work/www" "$work/logs"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  base="http://127.0.0.1:$port"
}

bench_cleanup() {
  [[ -f "$work/nginx.pid" ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  rm -rf "$work"
}

# Starts nginx; an argument names the access log (default: none).
bench_start_nginx() {
  local access_log=${1:-off} nginx_bin
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  cat >"$work/nginx.conf" <<CONF
worker_processes 4;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log $access_log;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/logs/body;
  proxy_temp_path $work/logs/proxy;
  fastcgi_temp_path $work/logs/fastcgi;
  uwsgi_temp_path $work/logs/uwsgi;
  scgi_temp_path $work/logs/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
  "$nginx_bin" -c "$work/nginx.conf" -p "$work" 2>/dev/null
}
