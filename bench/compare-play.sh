#!/usr/bin/env bash
# Planning cost of a game start: with the version's files in place, the time from
# `corvane-launcher play --instance J` to the test game's first output line, against starting
# the same java command line directly. One run of each; prints the ratio (goal at most 1.1).
#
# The sign-in runs once against a small local stand-in of the Microsoft services, with the
# tokens in a gnome-keyring of a private D-Bus session. The java command line is taken from a
# wrapper hook of one play (the launcher never prints it: it carries the access token).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jdk=/usr/lib/jvm/java-17-openjdk-amd64
for tool in "$jdk/bin/javac" /usr/bin/dbus-run-session /usr/bin/gnome-keyring-daemon python3; do
  command -v "$tool" >/dev/null || { echo "compare-play.sh needs $tool" >&2; exit 1; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target corvane-launcher >&2

ours=$PWD/build/bench/src/corvane-launcher
work=$(mktemp -d)
fake_pid=
cleanup() {
  [[ -n $fake_pid ]] && kill "$fake_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export CORVANE_LAUNCHER_HOME="$work/launcher" CORVANE_HOME="$work/game" CORVANE_LAUNCHER_LOCATION_FILE="$work/location"
export HOME="$work/user" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS CORVANE_NO_KEYCHAIN

# The test game and its version, installed (marker written) so that nothing is downloaded.
mkdir -p "$work/classes"
"$jdk/bin/javac" -d "$work/classes" src/cli/tests/data/test-game/Main.java
root="$CORVANE_LAUNCHER_HOME/minecraft"
mkdir -p "$root/versions/1.21.4"
(cd "$work/classes" && "$jdk/bin/jar" cf "$root/versions/1.21.4/1.21.4.jar" testgame)
cat >"$root/versions/1.21.4/1.21.4.json" <<'JSON'
{"id": "1.21.4", "type": "release", "mainClass": "testgame.Main", "assetIndex": {"id": "17"},
 "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17}, "libraries": [],
 "arguments": {"game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                        "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                        "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                        "--accessToken", "${auth_access_token}"],
               "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]}}
JSON
: >"$root/versions/1.21.4/.downloaded"

# The Microsoft sign-in chain and the version list, answered at once.
python3 - "$work/port" <<'PY' &
import json, sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
answers = {
    "/msa/devicecode": {"user_code": "BENCH", "device_code": "device", "verification_uri": "http://login.test/link", "interval": 1},
    "/msa/token": {"token_type": "Bearer", "access_token": "msa-access", "refresh_token": "msa-refresh", "expires_in": 3600},
    "/xbox/user/authenticate": {"Token": "xbl", "DisplayClaims": {"xui": [{"uhs": "4242"}]}},
    "/xsts/authorize": {"Token": "xsts", "DisplayClaims": {"xui": [{"uhs": "4242", "xid": "2535400000000001"}]}},
    "/services/launcher/login": {"access_token": "mc-access-bench", "expires_in": 86400, "token_type": "Bearer"},
    "/services/authentication/login_with_xbox": {"access_token": "mc-access-bench", "expires_in": 86400, "token_type": "Bearer"},
    "/services/minecraft/profile": {"id": "0a1b2c3d4e5f60718293a4b5c6d7e8f9", "name": "Bench_Player", "skins": [], "capes": []},
    "/mc/game/version_manifest_v2.json": {"latest": {"release": "1.21.4", "snapshot": "1.21.4"}, "versions": [
        {"id": "1.21.4", "type": "release", "url": "http://127.0.0.1/unused.json",
         "sha1": "0000000000000000000000000000000000000000", "releaseTime": "2024-12-03T10:12:57+00:00"}]},
}
class Handler(BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        body = answers.get(self.path)
        self.send_response(200 if body is not None else 404)
        data = json.dumps(body or {}).encode()
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    do_GET = do_POST = answer
    def log_message(self, *args):
        pass
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
fake_pid=$!
while [[ ! -s $work/port ]]; do sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")"
export CORVANE_MSA_MICROSOFT_ENDPOINT="$base/msa" CORVANE_XBOX_USER_AUTH_URL="$base/xbox/user/authenticate"
export CORVANE_XBOX_XSTS_URL="$base/xsts/authorize" CORVANE_MINECRAFT_SERVICES_URL="$base/services"
export CORVANE_MOJANG_SESSION_URL="$base/sessionserver" CORVANE_MSA_CLIENT_ID="bench-client"
export CORVANE_MOJANG_META_URL="$base"

cat >"$work/record.sh" <<SH
#!/bin/sh
# Keeps the game's command line, one word per line of a NUL-separated file, then runs it.
printf '%s\0' "\$@" >"$work/command"
exec "\$@"
SH
chmod +x "$work/record.sh"

cat >"$work/session.sh" <<'SH'
set -euo pipefail
echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$ours" account sign-in >/dev/null 2>&1
"$ours" instance create J --minecraft 1.21.4 >/dev/null
"$ours" instance java J --home "$jdk" --memory 512 >/dev/null
"$ours" instance launch J --wrapper "$work/record.sh" >/dev/null
"$ours" play --instance J >/dev/null 2>&1
"$ours" instance launch J --wrapper "" >/dev/null
mapfile -d '' -t words <"$work/command"

# The time to the first line of output, the rest read to its end.
first_line_ns() {
  local start end
  start=$(date +%s%N)
  "$@" 2>/dev/null | { read -r _; date +%s%N >"$work/end"; cat >/dev/null; }
  end=$(cat "$work/end")
  echo $((end - start))
}
cd "$CORVANE_HOME"
# Warm the page cache for both.
"${words[@]}" >/dev/null 2>&1
"$ours" play --instance J >/dev/null 2>&1
direct=$(first_line_ns "${words[@]}")
launcher=$(first_line_ns "$ours" play --instance J)
awk -v d="$direct" -v l="$launcher" 'BEGIN {
  printf "java directly: %.1f ms   corvane-launcher play: %.1f ms   (time to the first line, one run each)\n", d / 1e6, l / 1e6
  printf "ratio corvane/java: %.2f (goal at most 1.1)\n", l / d }'
SH
export ours jdk work
dbus-run-session -- bash "$work/session.sh"
