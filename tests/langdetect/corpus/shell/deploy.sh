#!/usr/bin/env bash
set -euo pipefail

APP_DIR="${APP_DIR:-/srv/notes}"
RELEASE="$(date +%Y%m%d%H%M)"

echo "Deploying release $RELEASE"
mkdir -p "$APP_DIR/releases/$RELEASE"
tar -xzf build.tar.gz -C "$APP_DIR/releases/$RELEASE"
ln -sfn "$APP_DIR/releases/$RELEASE" "$APP_DIR/current"
systemctl restart notes.service
ls -1dt "$APP_DIR"/releases/* | tail -n +6 | xargs -r rm -rf
