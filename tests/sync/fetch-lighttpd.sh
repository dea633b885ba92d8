#!/usr/bin/env bash
# Unpacks lighttpd with its WebDAV, authentication and TLS modules into $1/root, from the Debian
# packages themselves (apt-get download, dpkg-deb -x): nothing is installed and no service starts.
set -euo pipefail
dest=$1
if [ -x "$dest/root/usr/sbin/lighttpd" ] && [ -f "$dest/root/usr/lib/lighttpd/mod_webdav.so" ] \
    && [ -f "$dest/root/usr/lib/lighttpd/mod_openssl.so" ]; then
    exit 0
fi
rm -rf "$dest/debs" "$dest/root.new"
mkdir -p "$dest/debs" "$dest/root.new"
cd "$dest/debs"
apt-get download lighttpd lighttpd-mod-webdav lighttpd-mod-openssl >/dev/null 2>&1 \
    || { apt-get update -qq >/dev/null 2>&1 && apt-get download lighttpd lighttpd-mod-webdav lighttpd-mod-openssl >/dev/null 2>&1; }
for deb in ./*.deb; do
    dpkg-deb -x "$deb" "$dest/root.new"
done
rm -rf "$dest/root"
mv "$dest/root.new" "$dest/root"
