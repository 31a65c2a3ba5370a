#!/usr/bin/env bash
# The deferred-sync road's last step on a fresh temporary device: two accounts wait
# in AccountQueue, as the SMS trigger leaves them inside the sleep window, and the
# starter's scheduled run ("AppRunAtTime") asks for a send/receive of each, which the
# device's mail transport runs against the accounts' mail servers. Prints the
# device's journal.
set -euo pipefail
bin=${1:-build/bin}
device=$(mktemp -d /tmp/corvane-demo-XXXXXX)
corvdevice() { "$bin/corvdevice" --device "$device" "$@"; }
trap 'corvdevice stop >/dev/null 2>&1 || true' EXIT

corvdevice init --force --account Work --account Home
corvdevice mail arrive Work --from ann@example.com --subject "Minutes of Monday" >/dev/null
mkdir -p "$device/fs/Program Files/Corvane"
cp "$bin/CVSvcStart" "$device/fs/Program Files/Corvane/CVSvcStart.exe"
corvdevice reg set 'HKCU\Software\Tessaline Corvane' AccountQueue --multi-sz Work Home
corvdevice start
corvdevice run --wait '\Program Files\Corvane\CVSvcStart.exe' AppRunAtTime
for _ in $(seq 100); do grep -q '"MailReceived"' "$device/journal.jsonl" && break; sleep 0.1; done
corvdevice stop
echo "--- the Inbox of Work"
corvdevice mail list Work
echo "--- journal of $device"
corvdevice log
