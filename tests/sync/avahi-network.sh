#!/usr/bin/env bash
# Runs a command on a network of its own: a new network namespace (loopback, and a pair of virtual
# interfaces wired only to each other where the kernel offers them), a private system bus, and an
# avahi-daemon that publishes the phones given. The daemon is taken from Debian's package with
# `apt-get download` and unpacked into CACHE, never installed, so no daemon ever runs on the machine.
#
#   avahi-network.sh CACHE [--phone NAME=ADDRESS:PORT]... -- COMMAND [ARG]...
#
# Inside, the command finds QUARL_AVAHI_PUBLISH (avahi-publish) and DBUS_SYSTEM_BUS_ADDRESS set.
# Where no network can be made, the command runs all the same with QUARL_AVAHI_SKIP holding why.
set -u

cache=$1
shift
phones=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    [ "$1" = "--phone" ] && phones+=("$2") && shift
    shift
done
shift

root="$cache/root"
daemon="$root/usr/sbin/avahi-daemon"

if [ -z "${QUARL_AVAHI_INSIDE:-}" ]; then
    if [ ! -x "$daemon" ]; then
        mkdir -p "$(dirname "$cache")"
        work=$(mktemp -d "$cache.XXXXXX")
        # apt's download sandbox user cannot write into a private folder of root's.
        sandbox=()
        [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
        if (cd "$work" && apt-get download -q "${sandbox[@]}" avahi-daemon libavahi-core7 libdaemon0 avahi-utils >&2) &&
            for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root" || exit 1; done; then
            rm -rf "$cache" && mkdir -p "$cache" && mv "$work/root" "$root"
        fi
        rm -rf "$work"
        if [ ! -x "$daemon" ]; then
            echo "avahi-network: avahi-daemon could not be downloaded" >&2
            QUARL_AVAHI_SKIP="avahi-daemon could not be downloaded" exec "$@"
        fi
    fi
    if unshare --net --mount true 2>/dev/null; then
        how=(--net --mount)
    elif unshare --user --map-root-user --net --mount true 2>/dev/null; then
        how=(--user --map-root-user --net --mount)
    else
        echo "avahi-network: network namespaces are not permitted here" >&2
        QUARL_AVAHI_SKIP="network namespaces are not permitted here" exec "$@"
    fi
    args=()
    for phone in "${phones[@]}"; do args+=(--phone "$phone"); done
    QUARL_AVAHI_INSIDE=1 exec unshare "${how[@]}" bash "$0" "$cache" "${args[@]}" -- "$@"
fi

# Inside the namespace: nothing here is seen outside it.
work=$(mktemp -d "${TMPDIR:-/tmp}/quarl-avahi.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "avahi-network: $1" >&2
    [ -f "$work/avahi.log" ] && sed 's/^/  avahi-daemon: /' "$work/avahi.log" >&2
    exit 1
}

waitFor() { # seconds, then a command that succeeds once ready
    local tries=$(($1 * 20))
    shift
    while ! "$@" 2>/dev/null; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.05
    done
}

ip link set lo up && ip link set lo multicast on || fail "loopback cannot be brought up"
# A second and third interface show one service seen several times; a kernel without veth has only lo.
if ip link add quarl-a type veth peer name quarl-b 2>/dev/null; then
    ip addr add 10.254.0.1/30 dev quarl-a
    ip addr add 10.254.0.2/30 dev quarl-b
    ip link set quarl-a up
    ip link set quarl-b up
fi

# A private /run for the bus and the daemon, and the daemon's user, seen only in this mount namespace.
mount -t tmpfs quarl-run /run || fail "no private /run"
mkdir -p /run/dbus /run/avahi-daemon
cp /etc/passwd "$work/passwd" && cp /etc/group "$work/group"
grep -q '^avahi:' "$work/passwd" || echo "avahi:x:$(id -u):$(id -g):avahi:/run/avahi-daemon:/usr/sbin/nologin" >>"$work/passwd"
grep -q '^avahi:' "$work/group" || echo "avahi:x:$(id -g):" >>"$work/group"
mount --bind "$work/passwd" /etc/passwd && mount --bind "$work/group" /etc/group || fail "no private user list"

cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
pids+=($!)
waitFor 5 test -S /run/dbus/system_bus_socket || fail "the private system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

cat >"$work/avahi-daemon.conf" <<'CONF'
[server]
host-name=quarl-test
use-ipv4=yes
use-ipv6=no
allow-point-to-point=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
LD_LIBRARY_PATH="$root/usr/lib/x86_64-linux-gnu:$root/usr/lib" \
    "$daemon" -f "$work/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title >"$work/avahi.log" 2>&1 &
pids+=($!)
waitFor 10 grep -q 'Server startup complete' "$work/avahi.log" || fail "avahi-daemon did not start"

export QUARL_AVAHI_PUBLISH="$root/usr/bin/avahi-publish"
n=0
for phone in "${phones[@]}"; do
    n=$((n + 1))
    name=${phone%%=*}
    where=${phone#*=}
    host="quarl-phone-$n.local"
    "$QUARL_AVAHI_PUBLISH" -a -R "$host" "${where%%:*}" >"$work/address-$n.log" 2>&1 &
    pids+=($!)
    "$QUARL_AVAHI_PUBLISH" -s -H "$host" "$name" _http._tcp "${where##*:}" >"$work/service-$n.log" 2>&1 &
    pids+=($!)
    waitFor 10 grep -q 'Established' "$work/address-$n.log" || fail "$host was not published"
    waitFor 10 grep -q 'Established' "$work/service-$n.log" || fail "$name was not published"
done

"$@"
rc=$?
exit $rc
